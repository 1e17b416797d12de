// Builds a PDF manual from the help pages shipped with the suite, at build time:
//
//   vx_makemanual --title TITLE --output FILE.pdf START.html
//
// The manual begins with START and takes every local page START links to, and every page
// those link to, once each and in the order the links appear; addresses of the web are left
// out. Each page begins on a new sheet; the pages' own navigation (elements of class "nav") is
// dropped, since a printed manual has nothing to click.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstdio>

namespace
{

int fail(const QString &message)
{
    std::fprintf(stderr, "vx_makemanual: %s\n", qPrintable(message));
    return 1;
}

QString readPage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The inside of the page's body (the whole text when it has none).
QString bodyOf(const QString &html)
{
    static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = body.match(html);
    return match.hasMatch() ? match.captured(1) : html;
}

QString withoutNavigation(QString html)
{
    static const QRegularExpression nav(QStringLiteral("<(p|div)[^>]*class=\"nav\"[^>]*>.*?</\\1>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    return html.remove(nav);
}

// The local pages a page links to, in the order of the links.
QStringList linkedPages(const QString &html, const QDir &folder)
{
    static const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+\\.html)(#[^\"]*)?\""),
        QRegularExpression::CaseInsensitiveOption);
    QStringList pages;
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QString path = QDir::cleanPath(folder.absoluteFilePath(it.next().captured(1)));
        if (QFileInfo(path).isFile())
            pages.append(path);
    }
    return pages;
}

} // namespace

int main(int argc, char **argv)
{
    // Runs during the build, where there may be no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    QString title;
    QString output;
    QString start;
    const QStringList arguments = application.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--title") && i + 1 < arguments.size())
            title = arguments.at(++i);
        else if (arguments.at(i) == QLatin1String("--output") && i + 1 < arguments.size())
            output = arguments.at(++i);
        else
            start = arguments.at(i);
    }
    if (title.isEmpty() || output.isEmpty() || start.isEmpty())
        return fail(
            QStringLiteral("usage: vx_makemanual --title TITLE --output FILE.pdf START.html"));

    QStringList pages { QDir::cleanPath(QFileInfo(start).absoluteFilePath()) };
    QString combined;
    for (int i = 0; i < pages.size(); ++i) {
        const QString html = readPage(pages.at(i));
        if (html.isEmpty())
            return fail(QStringLiteral("cannot read %1").arg(pages.at(i)));
        for (const QString &linked : linkedPages(html, QFileInfo(pages.at(i)).absoluteDir()))
            if (!pages.contains(linked))
                pages.append(linked);
        const QString breakBefore
            = i == 0 ? QString() : QStringLiteral(" style=\"page-break-before: always\"");
        combined
            += QStringLiteral("<div%1>%2</div>").arg(breakBefore, withoutNavigation(bodyOf(html)));
    }

    QTextDocument document;
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(start).absolutePath() + QLatin1Char('/')));
    document.setMetaInformation(QTextDocument::DocumentTitle, title);
    document.setDefaultStyleSheet(QStringLiteral(
        "h1 { font-size: 20pt; } h2 { font-size: 14pt; } code { font-family: monospace; }"));
    document.setHtml(combined);

    QDir().mkpath(QFileInfo(output).absolutePath());
    // Written beside and renamed when whole, so a failed build leaves no half manual.
    const QString partial = output + QStringLiteral(".part");
    {
        QPdfWriter writer(partial);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Vermilox"));
        writer.setResolution(300);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        document.print(&writer);
    }
    if (QFileInfo(partial).size() == 0)
        return fail(QStringLiteral("nothing was written to %1").arg(output));
    QFile::remove(output);
    if (!QFile::rename(partial, output))
        return fail(QStringLiteral("cannot write %1").arg(output));
    std::printf(
        "%s: %lld pages of help\n", qPrintable(QFileInfo(output).fileName()), qint64(pages.size()));
    return 0;
}
