/*
 * Runs the preferences window, whose panes and toolbar are built from a description read from
 * preferences.plist. The constructor makes the toolbar and the hidden panes up front;
 * loadPrefsViewNamed() then puts one pane at a time into the layout. m_lastController is the pane
 * on display, and m_switchedIn tells whether it has been switched in since it was last shown or
 * the window closed. Choosing another pane, closing the window or leaving it switches the current
 * pane out and synchronizes the defaults.
 */
#include "src/app/preferencecontroller.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "src/app/appcontroller.h"
#include "src/app/prefgreppattern.h"
#include "src/app/prefspanes.h"
#include "src/app/prefsservices.h"
#include "widgets/windowplacement.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QIcon>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{

const QString PreferencesTable = QStringLiteral("preferences");
const QSize ToolbarIconSize(32, 32);

QString localizedPaneName(const QString &identifier)
{
    return vx::localized(identifier, PreferencesTable);
}

// Every pane's image at the toolbar's size, whatever sizes the theme has of it: a mix of
// small and large pictures looks broken.
QIcon atToolbarSize(const QIcon &icon)
{
    // The pixmap can come back smaller than asked for. It is then enlarged in device pixels with
    // its proportions kept: at ratio 1, a 24x16 picture becomes 32x21; at ratio 2, the box to fill
    // is 64x64. A null picture has nothing to scale, so the icon goes back as it came.
    QPixmap picture = icon.pixmap(ToolbarIconSize);
    if (picture.isNull())
        return icon;
    if (picture.deviceIndependentSize().toSize() != ToolbarIconSize)
        picture = picture.scaled(ToolbarIconSize * picture.devicePixelRatio(), Qt::KeepAspectRatio,
            Qt::SmoothTransformation);
    return QIcon(picture);
}

QIcon toolbarImage(const QString &name, const QWidget *window)
{
    // A PNG in the bundle wins over the icon theme, and the theme over the built-in icons. A name
    // missing from the table below ends at the detailed-view icon.
    const QString path = vx::Bundle::main().pathForResource(name, QStringLiteral("png"));
    if (!path.isEmpty())
        return atToolbarSize(QIcon(path));
    // Where the icon theme lacks the image, a built-in icon that still tells the panes apart.
    static const QHash<QString, QStyle::StandardPixmap> fallbacks {
        { QStringLiteral("preferences-system"), QStyle::SP_ComputerIcon },
        { QStringLiteral("edit-paste"), QStyle::SP_FileDialogContentsView },
        { QStringLiteral("preferences-desktop-theme"), QStyle::SP_DesktopIcon },
        { QStringLiteral("preferences-desktop-keyboard-shortcuts"), QStyle::SP_CommandLink },
        { QStringLiteral("edit-find"), QStyle::SP_FileDialogDetailedView },
        { QStringLiteral("document-new"), QStyle::SP_FileIcon },
        { QStringLiteral("drive-harddisk"), QStyle::SP_DriveHDIcon },
    };
    return atToolbarSize(QIcon::fromTheme(name,
        window->style()->standardIcon(fallbacks.value(name, QStyle::SP_FileDialogDetailedView))));
}

} // namespace

// Maps the "classname" strings of the description to factories. The keys are the description's
// spelling and need not equal the C++ class, as "VXPrefsNewDocsController" shows, so renaming a
// class must leave its key alone. The table is returned by reference; an entry added later counts
// only for controllers constructed afterwards.
QHash<QString, PreferenceController::PaneFactory> &PreferenceController::paneClasses()
{
    static QHash<QString, PaneFactory> classes {
        { QStringLiteral("VXPrefsGeneralController"),
            [](vx::UserDefaults &d) { return new VXPrefsGeneralController(d); } },
        { QStringLiteral("VXPrefsClipWorkspaceController"),
            [](vx::UserDefaults &d) { return new VXPrefsClipWorkspaceController(d); } },
        { QStringLiteral("VXPrefsAppearanceController"),
            [](vx::UserDefaults &d) { return new VXPrefsAppearanceController(d); } },
        { QStringLiteral("VXPrefsNewDocsController"),
            [](vx::UserDefaults &d) { return new VXPrefsNewDocumentsController(d); } },
        { QStringLiteral("VXPrefsDatafileController"),
            [](vx::UserDefaults &d) { return new VXPrefsDatafileController(d); } },
        { QStringLiteral("VXPrefGrepPatternController"),
            [](vx::UserDefaults &d) { return new VXPrefGrepPatternController(d); } },
        { QStringLiteral("VXPrefsServicesController"),
            [](vx::UserDefaults &d) { return new VXPrefsServicesController(d); } },
    };
    return classes;
}

PreferenceController::PreferenceController(
    const QVariantMap &description, vx::UserDefaults &defaults, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("PreferenceWindow"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Ties the window to the layout's size hint, so that it resizes by itself when
    // loadPrefsViewNamed() exchanges the pane.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_viewsInfo = description.value(QStringLiteral("items")).toMap();
    QStringList order = description.value(QStringLiteral("order")).toStringList();
    // Filtering touches the toolbar order only. m_viewsInfo stays whole, so a pane left out here
    // is still created below and can be loaded by its identifier.
    if (!defaults.boolForKey(ShowDataFilePrefKey))
        order.removeAll(DataFilePane);
    for (const QString &identifier : std::as_const(order))
        if (!identifier.endsWith(QLatin1String("_mas")))
            m_viewsOrder.append(identifier);

    // Needs m_viewsInfo and m_viewsOrder filled, as it reads both.
    createPrefsToolbar();
    layout->addWidget(m_prefsToolbar);
    WindowPlacement::keep(this, QStringLiteral("PreferenceWindow"));
    // Escape that no control of a pane took (an open pop-up, a cell being edited) closes the
    // window, as it closes a dialog; so does Ctrl+W.
    AppController::installWindowKeys(this);

    for (auto it = m_viewsInfo.cbegin(); it != m_viewsInfo.cend(); ++it) {
        const QString className = it.value().toMap().value(QStringLiteral("classname")).toString();
        const PaneFactory factory = paneClasses().value(className);
        // value() gives an empty function for an unknown class name. That entry is logged and
        // skipped, and the remaining panes still load.
        if (!factory) {
            vx::log("Warning: cannot find %@ class", className);
            continue;
        }
        if (VXPrefsViewController *pane = factory(defaults)) {
            pane->setParent(this);
            // Without an explicit hide(), showing the window would show all of its child panes at
            // once.
            pane->hide();
            m_prefControllers.insert(it.key(), pane);
        }
    }
}

PreferenceController::~PreferenceController() = default;

PreferenceController &PreferenceController::sharedInstance()
{
    // Built on the first call, which must come after the QApplication exists because this is a
    // widget. An unreadable file gives an empty map, and the window is then made without panes.
    static PreferenceController *shared = [] {
        const QString path = vx::Bundle::main().pathForResource(
            QStringLiteral("preferences"), QStringLiteral("plist"));
        const QVariantMap description = vx::PropertyList::readFile(path).toMap();
        if (description.isEmpty())
            vx::log("The preferences window has no panes: \"preferences.plist\" cannot be read.");
        return new PreferenceController(description, vx::UserDefaults::standard());
    }();
    return *shared;
}

void PreferenceController::showShared()
{
    sharedInstance().showPreferenceWindow();
}

void PreferenceController::createPrefsToolbar()
{
    m_prefsToolbar = new QToolBar(this);
    m_prefsToolbar->setObjectName(
        vx::Bundle::main().identifier() + QStringLiteral("_Preferences_Toolbar_Identifier"));
    m_prefsToolbar->setMovable(false);
    m_prefsToolbar->setFloatable(false);
    m_prefsToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_prefsToolbar->setIconSize(ToolbarIconSize);
    // The exclusive group unchecks the previous button whenever another is checked, by click or
    // from loadPrefsViewNamed().
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    for (const QString &identifier : std::as_const(m_viewsOrder)) {
        if (identifier == FlexibleSpace) {
            auto *space = new QWidget;
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            m_prefsToolbar->addWidget(space);
            continue;
        }
        // The order may name a pane the description has no entry for; it gets no button.
        if (!m_viewsInfo.contains(identifier))
            continue;
        const QVariantMap info = m_viewsInfo.value(identifier).toMap();
        QString imageName = info.value(QStringLiteral("imagename")).toString();
        // An entry without an image name uses its identifier as the name to look up.
        if (imageName.isEmpty())
            imageName = identifier;
        QAction *item = m_prefsToolbar->addAction(
            toolbarImage(imageName, this), localizedPaneName(identifier));
        item->setObjectName(identifier);
        item->setCheckable(true);
        item->setActionGroup(group);
        // Bound to triggered, which setChecked() does not emit, so checking the button inside
        // loadPrefsViewNamed() does not call that method again.
        connect(item, &QAction::triggered, this,
            [this, identifier] { loadPrefsViewNamed(identifier, true); });
        m_prefsToolbarItems.insert(identifier, item);
        // A toolbar's buttons take no focus of their own; the pane bar is how the panes are
        // reached, so Tab stops on each of its buttons and Space chooses one.
        if (QWidget *button = m_prefsToolbar->widgetForAction(item)) {
            button->setFocusPolicy(Qt::StrongFocus);
            button->setAccessibleName(item->text());
        }
    }
}

void PreferenceController::showPreferenceWindow()
{
    QString identifier = m_defaults.stringForKey(LastViewKey);
    // The saved pane can be gone from the order, for instance the data file pane after its setting
    // was turned off. The first entry then takes over; with an empty order value(0) is an empty
    // string, loading fails with a log line and the window still opens.
    if (!m_viewsOrder.contains(identifier)) {
        vx::log("Cannot find: %@ View", identifier);
        identifier = m_viewsOrder.value(0);
    }
    // Loaded before show(), so the window first appears with its pane and at that pane's size.
    loadPrefsViewNamed(identifier, false);
    show();
    raise();
    activateWindow();
}

// Going from pane A to B stores A, hides it, takes it out of the layout, adds B and switches B in.
// Opening the window again on the same pane skips the exchange, but closeEvent() has cleared
// m_switchedIn, so switchInView() runs once more. An unknown identifier returns false and leaves
// the pane, the title and the saved identifier as they were.
bool PreferenceController::loadPrefsViewNamed(const QString &identifier, bool display)
{
    VXPrefsViewController *pane = m_prefControllers.value(identifier);
    if (!pane) {
        vx::log("Could not access pane: %@", identifier);
        return false;
    }
    Q_UNUSED(display) // the window grows and shrinks from its top edge either way
    if (pane != m_lastController) {
        if (m_switchedIn)
            switchOutCurrent();
        if (m_lastController) {
            // removeWidget() only ends the layout's control of the pane; it neither hides nor
            // deletes it.
            m_lastController->hide();
            layout()->removeWidget(m_lastController);
        }
        layout()->addWidget(pane);
        pane->show();
        m_lastController = pane;
        m_switchedIn = false;
    }
    if (!m_switchedIn) {
        pane->switchInView();
        m_switchedIn = true;
    }
    setWindowTitle(localizedPaneName(identifier)
        + vx::localized(QStringLiteral("PrefSuffix"), PreferencesTable));
    m_defaults.setObject(identifier, LastViewKey);
    if (QAction *item = m_prefsToolbarItems.value(identifier))
        item->setChecked(true);
    return true;
}

// Leaves m_switchedIn as it is, because the callers differ: a pane change and a close clear it,
// leaving the window does not. One switchInView() can therefore be followed by several
// switchOutView() calls, and a pane has to cope with that.
void PreferenceController::switchOutCurrent()
{
    if (!m_lastController)
        return;
    m_lastController->switchOutView();
    // Kept in the defaults file at once: a crash or another process reading the settings
    // meanwhile must see what the pane holds.
    m_defaults.synchronize();
}

bool PreferenceController::changeFont(const QFont &font)
{
    // False before a first pane has been loaded; otherwise the pane's own answer.
    return m_lastController && m_lastController->changeFont(font);
}

void PreferenceController::closeEvent(QCloseEvent *event)
{
    // Stored and cleared before the base class handles the event, so a loss of activation that
    // comes with closing does not make changeEvent() store the pane a second time.
    if (m_switchedIn)
        switchOutCurrent();
    // Showing the window again reads the pane afresh.
    m_switchedIn = false;
    QWidget::closeEvent(event);
}

void PreferenceController::changeEvent(QEvent *event)
{
    // Leaving the window stores the pane's edits, every time; the pane stays shown with what
    // it holds, so edits made after coming back are stored by the next close or leave.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()
        && m_switchedIn)
        switchOutCurrent();
    QWidget::changeEvent(event);
}
