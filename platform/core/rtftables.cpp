#include "platform/core/rtftables.h"

#include "platform/core/rtftokenizer.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx::RtfTables
{

namespace
{

    // Cell edges closer than this (in twips) are one column edge.
    constexpr int ColumnEdgeTolerance = 10;
    // Far more cells in a row definition than any table has are a hostile file's.
    constexpr size_t MaxDefinedCells = 4096;
    // A cell without a sensible edge is placed this far (in twips) after the last one.
    constexpr int UndefinedCellWidth = 1440;
    // The width a table takes when its cells say nothing of it: the text width of a Letter
    // page with one-inch margins, in twips.
    constexpr qint64 DefaultTableWidth = 9360;
    // No cell is wider than this (in twips, about 1.8 metres), nor a column narrower than a
    // point, so that no reader takes two edges for one.
    constexpr qint64 MaxCellWidth = 100000;
    constexpr qint64 MinColumnWidth = 2 * ColumnEdgeTolerance;

    double points(qint64 twips)
    {
        return twips / 20.0;
    }

    int twips(double points)
    {
        const double value = std::round(points * 20.0);
        if (!std::isfinite(value))
            return 0;
        constexpr double largest = std::numeric_limits<int>::max();
        return int(std::clamp(value, -largest, largest));
    }

} // namespace

TableReader::TableReader(CellSink sink)
    : m_sink(std::move(sink))
{
}

RowDefinition &TableReader::definition(int level)
{
    level = std::clamp(level, 1, MaxDepth);
    if (m_definitions.size() < size_t(level))
        m_definitions.resize(size_t(level));
    return m_definitions[size_t(level) - 1];
}

bool TableReader::definitionWord(QByteArrayView word, bool hasParameter, int parameter, int level)
{
    RowDefinition &row = definition(level);
    static const QByteArrayView cellEdges[] = { "clbrdrt", "clbrdrl", "clbrdrb", "clbrdrr" };
    for (int side = 0; side < 4; ++side) {
        if (word == cellEdges[side]) {
            m_borderSide = side;
            m_borderDrawn = false;
            m_borderWidth = -1;
            return true;
        }
    }
    if (word.startsWith("brdr")) {
        if (isWord(word, "brdrw")) {
            m_borderWidth = std::max(parameter, 0);
        } else if (isWord(word, "brdrt") || isWord(word, "brdrl") || isWord(word, "brdrb")
            || isWord(word, "brdrr") || isWord(word, "brdrbtw") || isWord(word, "brdrbar")) {
            // Paragraph borders: not kept.
            m_borderSide = -1;
            return true;
        } else if (isWord(word, "brdrcf") || isWord(word, "brdrsp")) {
            return true;
        } else {
            m_borderDrawn = !isWord(word, "brdrnone");
        }
        if (m_borderSide >= 0) {
            row.pending.borders[m_borderSide]
                = m_borderDrawn ? (m_borderWidth > 0 ? points(m_borderWidth) : 0.5) : 0.0;
        }
        return true;
    }
    if (isWord(word, "box") || word.startsWith("trbrdr")) {
        m_borderSide = -1;
        return true;
    }
    if (isWord(word, "trowd")) {
        row = RowDefinition();
        m_borderSide = -1;
    } else if (isWord(word, "trleft")) {
        row.left = parameter;
    } else if (isWord(word, "clvmgf")) {
        row.pending.mergeFirst = true;
    } else if (isWord(word, "clvmrg")) {
        row.pending.mergeContinue = true;
    } else if (isWord(word, "cellx")) {
        if (row.cells.size() < MaxDefinedCells) {
            row.pending.right = hasParameter ? parameter : 0;
            row.cells.push_back(row.pending);
        }
        row.pending = CellDefinition();
        m_borderSide = -1;
    } else {
        return false;
    }
    return true;
}

bool TableReader::isOpen(int level) const
{
    return level >= 1 && m_tables.size() >= size_t(level) && m_tables[size_t(level) - 1].open;
}

bool TableReader::isCoveredCell(int level) const
{
    if (!isOpen(level))
        return false;
    const Table &table = m_tables[size_t(level) - 1];
    const size_t index = table.row.cells.size();
    const std::vector<CellDefinition> &cells = m_definitions.size() >= size_t(level)
        ? m_definitions[size_t(level) - 1].cells
        : std::vector<CellDefinition>();
    return table.cell.paragraphs.empty() && index < cells.size() && cells[index].mergeContinue;
}

bool TableReader::endsWithInnerTable(int level) const
{
    return isOpen(level) && m_tables[size_t(level) - 1].cell.lastDepth > level;
}

TableReader::Table &TableReader::open(int level)
{
    if (m_tables.size() < size_t(level))
        m_tables.resize(size_t(level));
    Table &table = m_tables[size_t(level) - 1];
    if (!table.open) {
        table = Table();
        table.open = true;
        table.identifier = ++m_tableCount;
    }
    return table;
}

void TableReader::addParagraph(size_t paragraph, int depth)
{
    closeTablesDeeperThan(depth);
    for (int level = 1; level <= depth; ++level) {
        Cell &cell = open(level).cell;
        cell.paragraphs.push_back(paragraph);
        cell.lastDepth = depth;
    }
}

void TableReader::endCell(int level, bool covered)
{
    closeTablesDeeperThan(level);
    Table &table = open(level);
    table.cell.covered = covered;
    table.row.cells.push_back(std::move(table.cell));
    table.cell = Cell();
}

void TableReader::endRow(int level)
{
    if (!isOpen(level))
        return;
    Table &table = m_tables[size_t(level) - 1];
    if (!table.cell.paragraphs.empty()) {
        table.row.cells.push_back(std::move(table.cell));
        table.cell = Cell();
    }
    if (table.row.cells.empty())
        return;
    table.row.definition = definition(level);
    table.rows.push_back(std::move(table.row));
    table.row = Row();
}

void TableReader::closeTablesDeeperThan(int depth)
{
    for (int level = int(m_tables.size()); level > depth; --level)
        close(level);
}

// Lays the table's cells out on the grid of all their edges and gives every paragraph its
// cell.
void TableReader::close(int level)
{
    if (!isOpen(level))
        return;
    endRow(level);
    const Table table = std::move(m_tables[size_t(level) - 1]);
    m_tables[size_t(level) - 1] = Table();

    struct Placed {
        qint64 left;
        qint64 right;
        bool sized;
    };
    std::vector<std::vector<Placed>> places;
    std::vector<qint64> edges;
    for (const Row &row : table.rows) {
        std::vector<Placed> &rowPlaces = places.emplace_back();
        qint64 left = row.definition.left;
        for (size_t i = 0; i < row.cells.size(); ++i) {
            const bool defined = i < row.definition.cells.size();
            const qint64 right = defined ? row.definition.cells[i].right : 0;
            const bool sized = defined && right > left;
            rowPlaces.push_back({ left, sized ? right : left + UndefinedCellWidth, sized });
            edges.push_back(rowPlaces.back().left);
            edges.push_back(rowPlaces.back().right);
            left = rowPlaces.back().right;
        }
    }
    std::sort(edges.begin(), edges.end());
    std::vector<qint64> grid;
    for (qint64 edge : edges) {
        if (grid.empty() || edge - grid.back() > ColumnEdgeTolerance)
            grid.push_back(edge);
    }
    const auto column = [&grid](qint64 edge) {
        const auto after = std::upper_bound(grid.begin(), grid.end(), edge + ColumnEdgeTolerance);
        return int(std::max<qsizetype>(0, (after - grid.begin()) - 1));
    };

    std::vector<std::vector<TextTableBlock>> blocks(table.rows.size());
    struct Owner {
        size_t row;
        size_t cell;
    };
    QHash<int, Owner> owners; // cells that rows below may reach into, by column
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const Row &row = table.rows[r];
        for (size_t i = 0; i < row.cells.size(); ++i) {
            const Placed &place = places[r][i];
            const CellDefinition definition
                = i < row.definition.cells.size() ? row.definition.cells[i] : CellDefinition();
            TextTableBlock block;
            block.table = table.identifier;
            block.row = int(r);
            block.column = column(place.left);
            block.columnSpan = std::max(1, column(place.right) - block.column);
            block.width = place.sized ? points(place.right - place.left) : 0.0;
            block.borderTop = definition.borders[0];
            block.borderLeft = definition.borders[1];
            block.borderBottom = definition.borders[2];
            block.borderRight = definition.borders[3];
            if (row.cells[i].covered) {
                const auto owner = owners.constFind(block.column);
                if (owner != owners.constEnd()) {
                    TextTableBlock &above = blocks[owner->row][owner->cell];
                    if (size_t(above.row + above.rowSpan) == r)
                        ++above.rowSpan;
                }
            } else if (definition.mergeFirst) {
                owners.insert(block.column, { r, i });
            } else {
                owners.remove(block.column);
            }
            blocks[r].push_back(block);
        }
    }
    for (size_t r = 0; r < table.rows.size(); ++r) {
        for (size_t i = 0; i < table.rows[r].cells.size(); ++i) {
            for (size_t paragraph : table.rows[r].cells[i].paragraphs)
                m_sink(paragraph, level, blocks[r][i]);
        }
    }
}

std::vector<qint64> columnEdges(const std::vector<std::vector<TableCellLayout>> &rows)
{
    int columns = 1;
    for (const auto &row : rows) {
        for (const TableCellLayout &cell : row)
            columns = std::max(columns, cell.column + cell.columnSpan);
    }
    // The cells with a width, by the column edge they end at, in text order. Every edge but
    // the first ends some cell (covered places end where the cells above them do).
    std::vector<std::vector<const TableCellLayout *>> endingAt(size_t(columns) + 1);
    for (const auto &row : rows) {
        for (const TableCellLayout &cell : row) {
            if (!cell.covered && cell.block.width > 0)
                endingAt[size_t(cell.column + cell.columnSpan)].push_back(&cell);
        }
    }
    // From left to right, each edge lies where the first cell that ends there puts it (its
    // left edge plus its width), or a default column's width on.
    // Limits that do not depend on the layout, so that what is read back lays out the same.
    std::vector<qint64> edges(size_t(columns) + 1, 0);
    for (size_t k = 1; k < edges.size(); ++k) {
        qint64 edge
            = edges[k - 1] + std::clamp(DefaultTableWidth / columns, MinColumnWidth, MaxCellWidth);
        if (!endingAt[k].empty()) {
            const TableCellLayout &cell = *endingAt[k].front();
            edge = edges[size_t(cell.column)]
                + std::clamp<qint64>(twips(cell.block.width), MinColumnWidth, MaxCellWidth);
        }
        edges[k] = std::max(edge, edges[k - 1] + MinColumnWidth);
    }
    // RTF's numbers have 32 bits: only tables of tens of thousands of columns reach that.
    for (qint64 &edge : edges)
        edge = std::min<qint64>(edge, std::numeric_limits<int>::max());
    return edges;
}

QByteArray rowDefinition(
    const std::vector<TableCellLayout> &cells, const std::vector<qint64> &edges)
{
    QByteArray out = "\\trowd\\trgaph108\\trleft0";
    const auto border = [&out](const char *edge, double width) {
        if (width <= 0)
            return;
        out += edge;
        out += "\\brdrs\\brdrw" + QByteArray::number(std::max(1, twips(width)));
    };
    for (const TableCellLayout &cell : cells) {
        if (!cell.covered && cell.rowSpan > 1)
            out += "\\clvmgf";
        if (cell.covered)
            out += "\\clvmrg";
        border("\\clbrdrt", cell.block.borderTop);
        border("\\clbrdrl", cell.block.borderLeft);
        border("\\clbrdrb", cell.block.borderBottom);
        border("\\clbrdrr", cell.block.borderRight);
        out += "\\cellx" + QByteArray::number(edges[size_t(cell.column + cell.columnSpan)]);
    }
    return out;
}

} // namespace vx::RtfTables
