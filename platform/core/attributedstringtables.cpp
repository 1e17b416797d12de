#include "platform/core/attributedstringtables.h"

#include <algorithm>

namespace vx
{

namespace
{

    // Spans beyond any real table's count of columns are cut to it.
    constexpr int MaxColumnSpan = 1024;

} // namespace

int shownTableDepth(const std::array<qint64, MaxTableNesting + 1> &paragraphsAtDepth)
{
    int depth = MaxTableNesting;
    for (; depth > 1; --depth) {
        qint64 cost = 0;
        for (int d = 1; d <= MaxTableNesting; ++d)
            cost += paragraphsAtDepth[size_t(d)] << std::min(d, depth);
        if (cost <= NestedTableLayoutBudget)
            break;
    }
    return depth;
}

std::vector<std::vector<TableCellLayout>> layOutTable(size_t first, size_t last,
    const std::function<const TextTableBlock &(size_t paragraph)> &cellOf, bool rowSpans)
{
    std::vector<std::vector<TableCellLayout>> rows;
    for (size_t i = first; i < last;) {
        const int row = cellOf(i).row;
        std::vector<TableCellLayout> &cells = rows.emplace_back();
        while (i < last && cellOf(i).row == row) {
            TableCellLayout cell;
            cell.first = i;
            cell.block = cellOf(i);
            while (i < last && cellOf(i) == cell.block)
                ++i;
            cell.last = i;
            cells.push_back(cell);
        }
    }

    // Places cells above reach down over, sorted by column; they never overlap, as each cell
    // was placed clear of the others.
    std::vector<TableCellLayout> reaching;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::sort(reaching.begin(), reaching.end(),
            [](const TableCellLayout &a, const TableCellLayout &b) { return a.column < b.column; });
        std::vector<TableCellLayout> laid;
        for (TableCellLayout &reach : reaching) {
            TableCellLayout covered = reach;
            covered.first = covered.last = 0;
            covered.covered = true;
            laid.push_back(covered);
            --reach.rowSpan; // here: the rows still to cover
        }
        const size_t coveredCount = laid.size();
        std::erase_if(reaching, [](const TableCellLayout &reach) { return reach.rowSpan <= 0; });
        int next = 0;
        size_t k = 0; // the first covered place not yet passed
        for (TableCellLayout cell : rows[r]) {
            cell.columnSpan = std::clamp(cell.block.columnSpan, 1, MaxColumnSpan);
            while (k < coveredCount && laid[k].column <= next) {
                next = std::max(next, laid[k].column + laid[k].columnSpan);
                ++k;
            }
            // A cell too wide for the room before a covered place fills that room: rows have
            // no holes, so every cell's edges are where the cells before it end.
            if (k < coveredCount && laid[k].column < next + cell.columnSpan)
                cell.columnSpan = laid[k].column - next;
            cell.column = next;
            next += cell.columnSpan;
            // Only rows that follow can be covered.
            cell.rowSpan = rowSpans ? std::clamp(cell.block.rowSpan, 1, int(rows.size() - r)) : 1;
            if (cell.rowSpan > 1) {
                TableCellLayout reach = cell;
                reach.rowSpan = cell.rowSpan - 1;
                reaching.push_back(reach);
            }
            laid.push_back(cell);
        }
        std::stable_sort(laid.begin(), laid.end(),
            [](const TableCellLayout &a, const TableCellLayout &b) { return a.column < b.column; });
        rows[r] = std::move(laid);
    }
    return rows;
}

} // namespace vx
