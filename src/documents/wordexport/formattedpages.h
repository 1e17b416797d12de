#pragma once

#include <QByteArray>
#include <QHash>

#include <vector>

namespace WordExport
{

// Packs runs of text with their properties into 512-byte formatted disk pages, as many runs
// per page as fit, each distinct set of properties stored once per page; the bin table then
// finds each page by the text it covers. Runs are given in order, each starting where the
// last ended (file offsets of the text in the document stream).
class FormattedPages
{
public:
    enum class Kind { Character, Paragraph };
    static constexpr int PageSize = 512;

    explicit FormattedPages(Kind kind);

    // A run of text [start, end) and its properties: modifiers for characters; for
    // paragraphs the style index (2 bytes) followed by the modifiers.
    void add(quint32 start, quint32 end, const QByteArray &properties);
    // Ends the last page; call once, after the last run.
    void finish();

    const std::vector<QByteArray> &pages() const { return m_pages; }
    // The bin table for pages placed one after another from `firstPage` (a page number: a
    // file offset divided by 512): the first offset of each page and the end, then the pages'
    // numbers.
    QByteArray binTable(quint32 firstPage) const;

private:
    struct Run {
        quint32 start;
        int offset; // of its properties in the page, in 2-byte words; 0: none
    };
    // Bytes a run's offset entry takes (besides its 4-byte file offset).
    int entrySize() const;
    QByteArray stored(const QByteArray &properties) const;
    void closePage();

    Kind m_kind;
    std::vector<QByteArray> m_pages;
    std::vector<quint32> m_pageStarts;
    quint32 m_end = 0;
    // The page being filled.
    std::vector<Run> m_runs;
    QByteArray m_page;
    int m_free = PageSize - 1; // the properties grow down from here; the last byte is the count
    QHash<QByteArray, int> m_offsets;
};

} // namespace WordExport
