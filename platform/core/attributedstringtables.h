#pragma once

#include "platform/core/attributes.h"

#include <array>
#include <functional>
#include <vector>

namespace vx
{

// Tables nested deeper than this are flattened wherever rich text is read, shown or written:
// the paragraphs of their cells become paragraphs of the cell at this depth that holds them.
// Laying out nested tables costs about twice as much for each level: at this depth a text view
// lays a chain of them out in a few milliseconds, while at 15 levels it takes seconds and at 20
// it never shows.
inline constexpr int MaxTableNesting = 6;

// Qt lays the content of a table cell out about twice for each table around it, and a whole
// outermost table again at each key typed into it: a paragraph d tables deep costs about 2^d
// times a paragraph outside tables to lay out (some 20 microseconds each). What a view shows
// of one outermost table may cost this many such units: about 80 ms to lay out when it is
// shown, a sixth of that at each key.
inline constexpr qint64 NestedTableLayoutBudget = 4096;

// How deep the tables of one outermost table are shown, given how many of its paragraphs lie at
// each depth (paragraphsAtDepth[d] for d from 1 to MaxTableNesting, the deeper ones counted at
// MaxTableNesting): the greatest depth at which they cost no more than NestedTableLayoutBudget,
// deeper tables flattened into the cells at that depth; at least 1, since a table alone has no
// nesting to take away.
int shownTableDepth(const std::array<qint64, MaxTableNesting + 1> &paragraphsAtDepth);

// A cell of a table in an attributed string, laid out on the table's grid: its paragraphs
// [first, last) (none for a covered cell), the cell they carry, and where it sits.
struct TableCellLayout {
    size_t first = 0;
    size_t last = 0;
    TextTableBlock block;
    int column = 0;
    int columnSpan = 1;
    int rowSpan = 1; // the rows it reaches down over, its own included
    bool covered = false; // a place a cell above reaches down over
};

// The end of the table paragraph `first` begins at nesting depth `depth` (0: the outermost):
// the index after the paragraphs from `first` on, before `last`, that lie deeper than `depth`
// in that table. Paragraphs have a `depth` (how deep in tables they are written) and a `style`.
template <typename Paragraphs>
size_t tableEnd(const Paragraphs &paragraphs, size_t first, size_t last, int depth)
{
    const qint64 table = paragraphs[first].style.textBlocks[depth].table;
    size_t end = first + 1;
    while (end < last && paragraphs[end].depth > depth
        && paragraphs[end].style.textBlocks[depth].table == table)
        ++end;
    return end;
}

// Walks paragraphs [first, last), all at least `depth` deep in tables, in order: each table
// that begins below `depth` goes to `table(first, end)` whole (`end` as tableEnd gives it), each
// paragraph at `depth` itself to `paragraph(index)`.
template <typename Paragraphs, typename Table, typename Paragraph>
void walkTablesAndParagraphs(const Paragraphs &paragraphs, size_t first, size_t last, int depth,
    Table table, Paragraph paragraph)
{
    size_t i = first;
    while (i < last) {
        if (paragraphs[i].depth > depth) {
            const size_t end = tableEnd(paragraphs, i, last, depth);
            table(i, end);
            i = end;
        } else {
            paragraph(i);
            ++i;
        }
    }
}

// Lays out the table whose paragraphs are [first, last): neighbouring paragraphs in the same
// row make a row, those with the same cell a cell. Cells follow each other in a row, leaving
// room for cells that reach down from the rows above, which leave covered places there (a cell
// too wide for the room left is narrowed to it); with rowSpans false no cell reaches down.
// Whatever the cells say of their own places, the layout is a grid with every cell on it once
// and no hole before a cell.
std::vector<std::vector<TableCellLayout>> layOutTable(size_t first, size_t last,
    const std::function<const TextTableBlock &(size_t paragraph)> &cellOf, bool rowSpans);

} // namespace vx
