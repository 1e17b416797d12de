#pragma once

#include "model/legacy/vxcleanerimporter.h"
#include "model/vxcleaner.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>

#include "widgets/panecontroller.h"
class QAction;
class QActionGroup;
class QMainWindow;
class QMenuBar;
class QStackedWidget;
class QToolBar;
class VXDatabase;

// The window in which the user edits custom cleaners, groups and the ZaRuvad collection. A
// toolbar switches between panes; each pane is a PaneController whose class is named in the
// resource "CustomizeEditor.plist" ({"items" = {identifier = {"class", "nibname", "image",
// "label"}}, "order" = [identifiers]}). Pane classes are registered by name before the window
// first loads; a class nobody registered is a pane that does not exist.
//
// The window drives the user data store: it starts the store when it loads, writes it each
// time the window stops being active (after the shown pane has committed its edits), and shuts
// it down when the application quits.
class EditorWindow : public QObject
{
    Q_OBJECT
public:
    // Makes a pane controller; the interface name ("nibname", possibly empty) is the pane's
    // autosave name. Null when the controller cannot be made.
    using PaneFactory = std::function<PaneController *(const QString &nibName)>;

    static inline const QString CleanersPane = QStringLiteral("cleaners.editor");
    static inline const QString GroupsPane = QStringLiteral("groups.editor");
    static inline const QString ZaRuvadPane = QStringLiteral("zaruvad.editor");
    static inline const QString FrameAutosaveName = QStringLiteral("CustomCleanersEditorPanel");

    // Gives a newly made editor window the application's menus (File, Window, Help...) before
    // its panes add their own; without one the window has only the panes' menus.
    static void setMenuBarInstaller(std::function<void(QMenuBar *)> installer);

    static void registerPaneClass(const QString &className, PaneFactory factory);
    static void registerPaneClass(
        const QString &className, std::function<PaneController *()> factory);
    static void unregisterPaneClass(const QString &className);
    static bool isPaneClassRegistered(const QString &className);

    // The single instance over the bundle's "CustomizeEditor.plist" and the shared data store.
    static EditorWindow &sharedEditor();
    // Whether sharedEditor() was made (at quit nothing needs making just to shut down).
    static bool hasSharedEditor();

    // Reads the pane descriptions from the property list at the path (the bundle's
    // "CustomizeEditor.plist" when empty). The window is made on first use.
    explicit EditorWindow(const QString &descriptionPath = {}, VXDatabase *database = nullptr,
        QObject *parent = nullptr);
    ~EditorWindow() override;

    // The window, loaded on first use (which starts the data store and makes every pane).
    QMainWindow *window();
    bool isWindowLoaded() const { return m_window != nullptr; }

    const QVariantMap &viewsInfo() const { return m_viewsInfo; }
    const QStringList &viewsOrder() const { return m_viewsOrder; }
    PaneController *paneController(const QString &identifier) const;
    PaneController *lastController() const { return m_lastController; }
    QString currentPaneIdentifier() const;
    QAction *toolbarItem(const QString &identifier) const
    {
        return m_toolbarItems.value(identifier);
    }
    QToolBar *toolbar() const { return m_toolbar; }
    bool loadingView() const { return m_loadingView; }

    // Show the pane, then bring the window forward.
    void showEditor();
    void showCCEditor();
    void showGroupEditor();
    void showZaRuvadEditor();
    // Imports the cleaner of a property-list file (any stored version) into the custom-cleaner
    // store, makes it the cleaner to show, and shows the editor, whether or not the file could be
    // read. A cleaner the store has with other contents (edited since) is replaced, kept beside
    // the opened one or left as it is, as the person answers.
    void openVermiloxCleaner(const QString &path);

    void selectTab(const QString &identifier);
    // True when the pane was shown; false (logged) when it has no view.
    bool loadViewNamed(const QString &identifier, bool display);

    // The shown pane commits its edits and the data store is written; the window stays open.
    void close();
    void windowDidResignKey() { close(); }
    void windowDidResize();
    // At quit: the data store is shut down (and writes itself).
    void appTerminating();

    // PDF data of the step list of the cleaner's main sub-routine, drawn by a step editor made
    // for it and attached to this window.
    QByteArray quicklookPreviewData(const VXCleanerPtr &cleaner);

    // The smallest content size any pane switch keeps.
    static QSize minimumContentSize() { return QSize(400, 300); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowDidLoad();
    void setupToolbar();
    void bringForward();

    QString m_descriptionPath;
    VXDatabase *m_database = nullptr;
    QVariantMap m_viewsInfo;
    QStringList m_viewsOrder;
    std::map<QString, std::unique_ptr<PaneController>> m_viewControllers;
    bool m_loadingView = false;
    QPointer<PaneController> m_lastController;
    QHash<QString, QAction *> m_toolbarItems;
    QActionGroup *m_toolbarGroup = nullptr;
    QToolBar *m_toolbar = nullptr;
    QStackedWidget *m_content = nullptr;
    QMainWindow *m_window = nullptr;
};
