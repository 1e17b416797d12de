#pragma once

#include <QWidget>

class QTabWidget;

namespace vx
{
class UserDefaults;
}

// The Support window: maintenance commands for when something went wrong, and a developer tab
// shown only with "DebugShowDeveloperTab".
class SupportController : public QWidget
{
    Q_OBJECT
public:
    inline static const QString DeveloperTab = QStringLiteral("developer");

    static SupportController &shared();
    static void showShared();

    explicit SupportController(vx::UserDefaults &defaults, QWidget *parent = nullptr);

    void showSupportWindow();
    QTabWidget *tabArea() const { return m_tabArea; }

    // The maintenance commands.
    void resetLaunchServices();
    void removeOlderPlugins();
    void updateSupportInfo();
    void triggerImport();
    void toggleAppcastFeed();
    // Forgets which version ran last, so this launch's new-version work runs again now.
    void resetApp();
    // Forgets the frames and groups the cleaner pickers remember.
    void clearPickerInfo();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void windowDidLoad();

    vx::UserDefaults &m_defaults;
    QTabWidget *m_tabArea;
};
