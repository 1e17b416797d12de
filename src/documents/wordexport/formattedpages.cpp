#include "src/documents/wordexport/formattedpages.h"

#include "src/documents/wordexport/bytewriter.h"

namespace WordExport
{

namespace
{

    // A paragraph's entry has a 12-byte height cache after its offset byte, left empty.
    constexpr int ParagraphEntrySize = 13;

} // namespace

FormattedPages::FormattedPages(Kind kind)
    : m_kind(kind)
    , m_page(PageSize, '\0')
{
}

int FormattedPages::entrySize() const
{
    return m_kind == Kind::Character ? 1 : ParagraphEntrySize;
}

QByteArray FormattedPages::stored(const QByteArray &properties) const
{
    QByteArray out;
    if (m_kind == Kind::Character) {
        out += char(properties.size());
    } else if (properties.size() % 2) {
        // An odd size is given in words, counting one byte less.
        out += char((properties.size() + 1) / 2);
    } else {
        out += '\0';
        out += char(properties.size() / 2);
    }
    return out + properties;
}

void FormattedPages::add(quint32 start, quint32 end, const QByteArray &properties)
{
    if (start == end)
        return;
    // Characters without modifiers need no stored properties; paragraphs always name a style.
    const bool none = m_kind == Kind::Character && properties.isEmpty();
    for (;;) {
        const int runs = int(m_runs.size()) + 1;
        const int tableEnd = 4 * (runs + 1) + entrySize() * runs;
        int offset = 0;
        int free = m_free;
        if (!none) {
            const auto known = m_offsets.constFind(properties);
            if (known != m_offsets.constEnd()) {
                offset = *known;
            } else {
                const QByteArray bytes = stored(properties);
                free = (m_free - int(bytes.size())) & ~1;
                offset = free / 2;
            }
        }
        // Properties are far smaller than a page, so an empty page always takes the run;
        // should one not fit, the run keeps no properties rather than pages going on forever.
        if (tableEnd > free && m_runs.empty()) {
            free = m_free;
            offset = 0;
        }
        if (tableEnd <= free) {
            if (!none && free != m_free) {
                m_page.replace(free, stored(properties).size(), stored(properties));
                m_offsets.insert(properties, offset);
                m_free = free;
            }
            if (m_runs.empty())
                m_pageStarts.push_back(start);
            m_runs.push_back({ start, offset });
            m_end = end;
            return;
        }
        closePage();
    }
}

void FormattedPages::closePage()
{
    if (m_runs.empty())
        return;
    ByteWriter table;
    for (const Run &run : m_runs)
        table.u32(run.start);
    table.u32(m_end);
    for (const Run &run : m_runs) {
        table.u8(quint32(run.offset));
        if (m_kind == Kind::Paragraph)
            table.zeros(ParagraphEntrySize - 1);
    }
    m_page.replace(0, table.size(), table.data());
    m_page[PageSize - 1] = char(m_runs.size());
    m_pages.push_back(m_page);
    m_page = QByteArray(PageSize, '\0');
    m_runs.clear();
    m_offsets.clear();
    m_free = PageSize - 1;
}

void FormattedPages::finish()
{
    closePage();
}

QByteArray FormattedPages::binTable(quint32 firstPage) const
{
    ByteWriter out;
    for (quint32 start : m_pageStarts)
        out.u32(start);
    out.u32(m_end);
    for (size_t i = 0; i < m_pages.size(); ++i)
        out.u32(firstPage + quint32(i));
    return out.take();
}

} // namespace WordExport
