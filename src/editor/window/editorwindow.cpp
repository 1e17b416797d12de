#include "src/editor/window/editorwindow.h"

#include "model/legacy/vxcleanerimporter.h"
#include "model/vxdatabase.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/gui/alerts.h"
#include "src/editor/cleanerlist/openedcleanerquestion.h"
#include "src/editor/subroutineeditor.h"
#include "widgets/panecontroller.h"
#include "widgets/windowplacement.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>

#include <mutex>

namespace
{

QHash<QString, EditorWindow::PaneFactory> &paneClasses()
{
    static QHash<QString, EditorWindow::PaneFactory> classes;
    return classes;
}

EditorWindow *theSharedEditor = nullptr;

} // namespace

void EditorWindow::registerPaneClass(const QString &className, PaneFactory factory)
{
    paneClasses().insert(className, std::move(factory));
}

void EditorWindow::registerPaneClass(
    const QString &className, std::function<PaneController *()> factory)
{
    registerPaneClass(className, [factory = std::move(factory)](const QString &nibName) {
        PaneController *controller = factory();
        if (controller && !nibName.isEmpty())
            controller->setAutoSaveName(nibName);
        return controller;
    });
}

void EditorWindow::unregisterPaneClass(const QString &className)
{
    paneClasses().remove(className);
}

bool EditorWindow::isPaneClassRegistered(const QString &className)
{
    return paneClasses().contains(className);
}

EditorWindow &EditorWindow::sharedEditor()
{
    static std::once_flag once;
    // Kept until the process ends: at quit the application shuts the store down through
    // appTerminating(), and no window is taken apart while the application object goes.
    std::call_once(once, [] { theSharedEditor = new EditorWindow; });
    return *theSharedEditor;
}

bool EditorWindow::hasSharedEditor()
{
    return theSharedEditor != nullptr;
}

EditorWindow::EditorWindow(const QString &descriptionPath, VXDatabase *database, QObject *parent)
    : QObject(parent)
    , m_descriptionPath(descriptionPath)
    , m_database(database)
{
    if (m_descriptionPath.isEmpty())
        m_descriptionPath = vx::Bundle::main().pathForResource(
            QStringLiteral("CustomizeEditor"), QStringLiteral("plist"));
    // A missing or unreadable description leaves no panes; every switch then says so.
    const QVariantMap description = m_descriptionPath.isEmpty()
        ? QVariantMap()
        : vx::PropertyList::readFile(m_descriptionPath).toMap();
    m_viewsInfo = description.value(QStringLiteral("items")).toMap();
    m_viewsOrder = description.value(QStringLiteral("order")).toStringList();
}

EditorWindow::~EditorWindow()
{
    if (theSharedEditor == this)
        theSharedEditor = nullptr;
    // The panes' views live in the window; the controllers go first so none outlives its view
    // by a dangling pointer, then the window with the views.
    m_lastController = nullptr;
    m_viewControllers.clear();
    delete m_window;
}

namespace
{

std::function<void(QMenuBar *)> &menuBarInstaller()
{
    static std::function<void(QMenuBar *)> installer;
    return installer;
}

} // namespace

void EditorWindow::setMenuBarInstaller(std::function<void(QMenuBar *)> installer)
{
    menuBarInstaller() = std::move(installer);
}

QMainWindow *EditorWindow::window()
{
    if (!m_window) {
        m_window = new QMainWindow;
        m_window->setObjectName(QStringLiteral("CustomizeEditorPanel"));
        m_window->setWindowTitle(tr("Cleaner Editor"));
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->installEventFilter(this);
        if (menuBarInstaller())
            menuBarInstaller()(m_window->menuBar());
        windowDidLoad();
    }
    return m_window;
}

void EditorWindow::windowDidLoad()
{
    if (!m_database)
        m_database = &VXDatabase::sharedDB();
    m_database->startup();

    m_content = new QStackedWidget;
    m_content->setObjectName(QStringLiteral("contentView"));
    m_window->setCentralWidget(m_content);
    m_window->setMinimumSize(minimumContentSize());
    setupToolbar();
    // The frame it was left with, or a free place, wholly on the screen.
    m_window->resize(QSize(1000, 640));
    WindowPlacement::keep(m_window, FrameAutosaveName);

    for (auto it = m_viewsInfo.cbegin(); it != m_viewsInfo.cend(); ++it) {
        const QVariantMap item = it.value().toMap();
        const QString className = item.value(QStringLiteral("class")).toString();
        const auto factory = paneClasses().constFind(className);
        if (factory == paneClasses().cend())
            continue;
        PaneController *controller = (*factory)(item.value(QStringLiteral("nibname")).toString());
        if (controller) {
            controller->setParent(nullptr);
            m_viewControllers[it.key()].reset(controller);
        }
    }
    m_lastController = nullptr;
    selectTab(CleanersPane);
}

void EditorWindow::setupToolbar()
{
    m_toolbar = new QToolBar(m_window);
    m_toolbar->setObjectName(
        vx::Bundle::main().identifier() + QStringLiteral("_Customize_Toolbar_Identifier"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->toggleViewAction()->setEnabled(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbarGroup = new QActionGroup(m_toolbar);
    m_toolbarGroup->setExclusive(true);
    for (const QString &identifier : std::as_const(m_viewsOrder)) {
        const QVariantMap item = m_viewsInfo.value(identifier).toMap();
        auto *action = new QAction(item.value(QStringLiteral("label")).toString(), m_toolbar);
        action->setObjectName(identifier);
        action->setCheckable(true);
        // Ctrl+1, Ctrl+2, ... switch panes from the keyboard.
        if (m_toolbarItems.size() < 9)
            action->setShortcut(
                QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + m_toolbarItems.size())));
        const QString image
            = vx::Bundle::main().pathForResource(item.value(QStringLiteral("image")).toString(),
                QStringLiteral("png"), QStringLiteral("toolbar"));
        if (!image.isEmpty())
            action->setIcon(QIcon(image));
        m_toolbarGroup->addAction(action);
        m_toolbar->addAction(action);
        connect(action, &QAction::triggered, this,
            [this, identifier] { loadViewNamed(identifier, true); });
        m_toolbarItems.insert(identifier, action);
    }
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);
}

PaneController *EditorWindow::paneController(const QString &identifier) const
{
    const auto it = m_viewControllers.find(identifier);
    return it == m_viewControllers.end() ? nullptr : it->second.get();
}

QString EditorWindow::currentPaneIdentifier() const
{
    for (const auto &[identifier, controller] : m_viewControllers)
        if (controller.get() == m_lastController)
            return identifier;
    return {};
}

void EditorWindow::showEditor()
{
    showCCEditor();
}

void EditorWindow::showCCEditor()
{
    window();
    selectTab(CleanersPane);
    bringForward();
}

void EditorWindow::showGroupEditor()
{
    window();
    selectTab(GroupsPane);
    bringForward();
}

void EditorWindow::showZaRuvadEditor()
{
    window();
    selectTab(ZaRuvadPane);
    bringForward();
}

void EditorWindow::bringForward()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void EditorWindow::openVermiloxCleaner(const QString &path)
{
    // The window first: loading it starts the data store, which the import adds to.
    window();
    // Any importable version; what cannot be read is logged and imports nothing. A cleaner the
    // store has, changed since, is never replaced without asking.
    // The question is about what the window shows: it is asked over the window.
    const VXImportResult result = VXCleanerImporter::importManager().importFromPath(
        path, openedCleanerQuestion(path, m_window, [this] { bringForward(); }));
    // The cleaner list shows the remembered cleaner (when the pane comes in, and at once when
    // it is in): the one opened, or the person's own when they kept it.
    const QString shown
        = result.cleaners.isEmpty() ? result.keptAsItWas : result.cleaners.constLast();
    if (!shown.isEmpty())
        vx::UserDefaults::standard().setObject(shown, QStringLiteral("CCEditorCurrentUUID"));
    showEditor();
    // The person opened the file: what could not be taken from it is said, not only logged.
    // The alert waits its turn, so that whoever handed the file over has its answer first.
    if ((!result.addedAnything() && result.keptAsItWas.isEmpty())
        || !result.unknownClasses.isEmpty()) {
        vx::Alert alert;
        alert.messageText = result.addedAnything()
            ? vx::localized(QStringLiteral("Part of \u201c%1\u201d could not be imported."))
                  .arg(QFileInfo(path).fileName())
            : vx::localized(QStringLiteral("\u201c%1\u201d could not be imported."))
                  .arg(QFileInfo(path).fileName());
        alert.informativeText = result.summary();
        alert.window = m_window;
        QTimer::singleShot(0, m_window, [alert] { vx::Alerts::shared().run(alert); });
    }
}

void EditorWindow::selectTab(const QString &identifier)
{
    loadViewNamed(identifier, true);
}

bool EditorWindow::loadViewNamed(const QString &identifier, bool display)
{
    window();
    m_loadingView = true;
    PaneController *controller = paneController(identifier);
    QWidget *view = controller ? controller->view() : nullptr;
    if (!view) {
        vx::log("Could not access pane: %@", identifier);
        m_loadingView = false;
        // The toolbar keeps showing the pane that is still there.
        if (QAction *shown = m_toolbarItems.value(currentPaneIdentifier()))
            shown->setChecked(true);
        else if (QAction *clicked = m_toolbarItems.value(identifier))
            clicked->setChecked(false);
        return false;
    }
    if (m_lastController && m_lastController != controller)
        m_lastController->switchOutView();
    m_lastController = controller;

    // The window keeps the frame it has (restored from its autosave name); a pane's stored
    // size only sets how small the window may get while the pane is shown.
    const QSize stored = controller->loadFrameSize();
    Q_UNUSED(display);
    if (m_content->indexOf(view) < 0)
        m_content->addWidget(view);
    m_content->setCurrentWidget(view);
    controller->switchInView();
    if (stored.isValid() && !m_window->isVisible())
        m_window->resize(m_window->size().expandedTo(stored.expandedTo(minimumContentSize())));

    m_loadingView = false;
    if (QAction *item = m_toolbarItems.value(identifier))
        item->setChecked(true);
    return true;
}

void EditorWindow::close()
{
    if (m_lastController)
        m_lastController->switchOutView();
    if (m_database)
        m_database->writeDatabase();
}

void EditorWindow::windowDidResize()
{
    if (m_loadingView || !m_lastController)
        return;
    m_lastController->saveFrameSize();
}

void EditorWindow::appTerminating()
{
    if (m_database)
        m_database->shutdown();
}

QByteArray EditorWindow::quicklookPreviewData(const VXCleanerPtr &cleaner)
{
    if (!cleaner)
        return {};
    SubroutineEditor editor;
    editor.attachedToWindowNotification(window());
    editor.attachToCleaner(cleaner, cleaner->mainSubroutine());
    return editor.quicklookPreviewData();
}

bool EditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WindowDeactivate:
            windowDidResignKey();
            break;
        case QEvent::Resize:
            windowDidResize();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
