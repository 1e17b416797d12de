/*
 * Builds window toolbars from a property list of item definitions and stores each toolbar's item
 * order in the user defaults. setupToolbar fills a new toolbar with the saved identifiers, or the
 * default ones, through addItem, which tags each action with its identifier; toolbarItems reads
 * those tags back, and setToolbarItems rebuilds the bar and saves the new order. A triggered item
 * goes to the handler given at setup, and its action word and argument say what to do. Toolbars
 * are remembered so that a colour scheme change can reload their icons.
 */
#include "src/documents/mytoolbarmanager.h"

#include "src/documents/vxtextview.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "widgets/imageutilities.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QSizePolicy>
#include <QToolBar>
#include <QWidget>

namespace
{

const QString DefaultItemsKey = QStringLiteral("DEFAULT-ITEMS");
const QString BaseItemsKey = QStringLiteral("BASE-ITEMS");
// The image of items that clean with a cleaner placed in the toolbar.
const QString CustomImageName = QStringLiteral("custom_32");
// Separators and spaces are plain Qt actions without an identifier of their own, so each action
// carries it as a dynamic property.
const char *const ItemIdentifierProperty = "vxItemIdentifier";

QStringList stringList(const QVariant &value)
{
    // An invalid value, as from a missing key, gives an empty list.
    QStringList list;
    for (const QVariant &item : value.toList())
        list.append(item.toString());
    return list;
}

} // namespace

MyToolbarItem::MyToolbarItem(const QString &identifier, QObject *parent)
    : QAction(parent)
{
    setObjectName(identifier);
}

// Handles the clipboard, undo and redo words and returns false for any other, such as "clean",
// which leaves that action to the caller.
bool MyToolbarItem::performTextEditing(VXTextView *view) const
{
    if (m_myAction == QLatin1String("clipboard")) {
        if (m_myArgument == QLatin1String("cut"))
            view->cut();
        else if (m_myArgument == QLatin1String("copy"))
            view->copy();
        else if (m_myArgument == QLatin1String("paste"))
            view->paste();
        else if (m_myArgument == QLatin1String("copyall")) {
            // Copying works on the selection, so everything is selected first; the previous
            // selection is not restored.
            view->selectAll();
            view->copy();
        }
    } else if (m_myAction == QLatin1String("undo")) {
        view->undo();
    } else if (m_myAction == QLatin1String("redo")) {
        view->redo();
    } else {
        return false;
    }
    return true;
}

MyToolbarManager &MyToolbarManager::shared()
{
    // Created on the first call and never deleted, so references to it stay valid until the
    // program ends.
    static MyToolbarManager *manager = new MyToolbarManager(
        vx::Bundle::main().pathForResource(QStringLiteral("toolbar"), QStringLiteral("plist")));
    return *manager;
}

MyToolbarManager::MyToolbarManager(const QString &definitionsPath, QObject *parent)
    : QObject(parent)
    , m_imageFolder(QFileInfo(definitionsPath).absolutePath() + QStringLiteral("/toolbar"))
{
    vx::Error error;
    const QVariant definitions
        = definitionsPath.isEmpty() ? QVariant() : vx::PropertyList::readFile(definitionsPath, &error);
    // A missing or malformed file is only logged: toMap() then gives an empty map, and the item
    // lists come out empty.
    if (definitions.typeId() != QMetaType::QVariantMap)
        vx::log("The toolbar definitions %@ cannot be read: %@", definitionsPath, error);
    m_itemDefinitions = definitions.toMap();
    m_defaultItems = stringList(m_itemDefinitions.value(DefaultItemsKey));
    m_baseItems = stringList(m_itemDefinitions.value(BaseItemsKey));
    m_allowedItems = m_baseItems;
    m_schemeObserver = vx::NotificationCenter::local().addObserver(
        ColorSchemeChangedNotification, nullptr, [this](const vx::Notification &) {
            toolbarColorSchemeChanged();
        });
}

MyToolbarManager::~MyToolbarManager()
{
    // The observer's lambda holds this; left registered, it would call into a destroyed manager.
    vx::NotificationCenter::local().removeObserver(m_schemeObserver);
}

QString MyToolbarManager::configurationKey(const QString &toolbarName)
{
    return QStringLiteral("NSToolbar Configuration %1").arg(toolbarName);
}

QImage MyToolbarManager::loadImage(const QString &imageName) const
{
    QImage image(m_imageFolder + u'/' + imageName + QStringLiteral(".png"));
    if (image.isNull())
        return image;
    // The setting is read on every load, so loading an image again is enough to switch between
    // colour and grey.
    if (vx::UserDefaults::standard().boolForKey(GrayscaleToolbarKey))
        return RQImage::monochromeImage(image);
    return image;
}

// Without an imageName the label names the file: a definition labelled "Copy" loads Copy.png. A
// file that cannot be loaded gives an empty icon.
QIcon MyToolbarManager::iconFor(const QVariantMap &definition, const QString &label) const
{
    const QString imageName = definition.value(QStringLiteral("imageName")).toString();
    return QIcon(QPixmap::fromImage(loadImage(imageName.isEmpty() ? label : imageName)));
}

// An identifier without a definition is taken as the name of a cleaner: "Trim" would become an
// item with the action "clean" and the argument "Trim". The parent owns the new item.
MyToolbarItem *MyToolbarManager::itemForItemIdentifier(const QString &identifier, QObject *parent)
{
    auto *item = new MyToolbarItem(identifier, parent);
    if (m_itemDefinitions.contains(identifier)) {
        const QVariantMap definition = m_itemDefinitions.value(identifier).toMap();
        const QString label = definition.value(QStringLiteral("label")).toString();
        const QString paletteLabel = definition.value(QStringLiteral("paletteLabel")).toString();
        item->setText(label);
        item->setPaletteLabel(paletteLabel.isEmpty() ? label : paletteLabel);
        item->setIcon(iconFor(definition, label));
        item->setMyAction(definition.value(QStringLiteral("myAction")).toString());
        item->setMyArgument(definition.value(QStringLiteral("myArgument")).toString());
    } else {
        // A cleaner placed in the toolbar.
        item->setText(identifier);
        item->setPaletteLabel(identifier);
        item->setIcon(QIcon(QPixmap::fromImage(loadImage(CustomImageName))));
        item->setMyAction(QStringLiteral("clean"));
        item->setMyArgument(identifier);
    }
    item->setToolTip(item->text());
    return item;
}

void MyToolbarManager::addItem(QToolBar *toolbar, const QString &identifier)
{
    QAction *added = nullptr;
    // The separator and space identifiers are checked first, because itemForItemIdentifier would
    // turn one that has no definition into a cleaner.
    if (identifier == SeparatorItem) {
        added = toolbar->addSeparator();
    } else if (identifier == SpaceItem || identifier == FlexibleSpaceItem) {
        auto *space = new QWidget(toolbar);
        if (identifier == FlexibleSpaceItem)
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        else
            space->setFixedWidth(16);
        added = toolbar->addWidget(space);
    } else {
        MyToolbarItem *item = itemForItemIdentifier(identifier, toolbar);
        toolbar->addAction(item);
        added = item;
    }
    added->setProperty(ItemIdentifierProperty, identifier);
}

QToolBar *MyToolbarManager::setupToolbar(
    QMainWindow *window, ActionHandler handler, const QString &name, bool visible)
{
    auto *toolbar = new QToolBar(window);
    // setToolbarItems derives the defaults key from the object name, so it must stay the name that
    // the saved items are looked up by below. Toolbars of the same name share one saved
    // configuration.
    toolbar->setObjectName(name);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(32, 32));
    toolbar->setMovable(false);
    // With the toolbar as context, the connection and its copy of the handler go away with it. The
    // cast filters out actions that are not toolbar items.
    connect(toolbar, &QToolBar::actionTriggered, toolbar, [handler](QAction *action) {
        if (auto *item = qobject_cast<MyToolbarItem *>(action); item && handler)
            handler(item);
    });
    const QVariant saved = vx::UserDefaults::standard().objectForKey(configurationKey(name));
    // Only a missing configuration falls back to the defaults; a saved empty list is valid and
    // gives an empty toolbar.
    const QStringList items = saved.isValid() ? stringList(saved) : m_defaultItems;
    for (const QString &identifier : items)
        addItem(toolbar, identifier);
    window->addToolBar(toolbar);
    toolbar->setVisible(visible);
    m_toolbars.append(toolbar);
    return toolbar;
}

QStringList MyToolbarManager::toolbarItems(const QToolBar *toolbar) const
{
    QStringList identifiers;
    for (QAction *action : toolbar->actions())
        identifiers.append(action->property(ItemIdentifierProperty).toString());
    return identifiers;
}

void MyToolbarManager::setToolbarItems(QToolBar *toolbar, const QStringList &identifiers)
{
    // actions() returns a copy of the list, so removing actions inside the loop does not disturb
    // it.
    for (QAction *action : toolbar->actions()) {
        toolbar->removeAction(action);
        // Only actions the toolbar owns are deleted, and not before control returns to the event
        // loop, so an action still being triggered outlives its own signal.
        if (action->parent() == toolbar)
            action->deleteLater();
    }
    for (const QString &identifier : identifiers)
        addItem(toolbar, identifier);
    QVariantList saved;
    for (const QString &identifier : identifiers)
        saved.append(identifier);
    // Saved as a list of strings, the form stringList reads back in setupToolbar.
    vx::UserDefaults::standard().setObject(saved, configurationKey(toolbar->objectName()));
}

void MyToolbarManager::toolbarColorSchemeChanged()
{
    // The window owns its toolbar, so entries turn null when it is destroyed; they must go before
    // the loop dereferences them.
    m_toolbars.removeAll(nullptr);
    for (const QPointer<QToolBar> &toolbar : std::as_const(m_toolbars)) {
        for (QAction *action : toolbar->actions()) {
            auto *item = qobject_cast<MyToolbarItem *>(action);
            if (!item || !m_itemDefinitions.contains(item->itemIdentifier()))
                continue;
            const QVariantMap definition = m_itemDefinitions.value(item->itemIdentifier()).toMap();
            item->setIcon(iconFor(definition, definition.value(QStringLiteral("label")).toString()));
        }
    }
}
