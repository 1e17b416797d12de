#pragma once

#include "platform/core/attributedstring.h"
#include "widgets/rqpopover.h"

#include <QPointer>
#include <QVariantList>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;
class XCleanerLibrary;

// How often each cleaner was used, from the usage statistics, largest count first.
class CleanerStatisticsController : public QWidget
{
    Q_OBJECT
public:
    explicit CleanerStatisticsController(QWidget *parent = nullptr);

    // Rows {"name", "count"}: a cleaner that no longer exists is "Deleted Cleaner n"; the
    // editor's test cleaner and the Markdown preview are left out.
    static QVariantList cleanerUsage(const QVariantMap &counts, const XCleanerLibrary &library);

    void updateStatistics();
    const QVariantList &rows() const { return m_cleanerUsage; }

private:
    QVariantMap m_statisticsData;
    QVariantList m_cleanerUsage;
    QLabel *m_summary;
    QTableWidget *m_table;
};

// The About window: the application's name with its registered mark, its version and build,
// the icon of the day, how much text it has cleaned, the credits and the cleaner statistics.
class AboutController : public QWidget, private RQPopoverDelegate
{
    Q_OBJECT
public:
    static AboutController &sharedInstance();
    static void showShared();

    explicit AboutController(QWidget *parent = nullptr);
    ~AboutController() override;

    // The attributed name with the mark (the string "<reg_mark>") after the first occurrence
    // of the plain name, raised and at 11 points in the font at the mark; unchanged when the
    // plain name does not occur.
    static vx::AttributedString fixedUpAttributedName(
        const vx::AttributedString &name, const QString &plainName);

    void showCredits();
    void showCleanerStatistics();
    void updateTextProcessedCount();

    QLabel *appName() const { return m_appName; }
    QLabel *textProcessedLabel() const { return m_textProcessedLabel; }
    QPushButton *statsBtn() const { return m_statsBtn; }
    RQPopover *statsPopover() const { return m_statsPopover; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void windowDidLoad();

    QLabel *m_appName;
    QLabel *m_appVersion;
    QLabel *m_appVersionInfo;
    QLabel *m_appIconView;
    QLabel *m_textProcessedLabel;
    QPushButton *m_statsBtn;
    QPushButton *m_creditsBtn;
    RQPopover *m_statsPopover = nullptr;
    QPixmap m_background;
};
