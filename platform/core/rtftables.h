#pragma once

#include "platform/core/attributedstringtables.h"

#include <QByteArrayView>

#include <functional>
#include <vector>

namespace vx
{

// RTF's tables: each row is defined by \trowd and one \cellxN (the cell's right edge, in
// twips) per cell; paragraphs marked \intbl (\itapN inside other tables) fill the cells, which
// end with \cell (\nestcell) and rows with \row (\nestrow). Vertically merged cells are
// \clvmgf above and empty \clvmrg cells below.
namespace RtfTables
{

    // Tables nested deeper than this are read and written at this depth (their cells'
    // paragraphs are paragraphs of the cell that holds them).
    inline constexpr int MaxDepth = MaxTableNesting;

    struct CellDefinition {
        int right = 0; // twips from the left margin
        bool mergeFirst = false;
        bool mergeContinue = false;
        double borders[4] = { 0, 0, 0, 0 }; // top, left, bottom, right, in points
    };

    struct RowDefinition {
        int left = 0; // \trleft
        std::vector<CellDefinition> cells;
        CellDefinition pending; // the words read since the last \cellx
    };

    // Gathers the cells and rows of the tables a reader meets, by the paragraphs that fill
    // them; when a table ends, every one of its paragraphs gets its cell at the table's
    // depth, laid on the grid of all the table's cell edges.
    class TableReader
    {
    public:
        // Gives paragraph `paragraph` its cell in the table at depth `level` (from 1).
        using CellSink = std::function<void(size_t paragraph, int level, const TextTableBlock &)>;

        explicit TableReader(CellSink sink);

        // A word of a row definition (for the table at `level`): \trowd, \trleft, \cellx,
        // the merge words and the border words of cells. False for other words.
        bool definitionWord(QByteArrayView word, bool hasParameter, int parameter, int level);

        bool isOpen(int level) const;
        // The cell that ends now at `level` is covered by the cell above and has no text.
        bool isCoveredCell(int level) const;
        // The open cell at `level` ends with a table inside it so far.
        bool endsWithInnerTable(int level) const;

        // A paragraph `depth` tables deep: tables deeper than that have ended, and the
        // paragraph joins the open cell of each table up to that depth.
        void addParagraph(size_t paragraph, int depth);
        // Ends the open cell at `level`; a covered cell holds no paragraph.
        void endCell(int level, bool covered);
        void endRow(int level);
        void closeTablesDeeperThan(int depth);

    private:
        struct Cell {
            std::vector<size_t> paragraphs;
            bool covered = false;
            int lastDepth = 0; // of the cell's last paragraph
        };
        struct Row {
            std::vector<Cell> cells;
            RowDefinition definition;
        };
        struct Table {
            bool open = false;
            qint64 identifier = 0;
            std::vector<Row> rows;
            Row row;
            Cell cell;
        };

        RowDefinition &definition(int level);
        Table &open(int level);
        void close(int level);

        CellSink m_sink;
        std::vector<RowDefinition> m_definitions; // by depth - 1
        std::vector<Table> m_tables; // by depth - 1
        qint64 m_tableCount = 0;
        int m_borderSide = -1; // the cell edge the border words describe; -1: none
        bool m_borderDrawn = false;
        int m_borderWidth = -1;
    };

    // The edges of the columns of a laid-out table in twips, from 0: they come from the
    // cells' widths (a default share where none is given, no cell wider than about 1.8 m) and
    // are at least a point apart.
    std::vector<qint64> columnEdges(const std::vector<std::vector<TableCellLayout>> &rows);

    // \trowd and the cell definitions of a laid-out row.
    QByteArray rowDefinition(
        const std::vector<TableCellLayout> &cells, const std::vector<qint64> &edges);

} // namespace RtfTables

} // namespace vx
