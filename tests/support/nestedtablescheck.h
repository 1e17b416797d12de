#pragma once
// What a reader must make of the tables nested in tables of nestedtables.h.

#include "tests/support/nestedtables.h"

#include "platform/core/attributedstring.h"
#include "platform/core/attributedstringtables.h"
#include "platform/core/attributes.h"

#include <gtest/gtest.h>

namespace vxtest
{

// What a reader must make of the chain: every paragraph in its place, the tables down to
// `kept` with their cells, and the paragraphs of deeper tables in the second cell of the
// deepest table kept.
inline void expectNestedTablesFlattened(
    const vx::AttributedString &text, int depth, int kept = vx::MaxTableNesting)
{
    const QStringList expected = nestedTablesParagraphs(depth);
    const QString &string = text.string();
    qsizetype start = 0;
    QList<vx::TextTableBlock> deepestKept; // the cells of b<kept>
    QList<std::pair<int, QList<vx::TextTableBlock>>> deeper;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const qsizetype end = string.indexOf(u'\n', start);
        const QString paragraph = string.mid(start, end < 0 ? -1 : end - start);
        ASSERT_EQ(paragraph, expected[i]) << "paragraph " << i;
        const QList<vx::TextTableBlock> cells
            = text.attributeAt(QString::fromLatin1(vx::ParagraphStyleAttributeName), start)
                  .value<vx::ParagraphStyle>()
                  .textBlocks;
        const int level = paragraph.mid(1).toInt();
        const int column = paragraph.startsWith(u'a') ? 0 : 1;
        if (level <= kept) {
            ASSERT_EQ(cells.size(), level) << paragraph.toStdString();
            EXPECT_EQ(cells.last().column, column) << paragraph.toStdString();
            EXPECT_EQ(cells.last().row, 0) << paragraph.toStdString();
            if (level == kept && column == 1)
                deepestKept = cells;
        } else {
            deeper.append({ level, cells });
        }
        start = end + 1;
    }
    for (const auto &[level, cells] : deeper)
        EXPECT_EQ(cells, deepestKept) << "the cells of level " << level;
}

} // namespace vxtest
