#pragma once

#include "platform/core/attributes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace vx
{

// RTF's lists: {\*\listtable} defines lists of nine levels, {\*\listoverridetable} numbers
// them, and paragraphs name theirs with \lsN\ilvlM.
namespace RtfLists
{

    inline constexpr int Levels = 9;

    // A list level from its definition: \levelnfc, \levelstartat and the text of
    // {\leveltext}, which is a length and then characters where 0 to 8 stand for the numbers
    // of those levels.
    TextList levelFromRtf(
        int numberFormat, int startAt, const QString &levelText, int level, qint64 identifier);

    // Collects the lists of a text as it is written and writes their tables.
    class ListTable
    {
    public:
        // Takes in the lists of a paragraph: the outermost one's identifier names the list,
        // whose levels are those first met. Every paragraph's lists come in before numbers
        // are asked for.
        void add(const QList<TextList> &lists);
        // The \ls number of a list: its identifier where that is a number RTF allows and no
        // other list has, the smallest free one otherwise.
        int numberOf(qint64 identifier);
        // The first `count` levels of a list as they are written (nine at the most).
        QList<TextList> levels(qint64 identifier, qsizetype count) const;
        bool isEmpty() const { return m_lists.empty(); }
        // {\*\listtable ...} and {\*\listoverridetable ...}, or nothing without lists.
        QByteArray rtf();

    private:
        void number();

        struct List {
            qint64 identifier;
            QList<TextList> levels;
            int number = 0;
        };
        std::vector<List> m_lists;
        QHash<qint64, size_t> m_indexes; // by identifier
        bool m_numbered = false;
    };

} // namespace RtfLists

} // namespace vx
