#pragma once

#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTabBar;
class ShortcutEdit;
class VXAgent;
class VXMenuAppDelegate;

namespace vx
{
class UserDefaults;
}

// A pane of the preferences window; told when it is shown and left.
class VXPrefsViewController : public QWidget
{
    Q_OBJECT
public:
    explicit VXPrefsViewController(VXMenuAppDelegate &delegate, QWidget *parent = nullptr);
    virtual void switchInView() { }
    virtual void switchOutView() { }
    // "None", the built-in group names, then the user's.
    QStringList groupNames() const;

protected:
    VXMenuAppDelegate &m_delegate;
};

// Start at login and the status icon.
class VXPrefsGeneralController : public VXPrefsViewController
{
    Q_OBJECT
public:
    explicit VXPrefsGeneralController(VXMenuAppDelegate &delegate, QWidget *parent = nullptr);

    // The icon may have been changed in the link pane meanwhile.
    void switchInView() override;

    // The login check box changed "launchAtLogin": apply it.
    void toggleVermiloxMenu();
    void quitVermiloxMenu();
    void changeIcon();
    static QIcon imageForTag(int tag);
    // Fills an icon pop-up with the four status icons and selects the one in use.
    void fillIconPopup(QComboBox *popup) const;
    // An XDG autostart entry that runs this program.
    bool makeStartupAtLoginEnabled(bool enabled);
    bool isStartupAtLoginEnabled() const;
    static QString autostartIdentifier();

protected:
    QCheckBox *m_loginButton = nullptr;
    // The status icon, as the General pane offers it ("generalIconPopup").
    QComboBox *m_generalIconPopup = nullptr;
};

// The link to the main application, the status icon, the palette's hot key and the table of
// hot keys.
class VXPrefsVXLinkController : public VXPrefsGeneralController
{
    Q_OBJECT
public:
    explicit VXPrefsVXLinkController(VXMenuAppDelegate &delegate, QWidget *parent = nullptr);

    void switchInView() override;

    void toggleLinkToVermilox();
    void addHotKeyDefinition();
    void removeHotKeyDefinition();
    // From the add-hot-key view: the entry it defines is added.
    void assignAction(const QVariantMap &entry);
    void cancelAction();
    void vermiloxInfo();
    void readHotKeysCollection();
    void writeHotKeysCollection();
    void adjustHeightForLinkedState();
    void setupIconMenu();
    QList<QVariantMap> hotKeysList() const { return m_hotKeysList; }
    QWidget *addHotKeyPopover() const { return m_addHotKeyPopover; }
    // Where a desktop without key grabs is told how to bind the commands.
    static QString desktopShortcutNote();

private:
    void reloadTable();
    void updateRemoveButton();
    void loadPaletteHotKey();

    QList<QVariantMap> m_hotKeysList;
    QTableWidget *m_hotKeyTable = nullptr;
    QPushButton *m_removeButton = nullptr;
    QPushButton *m_addHotKeyButton = nullptr;
    ShortcutEdit *m_paletteRecorder = nullptr;
    QComboBox *m_displayPopup = nullptr;
    QComboBox *m_iconPopup = nullptr;
    QCheckBox *m_linkButton = nullptr;
    QLabel *m_notFoundText = nullptr;
    QWidget *m_linkedArea = nullptr;
    QPointer<QWidget> m_addHotKeyPopover;
    bool m_loadingPaletteKey = false;
};

class VXPrefsAboutController : public VXPrefsViewController
{
    Q_OBJECT
public:
    explicit VXPrefsAboutController(VXMenuAppDelegate &delegate, QWidget *parent = nullptr);
    void learnAboutVermilox();
    void showOnlineHelp();
};

// Defines one hot key: show a group, or apply a cleaner, on a key combination.
class VXPrefsAddHotKeyViewController : public QWidget
{
    Q_OBJECT
public:
    explicit VXPrefsAddHotKeyViewController(VXAgent &agent, QWidget *parent = nullptr);

    int actionType() const { return m_actionType; }
    void setActionType(int type);
    // {"action_type", "action_data", "code", "flags"}.
    QVariantMap entryForHotKeyDefinition() const;
    void updateGroupList();
    void updateApplyCleanerList();

    std::function<void()> assignAction;
    std::function<void()> cancelAction;

private:
    VXAgent &m_agent;
    int m_actionType = 2;
    ShortcutEdit *m_hotKey = nullptr;
    QComboBox *m_groupPopup = nullptr;
    QComboBox *m_applyPopup = nullptr;
    QPushButton *m_assignButton = nullptr;
    QButtonGroup *m_typeButtons = nullptr;
};

// The preferences window: its panes, their order, titles and images come from the resource
// "VermiloxMenu/preferences.plist" ({"items": {identifier: {"classname", "imagename",
// "title"}}, "order_direct": [identifier]}); without it General, the link pane and About. The
// window is titled after the pane shown, and the pane shown last is shown again.
class VXMenuPreferences : public QWidget
{
    Q_OBJECT
public:
    inline static const QString LastViewKey = QStringLiteral("AppLastPreferenceView");

    explicit VXMenuPreferences(VXMenuAppDelegate &delegate, QWidget *parent = nullptr);
    // The window over a description of its panes (as the resource holds it).
    VXMenuPreferences(
        VXMenuAppDelegate &delegate, const QVariantMap &description, QWidget *parent = nullptr);
    // The resource's description; empty when it cannot be read.
    static QVariantMap bundledDescription();

    void showPane(int index);
    // Pane identifiers in the order shown.
    QStringList viewsOrder() const { return m_viewsOrder; }
    VXPrefsGeneralController *generalPane() const { return m_general; }
    VXPrefsVXLinkController *linkPane() const { return m_link; }
    VXPrefsAboutController *aboutPane() const { return m_about; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    VXPrefsViewController *makePane(const QString &className);

    VXMenuAppDelegate &m_delegate;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_stack = nullptr;
    QStringList m_viewsOrder;
    QStringList m_titles;
    VXPrefsGeneralController *m_general = nullptr;
    VXPrefsVXLinkController *m_link = nullptr;
    VXPrefsAboutController *m_about = nullptr;
    int m_current = -1;
};
