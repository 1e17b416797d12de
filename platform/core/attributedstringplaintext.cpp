/*
 * Turns attributed text into one plain string in two passes. The first walks the attribute runs,
 * cuts the text at line feeds into styled paragraphs, moves note text into a separate list and
 * gives list items their markers. The second goes over the paragraphs by index: one outside tables
 * becomes a line, while tables and cells call each other, one depth deeper for each nested table,
 * and hand back the index where the caller goes on. The notes are written last.
 */
#include "platform/core/attributedstringplaintext.h"

#include <vector>

namespace vx
{

namespace
{

    // Columns left empty between two cells in a row beyond this are not spelt out in tabs.
    constexpr int MaxGap = 64;

    struct Paragraph {
        QString text; // without its line feed and without note text
        bool ended = false; // a line feed followed it
        ParagraphStyle style;
        QString marker;
    };

    struct Note {
        QString mark;
        QString text;
    };

    class Renderer
    {
    public:
        explicit Renderer(const AttributedString &text)
            : m_text(text)
        {
        }

        // Meant for one call per object, as split() appends to the paragraphs and notes without
        // clearing them.
        QString render();

    private:
        void split();
        QString line(const Paragraph &paragraph) const;
        // Renders the table that begins at paragraph i at nesting depth `depth` into its
        // lines; answers the index after it.
        size_t table(size_t i, int depth, QStringList &lines) const;
        // The cell contents from paragraph i on that share the block at `depth`, joined into
        // one line; answers the index after the cell.
        size_t cell(size_t i, int depth, QString &content) const;

        // Held by reference, so the text must outlive the renderer.
        const AttributedString &m_text;
        std::vector<Paragraph> m_paragraphs;
        std::vector<Note> m_notes;
    };

    bool inTableAt(const Paragraph &p, int depth)
    {
        return p.style.textBlocks.size() > depth;
    }

    // Both depths are checked first, so the index into textBlocks stays in range for a paragraph
    // with fewer blocks.
    bool sameTable(const Paragraph &a, const Paragraph &b, int depth)
    {
        return inTableAt(a, depth) && inTableAt(b, depth)
            && a.style.textBlocks[depth].table == b.style.textBlocks[depth].table;
    }

    QString roman(int n)
    {
        TextList list;
        list.markerFormat = QStringLiteral("{lower-roman}");
        return list.marker(n);
    }

    void Renderer::split()
    {
        const QString &string = m_text.string();
        const QString footnoteKey = QLatin1String(FootnoteAttributeName);
        const QString styleKey = QLatin1String(ParagraphStyleAttributeName);
        int footnotes = 0;
        int endnotes = 0;
        // The note that the previous run belonged to, empty after ordinary text. A note cut into
        // several runs by other attributes thus gets one mark, while equal notes with text between
        // them get one each.
        std::optional<Footnote> openNote;
        Paragraph current;
        bool atParagraphStart = true;
        m_text.enumerateAttributes(
            { 0, m_text.length() }, [&](const Attributes &attributes, Range range, bool *) {
                const QVariant noteValue = attributes.value(footnoteKey);
                const bool isNote = noteValue.isValid() && noteValue.canConvert<Footnote>();
                if (isNote) {
                    const Footnote note = noteValue.value<Footnote>();
                    if (!openNote || *openNote != note) {
                        // The two kinds count apart: a footnote, an endnote and a footnote give
                        // [1], [i] and [2].
                        const QString mark = QStringLiteral("[%1]").arg(
                            note.endnote ? roman(++endnotes) : QString::number(++footnotes));
                        current.text += mark;
                        m_notes.push_back({ mark, QString() });
                        openNote = note;
                    }
                    // A line feed inside a note goes into the note's text and ends no paragraph.
                    // The list can't be empty here, as openNote is set only after a push.
                    m_notes.back().text += QStringView(string).sliced(range.location, range.length);
                    return;
                }
                openNote.reset();
                qsizetype position = range.location;
                while (position < range.end()) {
                    if (atParagraphStart) {
                        // Read at the first character outside a note, so a paragraph that opens
                        // with a note mark still gets the style of its own text.
                        const QVariant style = m_text.attributeAt(styleKey, position);
                        current.style = style.canConvert<ParagraphStyle>() && style.isValid()
                            ? style.value<ParagraphStyle>()
                            : ParagraphStyle();
                        atParagraphStart = false;
                    }
                    // A line feed beyond this run leaves the paragraph open, and the next run adds
                    // to it.
                    const qsizetype newline = string.indexOf(u'\n', position);
                    const qsizetype end
                        = newline < 0 || newline >= range.end() ? range.end() : newline;
                    current.text += QStringView(string).sliced(position, end - position);
                    position = end;
                    if (end < range.end()) {
                        current.ended = true;
                        m_paragraphs.push_back(std::move(current));
                        current = Paragraph();
                        atParagraphStart = true;
                        ++position;
                    }
                }
            });
        // Keeps a last paragraph without a line feed, even one that holds just a note mark. Text
        // that ends in a line feed adds no empty paragraph.
        if (!current.text.isEmpty() || !atParagraphStart)
            m_paragraphs.push_back(std::move(current));

        // One numbering object sees the paragraphs in text order, those in tables and outside
        // lists too, before line() reads the markers.
        TextListNumbering numbering;
        for (Paragraph &paragraph : m_paragraphs)
            paragraph.marker = numbering.markerFor(paragraph.style.textLists);
    }

    QString Renderer::line(const Paragraph &paragraph) const
    {
        if (paragraph.style.textLists.isEmpty())
            return paragraph.text;
        // In two nested lists, marker "1." and text "x" give one tab and then "1. x".
        return QString(paragraph.style.textLists.size() - 1, u'\t') + paragraph.marker + u' '
            + paragraph.text;
    }

    size_t Renderer::cell(size_t i, int depth, QString &content) const
    {
        const TextTableBlock block = m_paragraphs[i].style.textBlocks[depth];
        QStringList parts;
        while (i < m_paragraphs.size() && inTableAt(m_paragraphs[i], depth)
            && m_paragraphs[i].style.textBlocks[depth] == block) {
            if (inTableAt(m_paragraphs[i], depth + 1)) {
                // A table inside the cell: its rows run on in the cell, one after the other.
                QStringList rows;
                i = table(i, depth + 1, rows);
                // Tabs separate the cells of the outer row, so those between inner cells become
                // spaces: inner cells "a" and "b" read "a b".
                for (const QString &row : rows)
                    parts.append(QString(row).replace(u'\t', u' '));
                continue;
            }
            const QString text = line(m_paragraphs[i]);
            // Trimming also drops the nesting tabs of list items, which would read as extra
            // columns here.
            if (!text.trimmed().isEmpty())
                parts.append(text.trimmed());
            ++i;
        }
        content = parts.join(u' ');
        return i;
    }

    size_t Renderer::table(size_t i, int depth, QStringList &lines) const
    {
        const Paragraph &first = m_paragraphs[i];
        while (i < m_paragraphs.size() && sameTable(m_paragraphs[i], first, depth)) {
            const int row = m_paragraphs[i].style.textBlocks[depth].row;
            // Cells stand in their columns, so the columns of the rows line up where cells
            // above reach down or cells span several columns.
            QString line;
            int column = 0;
            bool firstCell = true;
            while (i < m_paragraphs.size() && sameTable(m_paragraphs[i], first, depth)
                && m_paragraphs[i].style.textBlocks[depth].row == row) {
                const int cellColumn = m_paragraphs[i].style.textBlocks[depth].column;
                // Counts the tabs already written, not the cells. Cells at columns 0 and 2 get 0
                // and 2 tabs; a later cell gets at least one, so contents stay apart. Cells at 0,
                // 100 and 101 get 0, 64 and 37 tabs, the last one catching up after the cut.
                const int tabs = std::clamp(
                    qint64(cellColumn) - column, qint64(firstCell ? 0 : 1), qint64(MaxGap));
                line += QString(tabs, u'\t');
                column += tabs;
                firstCell = false;
                QString content;
                i = cell(i, depth, content);
                line += content;
            }
            lines.append(line);
        }
        return i;
    }

    QString Renderer::render()
    {
        split();
        QString out;
        size_t i = 0;
        while (i < m_paragraphs.size()) {
            if (inTableAt(m_paragraphs[i], 0)) {
                QStringList rows;
                const size_t end = table(i, 0, rows);
                // The table's last paragraph decides on the final line feed. The index is valid
                // because table() moves past at least one paragraph.
                const bool ended = m_paragraphs[end - 1].ended;
                out += rows.join(u'\n');
                if (ended)
                    out += u'\n';
                i = end;
                continue;
            }
            out += line(m_paragraphs[i]);
            if (m_paragraphs[i].ended)
                out += u'\n';
            ++i;
        }
        if (!m_notes.empty()) {
            // Starts the notes on a line of their own when the text ends without a line feed.
            if (!out.isEmpty() && !out.endsWith(u'\n'))
                out += u'\n';
            for (const Note &note : m_notes)
                out += note.mark + u' ' + note.text.trimmed() + u'\n';
        }
        return out;
    }

} // namespace

QString plainTextRendering(const AttributedString &text)
{
    return Renderer(text).render();
}

} // namespace vx
