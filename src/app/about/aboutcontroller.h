#pragma once

#include "platform/core/attributedstring.h"
#include "widgets/popover.h"

#include <QPointer>
#include <QVariantList>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;
class ClientCleanerLibrary;

// The About window: the application's name with its registered mark, its version and build,
// the icon of the day, how much text it has cleaned, the credits and the cleaner statistics.
class AboutController : public QWidget, private PopoverDelegate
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
    Popover *statsPopover() const { return m_statsPopover; }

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
    Popover *m_statsPopover = nullptr;
    QPixmap m_background;
};
