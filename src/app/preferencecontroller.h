#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QAction;
class QToolBar;
class VXPrefsViewController;

namespace vx
{
class UserDefaults;
}

// The main application's preferences window: a toolbar of panes and the pane shown. Which panes
// exist, in what order, and their controller classes and toolbar images come from the resource
// "preferences.plist" ({"items": {identifier: {"classname", "imagename"}}, "order": [identifier
// or "tb_flexspace"]}). The pane shown last is remembered under "AppLastPreferenceView".
class PreferenceController : public QWidget
{
    Q_OBJECT
public:
    inline static const QString LastViewKey = QStringLiteral("AppLastPreferenceView");
    inline static const QString ShowDataFilePrefKey = QStringLiteral("ShowDataFilePref");
    inline static const QString DataFilePane = QStringLiteral("prefs_datafile");
    inline static const QString FlexibleSpace = QStringLiteral("tb_flexspace");

    using PaneFactory = std::function<VXPrefsViewController *(vx::UserDefaults &)>;

    // The window over the description and the defaults the panes read and write.
    PreferenceController(
        const QVariantMap &description, vx::UserDefaults &defaults, QWidget *parent = nullptr);
    ~PreferenceController() override;

    // The one window of the application, made on first use from the bundle's
    // "preferences.plist" over the standard defaults.
    static PreferenceController &sharedInstance();
    static void showShared();

    // The pane controller classes by name.
    static QHash<QString, PaneFactory> &paneClasses();

    // Shows the window on the remembered pane (the first when that one is not offered).
    void showPreferenceWindow();
    // False when the pane does not exist.
    bool loadPrefsViewNamed(const QString &identifier, bool display);

    // Toolbar identifiers in display order ("tb_flexspace" for a flexible space).
    const QStringList &viewsOrder() const { return m_viewsOrder; }
    VXPrefsViewController *paneController(const QString &identifier) const
    {
        return m_prefControllers.value(identifier);
    }
    VXPrefsViewController *currentController() const { return m_lastController; }
    QAction *toolbarItem(const QString &identifier) const
    {
        return m_prefsToolbarItems.value(identifier);
    }

    // A font chosen in the font panel reaches the current pane when it takes fonts.
    bool changeFont(const QFont &font);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void createPrefsToolbar();
    void switchOutCurrent();

    vx::UserDefaults &m_defaults;
    QVariantMap m_viewsInfo;
    QStringList m_viewsOrder;
    QToolBar *m_prefsToolbar = nullptr;
    QHash<QString, QAction *> m_prefsToolbarItems;
    QHash<QString, VXPrefsViewController *> m_prefControllers;
    QPointer<VXPrefsViewController> m_lastController;
    // Whether the shown pane was told switchInView() since it was last left.
    bool m_switchedIn = false;
};
