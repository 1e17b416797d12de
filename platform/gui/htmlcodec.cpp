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

#include <algorithm>
#include <array>
#include <unordered_map>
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

    // What Qt's HTML reader knows of an element by its name: how it is shown, and the rule by
    // which it finds its parent (its own table of elements and rules).
    enum class Display { Inline, Block, Table, None };
    enum class Kind {
        Other,
        Paragraph, // p: closes the paragraph it is in
        ListItem, // li: closes the item it is in
        Cell, // td, th: inside the nearest row (a td without one in a table and row of its own)
        Row, // tr: inside the nearest table or row group (without a table, in one of its own)
        RowGroup, // thead, tbody, tfoot: inside the nearest table
        Caption, // inside the nearest table
        Term, // dt, dd: inside the nearest definition list
        DefinitionList,
        Table,
        Head,
        Body, // body, qt: never inside a head
        Void, // img, hr, br, meta: hold nothing
    };
    struct ElementRules {
        Display display = Display::Inline;
        Kind kind = Kind::Other;
    };

    ElementRules rulesOf(const QString &name)
    {
        static const QHash<QString, ElementRules> known = [] {
            QHash<QString, ElementRules> rules;
            for (const char *block : { "blockquote", "center", "div", "h1", "h2", "h3", "h4", "h5",
                     "h6", "ol", "pre", "ul" })
                rules.insert(QLatin1String(block), { Display::Block, Kind::Other });
            for (const char *hidden : { "link", "script", "style", "title" })
                rules.insert(QLatin1String(hidden), { Display::None, Kind::Other });
            rules.insert(QStringLiteral("p"), { Display::Block, Kind::Paragraph });
            rules.insert(QStringLiteral("li"), { Display::Block, Kind::ListItem });
            rules.insert(QStringLiteral("td"), { Display::Block, Kind::Cell });
            rules.insert(QStringLiteral("th"), { Display::Block, Kind::Cell });
            rules.insert(QStringLiteral("tr"), { Display::Table, Kind::Row });
            for (const char *group : { "thead", "tbody", "tfoot" })
                rules.insert(QLatin1String(group), { Display::Table, Kind::RowGroup });
            rules.insert(QStringLiteral("caption"), { Display::Block, Kind::Caption });
            rules.insert(QStringLiteral("dt"), { Display::Block, Kind::Term });
            rules.insert(QStringLiteral("dd"), { Display::Block, Kind::Term });
            rules.insert(QStringLiteral("dl"), { Display::Block, Kind::DefinitionList });
            rules.insert(QStringLiteral("table"), { Display::Table, Kind::Table });
            rules.insert(QStringLiteral("head"), { Display::None, Kind::Head });
            rules.insert(QStringLiteral("body"), { Display::Block, Kind::Body });
            rules.insert(QStringLiteral("qt"), { Display::Block, Kind::Body });
            rules.insert(QStringLiteral("img"), { Display::Inline, Kind::Void });
            rules.insert(QStringLiteral("br"), { Display::Inline, Kind::Void });
            rules.insert(QStringLiteral("hr"), { Display::Block, Kind::Void });
            rules.insert(QStringLiteral("meta"), { Display::None, Kind::Void });
            return rules;
        }();
        return known.value(name);
    }

    // Qt's reader of markup, as far as it decides where a tag begins and ends and what its name is.
    class QtMarkupScanner
    {
    public:
        explicit QtMarkupScanner(const QString &html)
            : m_html(html)
        {
        }

        enum class Token { Text, Declaration, Open, Close };

        bool atEnd() const { return m_pos >= m_html.size(); }

        // The next piece: its kind, its text as written, the element's name (lower case) and,
        // for an open tag, whether it closes itself.
        Token next(QStringView *raw, QString *name, bool *closed)
        {
            const qsizetype start = m_pos;
            if (m_html[m_pos] != u'<') {
                qsizetype end = m_html.indexOf(u'<', m_pos);
                m_pos = end < 0 ? m_html.size() : end;
                *raw = QStringView(m_html).sliced(start, m_pos - start);
                return Token::Text;
            }
            ++m_pos;
            eatSpace();
            Token token = Token::Open;
            if (at(u'!')) {
                token = Token::Declaration;
                ++m_pos;
                if (at(u'-') && m_pos + 1 < m_html.size() && m_html[m_pos + 1] == u'-') {
                    const qsizetype end = m_html.indexOf(QLatin1String("-->"), m_pos + 2);
                    m_pos = end < 0 ? m_html.size() : end + 3;
                } else {
                    skipPastGreaterThan();
                }
            } else if (at(u'/')) {
                token = Token::Close;
                ++m_pos;
                *name = word().toString().toLower().trimmed();
                skipPastGreaterThan();
            } else {
                *name = word().toString().toLower();
                if (m_pos < m_html.size() && m_html[m_pos].isSpace())
                    attributes();
                *closed = false;
                while (m_pos < m_html.size() && m_html[m_pos] != u'>') {
                    if (m_html[m_pos] == u'/')
                        *closed = true;
                    ++m_pos;
                }
                m_pos = std::min(m_pos + 1, m_html.size());
            }
            *raw = QStringView(m_html).sliced(start, m_pos - start);
            return token;
        }

    private:
        bool at(QChar c) const { return m_pos < m_html.size() && m_html[m_pos] == c; }

        void eatSpace()
        {
            while (m_pos < m_html.size() && m_html[m_pos].isSpace()
                && m_html[m_pos] != QChar::ParagraphSeparator)
                ++m_pos;
        }

        void skipPastGreaterThan()
        {
            while (m_pos < m_html.size())
                if (m_html[m_pos++] == u'>')
                    break;
        }

        // A name, key or value: quoted, or up to what ends a word. Entities are left as they
        // are written (no entity Qt knows holds a character that ends a word).
        QStringView word()
        {
            const qsizetype size = m_html.size();
            if (at(u'"')) {
                const qsizetype start = ++m_pos;
                while (m_pos < size && m_html[m_pos] != u'"')
                    ++m_pos;
                const QStringView text = QStringView(m_html).sliced(start, m_pos - start);
                m_pos = std::min(m_pos + 1, size);
                return text;
            }
            if (at(u'\'')) {
                // A quote after a backslash does not end the word.
                const qsizetype start = ++m_pos;
                while (m_pos < size) {
                    const QChar c = m_html[m_pos++];
                    if (c == u'\'' && m_html[m_pos - 2] != u'\\')
                        return QStringView(m_html).sliced(start, m_pos - 1 - start);
                }
                return QStringView(m_html).sliced(start, size - start);
            }
            const qsizetype start = m_pos;
            while (m_pos < size) {
                const QChar c = m_html[m_pos];
                if (c == u'>' || (c == u'/' && m_pos + 1 < size && m_html[m_pos + 1] == u'>')
                    || c == u'<' || c == u'=' || c.isSpace())
                    break;
                ++m_pos;
            }
            return QStringView(m_html).sliced(start, m_pos - start);
        }

        void attributes()
        {
            while (m_pos < m_html.size()) {
                eatSpace();
                if (at(u'>') || at(u'/'))
                    break;
                if (word().isEmpty())
                    break;
                eatSpace();
                if (at(u'=')) {
                    ++m_pos;
                    eatSpace();
                    word();
                }
            }
        }

        const QString &m_html;
        qsizetype m_pos = 0;
    };

    // Writes the markup again with no element deeper than MaxHtmlNesting as Qt's reader nests
    // them. It keeps the elements Qt would have open, by Qt's rules, deep ones included: an
    // element is written when it and every element around it are shallow enough, and so is its
    // end tag, which then ends the same element for Qt. What Qt reads is thus the shallow part
    // of the same tree.
    class NestingBound
    {
    public:
        explicit NestingBound(qsizetype size) { m_out.reserve(size); }

        void text(QStringView text)
        {
            if (!m_open.empty() && !m_open.back().kept && m_open.back().hidden)
                return;
            bool blank = true;
            for (const QChar c : text)
                blank = blank && c.isSpace();
            if (!blank) {
                if (m_pendingBreak && m_lineHasText)
                    m_out.append(QLatin1String("<br>"));
                m_pendingBreak = false;
                m_lineHasText = true;
            }
            m_out.append(text);
        }

        void declaration(QStringView raw) { m_out.append(raw); }

        void open(QStringView raw, const QString &name, bool closed)
        {
            // A name Qt would read otherwise (an entity in it) or not at all is left out.
            if (name.isEmpty() || name.contains(u'&'))
                return;
            const int id = idOf(name);
            const ElementRules rules = m_names[size_t(id)].rules;
            if (rules.kind == Kind::Void) {
                write(raw, rules.display == Display::Block || name == QLatin1String("br"));
                return;
            }
            const size_t before = m_open.size();
            int parent = top();
            if (id == m_td && nearest(Kind::Row) < 0) {
                push(m_table);
                push(m_tr);
                parent = top();
            } else if (rules.kind == Kind::Row && nearest(Kind::Table) < 0) {
                push(m_table);
                parent = top();
            }
            if (rules.kind == Kind::Paragraph) {
                const int block = m_blocks.empty() ? -1 : m_blocks.back();
                if (block >= 0 && m_open[size_t(block)].kind == Kind::Paragraph)
                    parent = block;
            }
            if ((rules.kind == Kind::Paragraph || rules.kind == Kind::ListItem) && parent >= 0
                && m_open[size_t(parent)].kind == rules.kind)
                --parent;
            parent = allowedParent(rules.kind, parent);
            // What a table cannot hold (a paragraph or list between its rows, a table in place
            // of a row) ends the table first, as a browser puts it after the table: Qt would
            // read it into the table, and every table read after it into that one.
            const int outside = int(before) < int(m_open.size()) ? int(before) - 1 : parent;
            const Kind placed = int(before) < int(m_open.size()) ? Kind::Table : rules.kind;
            const int table = outside < 0 ? -1 : nearestAt(Kind::Table, outside);
            if (table >= 0 && m_open[size_t(outside)].kept && !holds(outside, placed)) {
                truncate(int(before));
                truncate(table, true);
                open(raw, name, closed);
                return;
            }
            const bool kept = parent + 1 < MaxHtmlNesting
                && (parent < 0 || (m_open[size_t(parent)].kept && holds(parent, rules.kind)));
            // The table and row a lone cell asks for are written for Qt to read: the ones Qt
            // makes itself leave its reading of the tables around them awry, tables then nesting
            // in the document as deep as there are cells.
            QString made;
            for (size_t element = before; element < m_open.size(); ++element) {
                m_open[element].kept = m_open[element].kept && kept;
                made += QLatin1Char('<') + m_names[size_t(m_open[element].name)].name
                    + QLatin1Char('>');
            }
            truncate(parent + 1, kept);
            if (!closed)
                push(id);
            if (kept) {
                m_out.append(made);
                write(raw, endsLine(rules.display));
            } else if (endsLine(rules.display))
                m_pendingBreak = true;
        }

        void close(QStringView raw, const QString &name)
        {
            if (name.isEmpty() || name.contains(u'&'))
                return;
            const NameInfo &info = m_names[size_t(idOf(name))];
            if (info.rules.kind == Kind::Void)
                return;
            if (info.open.empty()) {
                // It ends nothing, for Qt too.
                m_out.append(raw);
                return;
            }
            const int element = info.open.back();
            const bool kept = m_open[size_t(element)].kept;
            const Display display = m_open[size_t(element)].display;
            truncate(element);
            if (kept)
                write(raw, endsLine(display));
            else if (endsLine(display))
                m_pendingBreak = true;
        }

        QString result() { return std::move(m_out); }

    private:
        // What the markup names, each name once: its rules and where it is open.
        struct NameInfo {
            QString name;
            ElementRules rules;
            std::vector<int> open;
        };

        int idOf(const QString &name)
        {
            const auto known = m_ids.find(name);
            if (known != m_ids.end())
                return known->second;
            m_names.push_back({ name, rulesOf(name), {} });
            return m_ids.emplace(name, int(m_names.size()) - 1).first->second;
        }

        // A tag's name is looked up at every tag: a short hash of its few characters, where
        // Qt's own is made to resist chosen keys at many times the cost.
        struct NameHash {
            size_t operator()(const QString &name) const noexcept
            {
                size_t hash = 14695981039346656037ull;
                for (const QChar c : name)
                    hash = (hash ^ c.unicode()) * 1099511628211ull;
                return hash;
            }
        };

        struct OpenElement {
            int name;
            Display display;
            Kind kind;
            bool kept; // written: Qt reads it
            bool hidden; // its text is not shown
            int belowHeads; // the nearest element around it, or itself, that is no head
        };

        int top() const { return int(m_open.size()) - 1; }

        // Whether Qt reads into the document what the element holds: in a table, only rows,
        // row groups and captions, in a row only cells; anything else there leaves the tables
        // read after it nested in it.
        bool holds(int parent, Kind kind) const
        {
            switch (m_open[size_t(parent)].kind) {
            case Kind::Table:
                return kind == Kind::Row || kind == Kind::RowGroup || kind == Kind::Caption;
            case Kind::RowGroup:
                return kind == Kind::Row;
            case Kind::Row:
                return kind == Kind::Cell;
            default:
                return true;
            }
        }

        int nearest(Kind kind) const
        {
            const std::vector<int> &open = m_byKind[size_t(kind)];
            return open.empty() ? -1 : open.back();
        }

        // Qt's rule of which elements may hold which: the nearest element around the parent
        // found so far that may hold this one, or the root.
        // The nearest open element of the kind at `at` or around it, or the root.
        int nearestAt(Kind kind, int at) const
        {
            const std::vector<int> &open = m_byKind[size_t(kind)];
            const auto it = std::upper_bound(open.cbegin(), open.cend(), at);
            return it == open.cbegin() ? -1 : *std::prev(it);
        }

        int allowedParent(Kind kind, int parent) const
        {
            switch (kind) {
            case Kind::Term:
                return nearestAt(Kind::DefinitionList, parent);
            case Kind::Row:
                return std::max(nearestAt(Kind::Table, parent), nearestAt(Kind::RowGroup, parent));
            case Kind::Cell:
                return nearestAt(Kind::Row, parent);
            case Kind::RowGroup:
            case Kind::Caption:
                return nearestAt(Kind::Table, parent);
            case Kind::Body:
                return parent < 0 ? parent : m_open[size_t(parent)].belowHeads;
            default:
                return parent;
            }
        }

        void push(int name)
        {
            const ElementRules rules = m_names[size_t(name)].rules;
            const int parent = top();
            const int at = parent + 1;
            const OpenElement *around = parent < 0 ? nullptr : &m_open[size_t(parent)];
            m_open.push_back({ name, rules.display, rules.kind,
                at < MaxHtmlNesting && (!around || (around->kept && holds(parent, rules.kind))),
                rules.display == Display::None || (around && around->hidden),
                rules.kind == Kind::Head && around ? around->belowHeads
                                                   : (rules.kind == Kind::Head ? -1 : at) });
            m_names[size_t(name)].open.push_back(at);
            m_byKind[size_t(rules.kind)].push_back(at);
            if (rules.display == Display::Block)
                m_blocks.push_back(at);
        }

        // Ends every element from `size` on; one that was left out ends a paragraph.
        // With `writeTableEnds`, the elements of tables that Qt is to end by the rules of the
        // tag that follows are ended in writing first: Qt's reader ends them alike, but the
        // tables read into the document then stay open, each later one inside them.
        void truncate(int size, bool writeTableEnds = false)
        {
            if (writeTableEnds) {
                for (int at = top(); at >= std::max(size, 0); --at) {
                    const OpenElement &element = m_open[size_t(at)];
                    if (element.kept && element.kind != Kind::Other
                        && element.display == Display::Table)
                        m_out += QStringLiteral("</") + m_names[size_t(element.name)].name
                            + QLatin1Char('>');
                }
            }
            while (int(m_open.size()) > std::max(size, 0)) {
                const OpenElement &element = m_open.back();
                m_names[size_t(element.name)].open.pop_back();
                m_byKind[size_t(element.kind)].pop_back();
                if (element.display == Display::Block)
                    m_blocks.pop_back();
                if (!element.kept && endsLine(element.display))
                    m_pendingBreak = true;
                m_open.pop_back();
            }
        }

        static bool endsLine(Display display)
        {
            return display == Display::Block || display == Display::Table;
        }

        void write(QStringView raw, bool endsLine)
        {
            m_out.append(raw);
            if (endsLine) {
                m_pendingBreak = false;
                m_lineHasText = false;
            }
        }

        std::vector<OpenElement> m_open;
        std::unordered_map<QString, int, NameHash> m_ids;
        std::vector<NameInfo> m_names;
        const int m_table = idOf(QStringLiteral("table"));
        const int m_tr = idOf(QStringLiteral("tr"));
        const int m_td = idOf(QStringLiteral("td"));
        std::array<std::vector<int>, size_t(Kind::Void) + 1> m_byKind;
        std::vector<int> m_blocks; // the open elements Qt shows as blocks
        QString m_out;
        bool m_pendingBreak = false; // a left-out block ended or began since the last text
        bool m_lineHasText = false; // text was written since the last block or line break
    };

    QString withinNesting(const QString &html)
    {
        NestingBound bound(html.size());
        QtMarkupScanner scanner(html);
        QStringView raw;
        QString name;
        bool closed = false;
        while (!scanner.atEnd()) {
            switch (scanner.next(&raw, &name, &closed)) {
            case QtMarkupScanner::Token::Text:
                bound.text(raw);
                break;
            case QtMarkupScanner::Token::Declaration:
                bound.declaration(raw);
                break;
            case QtMarkupScanner::Token::Open:
                bound.open(raw, name, closed);
                break;
            case QtMarkupScanner::Token::Close:
                bound.close(raw, name);
                break;
            }
        }
        return bound.result();
    }

    AttributedString imported(const QByteArray &utf8, const QFont &defaultFont,
        PictureSources sources, QStringList *leftOutPictures = nullptr)
    {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString html = withBoundedNesting(decoder.decode(utf8));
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

QString withBoundedNesting(const QString &html)
{
    return withinNesting(withFlattenedDeepTables(withLiteralLessThan(html)));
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
