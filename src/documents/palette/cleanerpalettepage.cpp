/*
 * Turns a group's items into list rows, sets them into the page template, and converts between
 * tokens and link addresses. The functions keep no state between calls: listHTML makes the rows
 * and puts linkForToken's address in each cleaner's row, pageHTML places the result, and
 * tokenForLink reads the token back when a row is clicked.
 */
#include "src/documents/palette/cleanerpalettepage.h"

#include "model/clientcleanerlibrary.h"
#include "model/sharedlistfile.h"

#include <QRegularExpression>

namespace CleanerPalettePage
{

namespace
{

    const QString Black = QStringLiteral("#000000");

    QString colorStyle(const QString &color)
    {
        return QStringLiteral("color: %1; \ttext-shadow: #fff 1px 1px 2px;").arg(color);
    }

} // namespace

QString itemColor(const QVariantMap &item)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const QString color = item.value(VXSharedListFile::ItemColorKey).toString();
    // "#12ab9F" passes, while "red", "#fff" and a missing colour become black.
    return hex.match(color).hasMatch() ? color : Black;
}

QString listHTML(const QVariantList &items, const ClientCleanerLibrary &library)
{
    QString html = QStringLiteral("<ul>");
    for (const QVariant &value : items) {
        const QVariantMap item = value.toMap();
        const QString token = item.value(VXSharedListFile::ItemTokenKey).toString();
        const QString color = itemColor(item);
        if (ClientCleanerLibrary::tokenIsSeparator(token)) {
            html += QStringLiteral("<li class=\"vxspacer\"></li>");
        } else if (ClientCleanerLibrary::tokenIsLabel(token)) {
            html += QStringLiteral("<li class=\"vxlabel\" style=\"%1\">%2</li>")
                        .arg(colorStyle(color), library.nameForToken(token).toHtmlEscaped());
        } else {
            // Black counts as no colour of its own, so the row gets no inline style and the style
            // sheet decides. Labels always carry their colour.
            const QString style = color.compare(Black, Qt::CaseInsensitive) == 0
                ? QString()
                : QStringLiteral(" style=\"%1\"").arg(colorStyle(color));
            // All five values go into one arg call, which replaces the markers in a single pass. A
            // cleaner whose name contains "%1" therefore keeps it as text.
            html += QStringLiteral(
                "<li class=\"buttons\"><a token=\"%1\" title=\"%2\" href=\"%3\"%4>%5</a></li>")
                        .arg(token.toHtmlEscaped(),
                            library.descriptionForToken(token).toHtmlEscaped(),
                            linkForToken(token).toString(QUrl::FullyEncoded).toHtmlEscaped(), style,
                            library.nameForToken(token).toHtmlEscaped());
        }
    }
    html += QStringLiteral("</ul>");
    return html;
}

QString pageHTML(const QString &templateText, const QUrl &styleSheet, const QString &list)
{
    if (templateText.isEmpty())
        return QString();
    QString page = templateText;
    // Done before the match below, because this changes the page's length and would shift the
    // captured positions.
    page.replace(StyleSheetPlaceholder, styleSheet.toString(QUrl::FullyEncoded).toHtmlEscaped());
    // The first element with the list's id, up to the first closing tag of its kind: the
    // template keeps that element free of nested elements of the same kind.
    static const QRegularExpression element(
        QStringLiteral(
            "<([A-Za-z][A-Za-z0-9]*)\\b[^>]*\\bid\\s*=\\s*[\"']%1[\"'][^>]*>(.*?)</\\1\\s*>")
            .arg(ListElementId),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = element.match(page);
    // In <div id="MainList">old</div>, group 1 is "div" and group 2 is "old"; only group 2 is
    // replaced, so the element's own tags stay.
    if (match.hasMatch())
        page.replace(match.capturedStart(2), match.capturedLength(2), list);
    return page;
}

QUrl linkForToken(const QString &token)
{
    // Reserved characters are encoded too, so the whole token stays in the path: "a:b c" becomes
    // "vxtoken:a%3Ab%20c".
    return QUrl(TokenScheme + u':' + QString::fromLatin1(QUrl::toPercentEncoding(token)));
}

QString tokenForLink(const QUrl &link)
{
    if (link.scheme() != TokenScheme)
        return QString();
    // The path is taken still encoded and decoded just once, so the token "50%" travels as "50%25"
    // and comes back unchanged.
    return QUrl::fromPercentEncoding(link.path(QUrl::FullyEncoded).toLatin1());
}

} // namespace CleanerPalettePage
