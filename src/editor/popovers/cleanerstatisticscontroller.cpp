/*
 * Shows how often each cleaner was used, most used first, and how much text was processed in
 * total. The constructor fills in default sources for the numbers and names, builds the widgets
 * and then calls updateStatistics(), which can be called again to refresh. That method turns the
 * raw counts per token into named rows, keeps them in m_cleanerUsage and fills the table from
 * them.
 */
#include "src/editor/popovers/cleanerstatisticscontroller.h"

#include "platform/core/stringstable.h"
#include "src/engine/core/icleanerlibrary.h"
#include "src/engine/core/statsmanager.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

CleanerStatisticsController::CleanerStatisticsController(
    StatisticsSource statistics, NameLookup names, QWidget *parent)
    : QWidget(parent)
    , m_statistics(std::move(statistics))
    , m_names(std::move(names))
{
    setObjectName(QStringLiteral("CleanerStatistics"));
    // Both functions must be set before updateStatistics() runs at the end of the constructor,
    // since it calls them without a check.
    if (!m_statistics)
        m_statistics = [] { return StatsManager::statistics(); };
    if (!m_names)
        m_names = [](const QString &token) {
            return CleanerLibrary::sharedInstance().nameForToken(token);
        };

    auto *layout = new QVBoxLayout(this);
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("summary"));
    layout->addWidget(m_summary);
    m_table = new QTableWidget(0, 2);
    m_table->setObjectName(QStringLiteral("usageTable"));
    m_table->setHorizontalHeaderLabels(
        { vx::localized(QStringLiteral("Cleaner"), QStringLiteral("CleanerEditor")),
            vx::localized(QStringLiteral("Uses"), QStringLiteral("CleanerEditor")) });
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_table, 1);
    resize(420, 360);
    updateStatistics();
}

void CleanerStatisticsController::updateStatistics()
{
    m_statisticsData = m_statistics();
    // A missing entry converts to an empty map, which simply gives a table without rows.
    const QVariantMap counts = m_statisticsData.value(StatsManager::CleanersKey).toMap();
    QVariantList rows;
    long deleted = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QString &token = it.key();
        // Uses recorded under these two tokens are left out of the list and do not take a number.
        if (token == QLatin1String("##TESTER") || token == QLatin1String("#MARKDOWN_TEXT_PREVIEW"))
            continue;
        QString name = m_names(token);
        // A lookup that returns the token itself is taken to mean that the cleaner has no name any
        // more. Numbers are given in key order, before sorting: unnamed tokens a and b with 2 and
        // 9 uses become 1 and 2, and number 2 is then listed above number 1.
        if (name == token)
            name = vx::localized(
                QStringLiteral("Deleted Cleaner %ld"), QStringLiteral("CleanerEditor"))
                       .replace(QStringLiteral("%ld"), QString::number(++deleted));
        rows.append(QVariantMap {
            { QStringLiteral("name"), name }, { QStringLiteral("count"), it.value() } });
    }
    // The sort compares the counts as numbers, and being stable it keeps equal counts in the key
    // order of the map.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("count")).toLongLong()
            > b.toMap().value(QStringLiteral("count")).toLongLong();
    });
    m_cleanerUsage = rows;

    m_summary->setText(
        vx::localized(QStringLiteral("Text processed: %@"), QStringLiteral("CleanerEditor"))
            .replace(QStringLiteral("%@"),
                m_statisticsData.value(StatsManager::SizeStringKey).toString()));
    // Shrinking the row count discards rows left from an earlier update. The table owns the items,
    // and setItem() deletes the one it replaces, so refreshing does not leak.
    m_table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const QVariantMap entry = rows.at(row).toMap();
        m_table->setItem(
            row, 0, new QTableWidgetItem(entry.value(QStringLiteral("name")).toString()));
        auto *count = new QTableWidgetItem(
            QString::number(entry.value(QStringLiteral("count")).toLongLong()));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(row, 1, count);
    }
}
