#include "platform/gui/htmlcodec.h"

#include "platform/gui/pictureattachment.h"
#include "platform/gui/textdocumentbridge.h"

#include "platform/core/attributedstringtables.h"
#include "platform/core/readbudget.h"

#include <QFont>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <array>
#include <vector>

namespace vx::Html
{

namespace
{

    // A document that never fetches what a page refers to: imported HTML must not read the
    // user's files or reach the network.
    class InertDocument : public QTextDocument
    {
    public:
        explicit InertDocument(const QFont &font) { setDefaultFont(font); }

    protected:
        QVariant loadResource(int, const QUrl &) override { return {}; }
    };

    // The name of the element a tag opens or closes, in lower case, or empty for anything that
    // is not such a tag (text, comments, declarations).
    QString tagName(QStringView tag)
    {
        qsizetype i = 1;
        if (i < tag.size() && tag[i] == u'/')
            ++i;
        const qsizetype start = i;
        while (i < tag.size() && (tag[i].isLetterOrNumber() || tag[i] == u'-' || tag[i] == u':'))
            ++i;
        return tag.sliced(start, i - start).toString().toLower();
    }

    // Walks the markup in order: `text(piece)` gets the text between tags and every comment
    // as it is, `tag(tag)` each tag whole ("<td class='x'>", up to the first '>' outside
    // quoted attribute values).
    template <typename Text, typename Tag> void walkMarkup(const QString &html, Text text, Tag tag)
    {
        qsizetype i = 0;
        while (i < html.size()) {
            if (html[i] != u'<') {
                qsizetype next = html.indexOf(u'<', i);
                if (next < 0)
                    next = html.size();
                text(QStringView(html).sliced(i, next - i));
                i = next;
                continue;
            }
            if (QStringView(html).sliced(i).startsWith(u"<!--")) {
                const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
                const qsizetype stop = end < 0 ? html.size() : end + 3;
                text(QStringView(html).sliced(i, stop - i));
                i = stop;
                continue;
            }
            qsizetype end = i + 1;
            QChar quote;
            while (end < html.size()) {
                const QChar c = html[end];
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'>') {
                    break;
                }
                ++end;
            }
            const qsizetype stop = std::min(end + 1, html.size());
            tag(QStringView(html).sliced(i, stop - i));
            i = stop;
        }
    }

    // Removes the start and end tags of the excluded elements; their content stays.
    QString withoutElements(const QString &html, const QStringList &excludedElements)
    {
        if (excludedElements.isEmpty())
            return html;
        QStringList excluded;
        for (const QString &name : excludedElements)
            excluded.append(name.toLower());
        QString out;
        out.reserve(html.size());
        walkMarkup(
            html, [&](QStringView text) { out.append(text); },
            [&](QStringView tag) {
                if (!excluded.contains(tagName(tag)))
                    out.append(tag);
            });
        return out;
    }

    QString mediaType(const QByteArray &data)
    {
        if (data.startsWith("\x89PNG\r\n\x1a\n"))
            return QStringLiteral("image/png");
        if (data.startsWith("\xFF\xD8"))
            return QStringLiteral("image/jpeg");
        if (data.startsWith("GIF8"))
            return QStringLiteral("image/gif");
        return QStringLiteral("application/octet-stream");
    }

    // The page stands alone: images the document holds go into it as data URLs.
    QString withInlineImages(const QString &html, const QTextDocument &document)
    {
        static const QRegularExpression source(QStringLiteral("src=\"(vxattachment:[^\"]*)\""));
        QString out;
        qsizetype last = 0;
        for (const QRegularExpressionMatch &match : source.globalMatch(html)) {
            out.append(QStringView(html).sliced(last, match.capturedStart() - last));
            const QByteArray data
                = document.resource(QTextDocument::ImageResource, QUrl(match.captured(1)))
                      .toByteArray();
            out.append(QStringLiteral("src=\"data:") + mediaType(data) + QStringLiteral(";base64,")
                + QString::fromLatin1(data.toBase64()) + u'"');
            last = match.capturedEnd();
        }
        out.append(QStringView(html).sliced(last));
        return out;
    }

    // In HTML a '<' that starts no tag, comment or declaration is text ("a < b"); Qt's parser
    // would take it for a tag, so it is escaped first.
    QString withLiteralLessThan(const QString &html)
    {
        QString out;
        out.reserve(html.size());
        for (qsizetype i = 0; i < html.size(); ++i) {
            const bool opensMarkup = i + 1 < html.size()
                && ((html[i + 1].unicode() < 0x80 && html[i + 1].isLetter()) || html[i + 1] == u'/'
                    || html[i + 1] == u'!' || html[i + 1] == u'?');
            if (html[i] == u'<' && !opensMarkup)
                out.append(QLatin1String("&lt;"));
            else
                out.append(html[i]);
        }
        return out;
    }

    // The pictures of the document's local files become pictures it holds: each file is read
    // once, whatever number of images show it, but each image costs its picture against the
    // budget of what the page and its pictures may make (a picture shown thousands of times is
    // written thousands of times). An image of a file that holds no picture (no regular file,
    // too large, no image), or past the budget, stays as it is, and is left out of the text;
    // its path goes into *leftOut, once.
    void holdLocalPictures(QTextDocument &document, qint64 pageBytes, QStringList *leftOut)
    {
        const auto leave = [leftOut](const QString &path) {
            if (leftOut && !leftOut->contains(path))
                leftOut->append(path);
        };
        QHash<QString, std::optional<TextAttachment>> files;
        QHash<QString, QString> held;
        // The images to show held pictures instead, changed once all are found: a change of
        // format moves the fragments being walked.
        struct Change {
            int position;
            int length;
            QTextImageFormat format;
            QString path;
            qint64 cost;
        };
        qint64 sourceBytes = pageBytes;
        QList<Change> changes;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.charFormat().isImageFormat())
                    continue;
                QTextImageFormat format = fragment.charFormat().toImageFormat();
                const QUrl url(format.name());
                if (url.scheme() != QLatin1String("file") || !url.isLocalFile()
                    || url.toLocalFile().isEmpty())
                    continue;
                const QString path = url.toLocalFile();
                auto file = files.constFind(path);
                if (file == files.constEnd()) {
                    file = files.insert(path, pictureFromFile(path));
                    if (*file)
                        sourceBytes += (*file)->data.size();
                    else
                        leave(path);
                }
                if (!*file)
                    continue;
                auto name = held.constFind(path);
                if (name == held.constEnd())
                    name = held.insert(path, TextDocumentBridge::holdPicture(&document, **file));
                format.setName(*name);
                changes.append({ fragment.position(), fragment.length(), format, path,
                    qint64(fragment.length()) * (*file)->data.size() });
            }
        }
        ReadBudget budget(sourceBytes);
        for (const Change &change : std::as_const(changes)) {
            if (!budget.spend(change.cost)) {
                leave(change.path);
                continue;
            }
            QTextCursor cursor(&document);
            cursor.setPosition(change.position);
            cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(change.format);
        }
    }

    AttributedString imported(const QByteArray &utf8, const QFont &defaultFont,
        PictureSources sources, QStringList *leftOutPictures = nullptr)
    {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString html = withFlattenedDeepTables(withLiteralLessThan(decoder.decode(utf8)));
        InertDocument document(defaultFont);
        document.setHtml(html);
        if (sources == PictureSources::LocalFiles)
            holdLocalPictures(document, utf8.size(), leftOutPictures);
        return TextDocumentBridge::fromDocument(document);
    }

} // namespace

QString withFlattenedDeepTables(const QString &html)
{
    // A page without a table in a table is not copied.
    const QLatin1String tableStart("<table");
    const qsizetype firstTable = html.indexOf(tableStart, 0, Qt::CaseInsensitive);
    if (firstTable < 0 || html.indexOf(tableStart, firstTable + 1, Qt::CaseInsensitive) < 0)
        return html;
    // What starts a paragraph, as Qt reads it.
    static const QStringList blocks { QStringLiteral("p"), QStringLiteral("div"),
        QStringLiteral("br"), QStringLiteral("li"), QStringLiteral("td"), QStringLiteral("th"),
        QStringLiteral("tr"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
        QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"),
        QStringLiteral("blockquote"), QStringLiteral("pre") };
    // What makes a table of what is inside it. A cell of a flattened table starts a paragraph
    // (Qt leaves out the empty ones) and ends nothing, so that the paragraphs nest no deeper
    // than the tables did not.
    static const QStringList tableParts { QStringLiteral("tr"), QStringLiteral("tbody"),
        QStringLiteral("thead"), QStringLiteral("tfoot"), QStringLiteral("col"),
        QStringLiteral("colgroup") };
    static const QStringList cellParts { QStringLiteral("td"), QStringLiteral("th"),
        QStringLiteral("caption") };
    const auto isClosing = [](QStringView tag) { return tag.size() > 1 && tag[1] == u'/'; };

    // First how deep each outermost table may be shown, from the paragraphs at each depth of it
    // (counting every table the markup opens and leaves open); then the tables deeper than that
    // lose their tags.
    struct Outermost {
        std::array<qint64, MaxTableNesting + 1> paragraphsAtDepth {};
        int deepest = 0;
        int shown = MaxTableNesting;
    };
    std::vector<Outermost> tables;
    int depth = 0;
    walkMarkup(
        html, [](QStringView) {},
        [&](QStringView tag) {
            const QString name = tagName(tag);
            if (name == QLatin1String("table")) {
                if (isClosing(tag)) {
                    depth = std::max(0, depth - 1);
                    return;
                }
                if (depth++ == 0)
                    tables.emplace_back();
                tables.back().deepest = std::max(tables.back().deepest, depth);
            } else if (depth > 0 && !isClosing(tag) && blocks.contains(name)) {
                ++tables.back().paragraphsAtDepth[size_t(std::min(depth, MaxTableNesting))];
            }
        });
    bool flattens = false;
    for (Outermost &table : tables) {
        table.shown = shownTableDepth(table.paragraphsAtDepth);
        flattens = flattens || table.deepest > table.shown;
    }
    if (!flattens)
        return html;

    QString out;
    out.reserve(html.size());
    depth = 0;
    int shown = MaxTableNesting; // of the outermost table open
    size_t next = 0; // the next outermost table
    walkMarkup(
        html, [&](QStringView text) { out.append(text); },
        [&](QStringView tag) {
            const QString name = tagName(tag);
            const bool closing = isClosing(tag);
            if (name == QLatin1String("table")) {
                if (!closing && depth == 0)
                    shown = tables[next++].shown;
                const bool flattened = closing ? depth > shown : depth + 1 > shown;
                depth = closing ? std::max(0, depth - 1) : depth + 1;
                if (!flattened)
                    out.append(tag);
            } else if (depth <= shown) {
                out.append(tag);
            } else if (cellParts.contains(name)) {
                if (!closing)
                    out.append(QLatin1String("<p>"));
            } else if (!tableParts.contains(name)) {
                out.append(tag);
            }
        });
    return out;
}

AttributedString importHtml(const QByteArray &utf8)
{
    // The platform's HTML default: Times at 12 points.
    return imported(utf8, QFont(QStringLiteral("Times"), 12), PictureSources::InlineOnly);
}

AttributedString importHtml(const QByteArray &utf8, const QFont &defaultFont,
    PictureSources sources, QStringList *leftOutPictures)
{
    if (leftOutPictures)
        leftOutPictures->clear();
    AttributedString text = imported(utf8, defaultFont, sources, leftOutPictures);
    Font base;
    base.family = defaultFont.family();
    base.pointSize = defaultFont.pointSizeF() > 0 ? defaultFont.pointSizeF() : 12.0;
    base.bold = defaultFont.weight() >= QFont::DemiBold;
    base.italic = defaultFont.italic();
    base.fixedPitch = defaultFont.fixedPitch();
    const QString key = QString::fromLatin1(FontAttributeName);
    text.enumerateAttribute(
        key, { 0, text.length() }, [&](const QVariant &value, Range range, bool *) {
            if (!value.isValid())
                text.addAttribute(key, QVariant::fromValue(base), range);
        });
    return text;
}

QByteArray exportHtml(const AttributedString &text, const QStringList &excludedElements)
{
    QTextDocument document;
    // Text without a font of its own is shown in the platform's default text font.
    document.setDefaultFont(QFont(QStringLiteral("Helvetica"), 12));
    TextDocumentBridge::toDocument(text, &document);
    return withoutElements(withInlineImages(document.toHtml(), document), excludedElements)
        .toUtf8();
}

} // namespace vx::Html
