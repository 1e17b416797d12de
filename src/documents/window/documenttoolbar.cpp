/*
 * Turns item identifiers into toolbar actions and keeps the toolbars of one name alike.
 * Definitions are read once at construction; an identifier is then looked up there, or treated as
 * a cleaner token when it is not found. Configurations live in the user defaults under a key made
 * from the toolbar's name. A change is saved first, and then each open toolbar of that name is
 * emptied and filled again. The open toolbars are held by guarded pointers, since their windows
 * own and delete them.
 */
#include "src/documents/window/documenttoolbar.h"

#include "src/documents/window/toolbarcustomizationpalette.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "widgets/imageutilities.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QSizePolicy>
#include <QToolBar>
#include <QWidget>

#include <memory>

namespace
{

const QString DefaultItemsKey = QStringLiteral("DEFAULT-ITEMS");
const QString BaseItemsKey = QStringLiteral("BASE-ITEMS");
// The image of items that clean with a cleaner placed in the toolbar.
const QString CustomImageName = QStringLiteral("custom_32");
// Set on separators and spaces too, which are plain Qt actions and not DocumentToolbarItem, so
// that toolbarItems() can read back the full list in order.
const char *const ItemIdentifierProperty = "vxItemIdentifier";
// A saved configuration: {"TB Item Identifiers": [...], "TB Display Mode": n}. Earlier
// versions saved the bare list of identifiers, which is read still.
const QString ItemIdentifiersKey = QStringLiteral("TB Item Identifiers");
const QString DisplayModeKey = QStringLiteral("TB Display Mode");

// DefaultDisplayMode and IconAndLabel both end in the default branch and look the same: text under
// the icon.
Qt::ToolButtonStyle buttonStyle(DocumentToolbar::DisplayMode mode)
{
    switch (mode) {
    case DocumentToolbar::IconOnly:
        return Qt::ToolButtonIconOnly;
    case DocumentToolbar::LabelOnly:
        return Qt::ToolButtonTextOnly;
    default:
        return Qt::ToolButtonTextUnderIcon;
    }
}

QStringList stringList(const QVariant &value)
{
    QStringList list;
    for (const QVariant &item : value.toList())
        list.append(item.toString());
    return list;
}

} // namespace

// The object name doubles as the identifier, so renaming an item would detach it from its
// definition.
DocumentToolbarItem::DocumentToolbarItem(const QString &identifier, QObject *parent)
    : QAction(parent)
{
    setObjectName(identifier);
}

DocumentToolbar &DocumentToolbar::shared()
{
    // Allocated and never deleted, so the destructor does not run during static destruction at
    // exit, when the notification centre might already be gone.
    static DocumentToolbar *manager = new DocumentToolbar(
        vx::Bundle::main().pathForResource(QStringLiteral("toolbar"), QStringLiteral("plist")));
    return *manager;
}

DocumentToolbar::DocumentToolbar(const QString &definitionsPath, QObject *parent)
    : QObject(parent)
    , m_imageFolder(QFileInfo(definitionsPath).absolutePath() + QStringLiteral("/toolbar"))
{
    vx::Error error;
    const QVariant definitions = definitionsPath.isEmpty()
        ? QVariant()
        : vx::PropertyList::readFile(definitionsPath, &error);
    // An unreadable file leaves the map and both lists empty. The manager still works, but then
    // treats each identifier other than the spaces and the separator as a cleaner token.
    if (definitions.typeId() != QMetaType::QVariantMap)
        vx::log("The toolbar definitions %@ cannot be read: %@", definitionsPath, error);
    m_itemDefinitions = definitions.toMap();
    m_defaultItems = stringList(m_itemDefinitions.value(DefaultItemsKey));
    m_baseItems = stringList(m_itemDefinitions.value(BaseItemsKey));
    m_allowedItems = m_baseItems;
    // The callback captures this object, so the destructor has to remove the observer.
    m_schemeObserver = vx::NotificationCenter::local().addObserver(ColorSchemeChangedNotification,
        nullptr, [this](const vx::Notification &) { toolbarColorSchemeChanged(); });
}

DocumentToolbar::~DocumentToolbar()
{
    vx::NotificationCenter::local().removeObserver(m_schemeObserver);
}

QString DocumentToolbar::configurationKey(const QString &toolbarName)
{
    return QStringLiteral("NSToolbar Configuration %1").arg(toolbarName);
}

// Returns a null image when the file cannot be loaded. The grayscale default is read on each call,
// so loading again is enough to pick up a change.
QImage DocumentToolbar::loadImage(const QString &imageName) const
{
    QImage image(m_imageFolder + u'/' + imageName + QStringLiteral(".png"));
    if (image.isNull())
        return image;
    if (vx::UserDefaults::standard().boolForKey(GrayscaleToolbarKey))
        return RQImage::monochromeImage(image);
    return image;
}

// Without an "imageName" the label names the file: an item labelled "Print" gets "Print.png" from
// the image folder.
QIcon DocumentToolbar::iconFor(const QVariantMap &definition, const QString &label) const
{
    const QString imageName = definition.value(QStringLiteral("imageName")).toString();
    return QIcon(QPixmap::fromImage(loadImage(imageName.isEmpty() ? label : imageName)));
}

// The parent owns the new item; with a null parent the caller must delete it. An identifier "Trim"
// without a definition yields the text "Trim", the command "clean" and the argument "Trim".
DocumentToolbarItem *DocumentToolbar::itemForItemIdentifier(
    const QString &identifier, QObject *parent)
{
    auto *item = new DocumentToolbarItem(identifier, parent);
    if (m_itemDefinitions.contains(identifier)) {
        const QVariantMap definition = m_itemDefinitions.value(identifier).toMap();
        const QString label = definition.value(QStringLiteral("label")).toString();
        const QString paletteLabel = definition.value(QStringLiteral("paletteLabel")).toString();
        item->setText(label);
        item->setPaletteLabel(paletteLabel.isEmpty() ? label : paletteLabel);
        item->setIcon(iconFor(definition, label));
        item->setCommand(definition.value(QStringLiteral("myAction")).toString());
        item->setMyArgument(definition.value(QStringLiteral("myArgument")).toString());
    } else {
        // A cleaner placed in the toolbar.
        item->setText(identifier);
        item->setPaletteLabel(identifier);
        item->setIcon(QIcon(QPixmap::fromImage(loadImage(CustomImageName))));
        item->setCommand(QStringLiteral("clean"));
        item->setMyArgument(identifier);
    }
    // In icon-only mode the tip is where the user can still read the label.
    item->setToolTip(item->text());
    return item;
}

void DocumentToolbar::addItem(QToolBar *toolbar, const QString &identifier)
{
    QAction *added = nullptr;
    if (identifier == SeparatorItem) {
        added = toolbar->addSeparator();
    } else if (identifier == SpaceItem || identifier == FlexibleSpaceItem) {
        // QToolBar has no spacer of its own, so an empty widget stands in: an expanding one pushes
        // the items after it to the far end, the other is a fixed 16 pixels wide.
        auto *space = new QWidget(toolbar);
        if (identifier == FlexibleSpaceItem)
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        else
            space->setFixedWidth(16);
        added = toolbar->addWidget(space);
    } else {
        DocumentToolbarItem *item = itemForItemIdentifier(identifier, toolbar);
        toolbar->addAction(item);
        added = item;
    }
    added->setProperty(ItemIdentifierProperty, identifier);
}

// The object name ties the toolbar to its configuration: applyConfiguration() finds the toolbars
// to refill by it, so it must stay as set here. The context menu's callback uses this manager,
// which therefore has to outlive the toolbar.
QToolBar *DocumentToolbar::setupToolbar(
    QMainWindow *window, ActionHandler handler, const QString &name, bool visible)
{
    auto *toolbar = new QToolBar(window);
    toolbar->setObjectName(name);
    toolbar->setIconSize(QSize(32, 32));
    toolbar->setMovable(false);
    // The toolbar is the connection's context, so the copied handler is released with it. Actions
    // of other types fail the cast and are not passed on.
    connect(toolbar, &QToolBar::actionTriggered, toolbar, [handler](QAction *action) {
        if (auto *item = qobject_cast<DocumentToolbarItem *>(action); item && handler)
            handler(item);
    });
    // The toolbar's own menu offers the customisation palette.
    toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        toolbar, &QWidget::customContextMenuRequested, toolbar, [this, toolbar](const QPoint &at) {
            auto *menu = new QMenu(toolbar);
            menu->setObjectName(QStringLiteral("toolbarContextMenu"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            ToolbarCustomizationPalette::addMenuItem(menu, *this, toolbar);
            menu->popup(toolbar->mapToGlobal(at));
        });
    fillToolbar(toolbar, configuration(name));
    window->addToolBar(toolbar);
    toolbar->setVisible(visible);
    m_toolbars.append(toolbar);
    return toolbar;
}

QStringList DocumentToolbar::toolbarItems(const QToolBar *toolbar) const
{
    QStringList identifiers;
    for (QAction *action : toolbar->actions())
        identifiers.append(action->property(ItemIdentifierProperty).toString());
    return identifiers;
}

// Starts from the saved configuration so that the display mode survives. Other open toolbars of
// the same name change as well.
void DocumentToolbar::setToolbarItems(QToolBar *toolbar, const QStringList &identifiers)
{
    Configuration changed = configuration(toolbar->objectName());
    changed.items = identifiers;
    applyConfiguration(toolbar->objectName(), changed);
}

DocumentToolbar::Configuration DocumentToolbar::configuration(const QString &toolbarName) const
{
    // Starts from the defaults and replaces only what the saved value holds in the expected form.
    // A map without a list keeps the default items yet may still set the mode, while a saved empty
    // list counts and gives an empty toolbar.
    Configuration result { m_defaultItems, DefaultDisplayMode };
    const QVariant saved = vx::UserDefaults::standard().objectForKey(configurationKey(toolbarName));
    if (!saved.isValid())
        return result;
    if (saved.typeId() == QMetaType::QVariantList) {
        result.items = stringList(saved);
    } else if (saved.typeId() == QMetaType::QVariantMap) {
        const QVariantMap stored = saved.toMap();
        if (stored.value(ItemIdentifiersKey).typeId() == QMetaType::QVariantList)
            result.items = stringList(stored.value(ItemIdentifiersKey));
        // A missing mode converts to 0, the default. A number outside 0 to 3, such as 7, is
        // ignored, so the cast below yields a declared enumerator.
        const qint64 mode = stored.value(DisplayModeKey).toLongLong();
        if (mode >= DefaultDisplayMode && mode <= LabelOnly)
            result.displayMode = DisplayMode(mode);
    } else {
        vx::log("The toolbar configuration of %@ cannot be read; the default items are shown",
            toolbarName);
    }
    return result;
}

void DocumentToolbar::applyConfiguration(
    const QString &toolbarName, const Configuration &configuration)
{
    // Built as a QVariantList because configuration() tests for exactly that type; a QStringList
    // would fail the test and the default items would show instead.
    QVariantList identifiers;
    for (const QString &identifier : configuration.items)
        identifiers.append(identifier);
    vx::UserDefaults::standard().setObject(
        QVariantMap { { ItemIdentifiersKey, identifiers },
            { DisplayModeKey, qint64(configuration.displayMode) } },
        configurationKey(toolbarName));
    // Destroyed toolbars leave null pointers in the list. They must go first, since the loop
    // dereferences its entries unchecked.
    m_toolbars.removeAll(nullptr);
    for (const QPointer<QToolBar> &toolbar : std::as_const(m_toolbars))
        if (toolbar->objectName() == toolbarName)
            fillToolbar(toolbar, configuration);
}

void DocumentToolbar::fillToolbar(QToolBar *toolbar, const Configuration &configuration)
{
    // actions() returns a copy of the list, so removing actions does not disturb the loop.
    // Deletion is deferred because a refill may be running inside a signal from one of them, and
    // actions owned by something else are only taken out.
    for (QAction *action : toolbar->actions()) {
        toolbar->removeAction(action);
        if (action->parent() == toolbar)
            action->deleteLater();
    }
    for (const QString &identifier : configuration.items)
        addItem(toolbar, identifier);
    toolbar->setToolButtonStyle(buttonStyle(configuration.displayMode));
}

QToolBar *DocumentToolbar::toolbarInWindow(const QWidget *window) const
{
    // This method is const and cannot prune the list, so it skips null entries instead.
    for (const QPointer<QToolBar> &toolbar : m_toolbars)
        if (toolbar && toolbar->window() == window)
            return toolbar;
    return nullptr;
}

// The spaces and the separator are handled before the lookup; otherwise they would be taken for
// cleaner tokens and show their raw identifiers.
QString DocumentToolbar::paletteLabel(const QString &identifier)
{
    if (identifier == SpaceItem)
        return vx::localized(QStringLiteral("Space"));
    if (identifier == FlexibleSpaceItem)
        return vx::localized(QStringLiteral("Flexible Space"));
    if (identifier == SeparatorItem)
        return vx::localized(QStringLiteral("Separator"));
    // A temporary item without a parent is built just to read its label, so the label and its
    // fallbacks are the same ones the toolbar uses; the unique_ptr deletes it on return.
    const std::unique_ptr<DocumentToolbarItem> item(itemForItemIdentifier(identifier, nullptr));
    return item->paletteLabel();
}

QIcon DocumentToolbar::paletteIcon(const QString &identifier)
{
    if (identifier == SpaceItem || identifier == FlexibleSpaceItem || identifier == SeparatorItem)
        return {};
    const std::unique_ptr<DocumentToolbarItem> item(itemForItemIdentifier(identifier, nullptr));
    return item->icon();
}

// Swaps icons in place, leaving items, their order and the saved configuration alone.
void DocumentToolbar::toolbarColorSchemeChanged()
{
    m_toolbars.removeAll(nullptr);
    for (const QPointer<QToolBar> &toolbar : std::as_const(m_toolbars)) {
        for (QAction *action : toolbar->actions()) {
            // Separators and spaces fail this cast and have no image to reload.
            auto *item = qobject_cast<DocumentToolbarItem *>(action);
            if (!item || !m_itemDefinitions.contains(item->itemIdentifier()))
                continue;
            const QVariantMap definition = m_itemDefinitions.value(item->itemIdentifier()).toMap();
            item->setIcon(
                iconFor(definition, definition.value(QStringLiteral("label")).toString()));
        }
    }
}
