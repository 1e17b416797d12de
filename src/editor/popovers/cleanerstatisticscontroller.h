#pragma once

#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLabel;
class QTableWidget;

// How often each cleaner was used, most used first, from the usage statistics. A cleaner that
// no longer exists shows as "Deleted Cleaner n"; the editor's test runs and the Markdown
// preview are not counted.
class CleanerStatisticsController : public QWidget
{
    Q_OBJECT
public:
    // The statistics dictionary and the display name of a token (the token itself when unknown).
    using StatisticsSource = std::function<QVariantMap()>;
    using NameLookup = std::function<QString(const QString &token)>;

    // The usage statistics and the in-process cleaner library unless given.
    explicit CleanerStatisticsController(
        StatisticsSource statistics = {}, NameLookup names = {}, QWidget *parent = nullptr);

    const QVariantMap &statisticsData() const { return m_statisticsData; }
    // Rows {"name", "count"}.
    const QVariantList &cleanerUsage() const { return m_cleanerUsage; }
    QTableWidget *usageTable() const { return m_table; }

    void updateStatistics();

private:
    StatisticsSource m_statistics;
    NameLookup m_names;
    QVariantMap m_statisticsData;
    QVariantList m_cleanerUsage;
    QLabel *m_summary = nullptr;
    QTableWidget *m_table = nullptr;
};
