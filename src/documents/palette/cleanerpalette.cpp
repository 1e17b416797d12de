/*
 * Shows the cleaners of one group as links in an HTML page and passes a clicked one on to the
 * associated object. Data runs one way: updateCleanerList loads the group into m_cleanerList,
 * updateWithSearchString narrows it into m_filteredList, and buildList has showPage turn that into
 * HTML before it emits listRebuilt. A new group enters this chain at the top, a typed search in
 * the middle and a new style sheet near the end. buildView must run before any of them, because
 * they write straight into its widgets.
 */
#include "src/documents/palette/cleanerpalette.h"

#include "src/documents/palette/cleanerpalettepage.h"
#include "src/documents/palette/newcleanerlistview.h"
#include "src/documents/window/cleanmenu.h"
#include "src/documents/window/texttoolbaractions.h"

#include "common/foundation/stringutilities.h"
#include "common/foundation/supportfolder.h"
#include "model/appservices.h"
#include "model/clientcleanerlibrary.h"
#include "model/sharedlistfile.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/menutext.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/dbus/workspace.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

const QString DefaultCleanerGroupKey = QStringLiteral("DefaultCleanerGroup");
const QString SortedLibraryKey = QStringLiteral("AppSortedLibrary");
const QString FilterUsesAndKey = QStringLiteral("AppFilterUsesAnd");
const QString DisplayStyleKey = QStringLiteral("AppPaletteDisplayStyle");

QString libraryGroupName()
{
    return vx::localized(QStringLiteral("Library"));
}

// A setting the application registers; a program without the registration reads the same.
bool boolSetting(const QString &key, bool fallback)
{
    const vx::UserDefaults &defaults = vx::UserDefaults::standard();
    // The fallback counts only while nothing is stored, so a stored false stays false.
    return defaults.objectForKey(key).isValid() ? defaults.boolForKey(key) : fallback;
}

// The page template, decoded by its byte-order mark or else as UTF-8; empty when missing.
QString loadStartString()
{
    const QString path = vx::Bundle::main().pathForResource(
        QStringLiteral("newcleanerlist"), QStringLiteral("html"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(
        QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

QString tokenOf(const QVariant &item)
{
    return item.toMap().value(VXSharedListFile::ItemTokenKey).toString();
}

// The items in the order of their tokens sorted by name, as the Clean menu sorts them. Equal
// tokens keep their order, so the items come out as a stable sort of their own.
QVariantList sortedItems(const QVariantList &items)
{
    QStringList tokens;
    for (const QVariant &item : items)
        tokens.append(tokenOf(item));
    // Maps each token to the places where it occurs. Walking backwards and prepending leaves each
    // list ascending: tokens b, a, b give a:[1] and b:[0, 2].
    QHash<QString, QList<qsizetype>> positions;
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        positions[tokens[i]].prepend(i);
    QVariantList sorted;
    // Each sorted token takes its lowest unused place, so a, b, b picks items 1, 0, 2. The sort
    // must return the same tokens, each as often as it was given, because takeFirst needs a list
    // that is not empty.
    for (const QString &token : CleanMenu::sortedTokens(tokens))
        sorted.append(items[positions[token].takeFirst()]);
    return sorted;
}

} // namespace

CleanerPalette::CleanerPalette(QObject *parent)
    : QObject(parent)
    , m_selectedListName(libraryGroupName())
    , m_cachedHTMLString(loadStartString())
{
    // A stored default group replaces "Library" before anything is built, so the first list loaded
    // is already the right one.
    const QString defaultGroup = vx::UserDefaults::standard().stringForKey(DefaultCleanerGroupKey);
    if (!defaultGroup.isEmpty())
        m_selectedListName = defaultGroup;
    buildView();
    m_view->setBackgroundColor(QColor(QStringLiteral("#f0f0f0")));
    // This already renders a page, still without items because m_filteredList is empty;
    // updateCleanerList then fills it. Both need the text browser that buildView makes.
    setDefaultStyleSheet();
    updateCleanerList();

    // The callbacks hold a guarded pointer instead of this, so one that runs after the palette is
    // gone does nothing.
    QPointer<CleanerPalette> self = this;
    m_libraryObserver = vx::DistributedNotificationCenter::shared().observe(
        VXCleanerLibraryChangedNotification, QString(), [self](const auto &) {
            if (self)
                self->updateCleanerList();
        });
    m_styleObserver = vx::NotificationCenter::local().addObserver(
        StyleSheetInfoUpdatedNotification, nullptr, [self](const auto &) {
            if (self)
                self->styleSheetChanged();
        });
}

CleanerPalette::~CleanerPalette()
{
    if (m_libraryObserver)
        vx::DistributedNotificationCenter::shared().removeObserver(m_libraryObserver);
    vx::NotificationCenter::local().removeObserver(m_styleObserver);
    // Once the view sits in a parent widget, that parent deletes it. m_view is a QPointer, so it
    // is null here when that has already happened. A view that outlives the palette no longer
    // calls it, because the connections made in buildView end with their receiver.
    if (m_view && !m_view->parent())
        delete m_view;
}

void CleanerPalette::buildView()
{
    // The view starts without a parent, and the widgets below are its children or grandchildren,
    // so deleting the view frees them all. The plain member pointers to them are valid only as
    // long as the view is.
    m_view = new NewCleanerListView;
    m_view->setObjectName(QStringLiteral("NewCleanerList"));

    m_namePopup = new QPushButton(m_view);
    m_namePopup->setObjectName(QStringLiteral("namePopup"));
    m_chooserMenu = new QMenu(m_namePopup);
    m_chooserMenu->setObjectName(QStringLiteral("groupMenu"));
    m_namePopup->setMenu(m_chooserMenu);
    // The check mark follows the shown group, whatever changed it.
    connect(m_chooserMenu, &QMenu::aboutToShow, this, [this] {
        // Only group items are checkable, so the commands and separators are passed over. The menu
        // text is turned back into a plain name before it is compared.
        for (QAction *item : m_chooserMenu->actions())
            if (item->isCheckable())
                item->setChecked(vx::nameFromMenuText(item->text()) == m_selectedListName);
    });
    // The triggered signal carries no modifier keys, so they are read at the moment of the choice
    // and passed along.
    connect(m_chooserMenu, &QMenu::triggered, this,
        [this](QAction *item) { chooseList(item, QGuiApplication::keyboardModifiers()); });

    m_editGroupButton = new QToolButton(m_view);
    m_editGroupButton->setObjectName(QStringLiteral("editGroupButton"));
    m_editGroupButton->setText(vx::localized(QStringLiteral("Edit")));
    m_editGroupButton->setToolTip(vx::localized(QStringLiteral("Edit Groups")));
    connect(m_editGroupButton, &QToolButton::clicked, this, &CleanerPalette::editGroups);

    m_searchField = new QLineEdit(m_view);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(vx::localized(QStringLiteral("Search")));
    m_searchField->setClearButtonEnabled(true);
    // textEdited reports only what the user changes. The clear() in setSelectedListName therefore
    // does not start a filter run of its own on the old group.
    connect(m_searchField, &QLineEdit::textEdited, this,
        [this](const QString &text) { updateWithSearchString(text.toLower()); });
    connect(m_searchField, &QLineEdit::returnPressed, this, &CleanerPalette::setFocusOnEditor);

    m_cleanerListView = new QTextBrowser(m_view);
    m_cleanerListView->setObjectName(QStringLiteral("cleanerListView"));
    // The links are tokens, never addresses to follow; nothing is dragged in or out and there
    // is no context menu.
    m_cleanerListView->setOpenLinks(false);
    m_cleanerListView->setOpenExternalLinks(false);
    m_cleanerListView->setContextMenuPolicy(Qt::NoContextMenu);
    m_cleanerListView->setAcceptDrops(false);
    m_cleanerListView->setTextInteractionFlags(
        Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_cleanerListView->setFrameShape(QFrame::NoFrame);
    // The page draws no background of its own: the palette's view shows through.
    m_cleanerListView->viewport()->setAutoFillBackground(false);
    m_cleanerListView->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    // The trailing slash makes the resource folder itself the base. Without it, relative addresses
    // would resolve beside the folder instead of inside it.
    m_cleanerListView->document()->setBaseUrl(
        QUrl::fromLocalFile(vx::Bundle::main().resourcePath() + u'/'));
    connect(m_cleanerListView, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        const QString token = CleanerPalettePage::tokenForLink(link);
        // An empty token means that the address was not a cleaner link, and the click is ignored.
        if (!token.isEmpty())
            selectToken(token);
    });

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(4);
    top->addWidget(m_namePopup, 1);
    top->addWidget(m_editGroupButton);
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(6, 6, 4, 0);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(m_searchField);
    layout->addWidget(m_cleanerListView, 1);
    m_view->resize(220, 400);
}

QWidget *CleanerPalette::view()
{
    return m_view;
}

void CleanerPalette::setAssociatedTextView(QObject *target)
{
    // Held in a QPointer, so a target that is deleted counts as not set, and the next click beeps.
    m_associatedTextView = target;
}

bool CleanerPalette::setFocusOnSearch(bool focus)
{
    // A false argument leaves the focus where it is; the result is true either way.
    if (focus)
        m_searchField->setFocus(Qt::OtherFocusReason);
    return true;
}

void CleanerPalette::setFocusOnEditor()
{
    if (auto *widget = qobject_cast<QWidget *>(m_associatedTextView.data()))
        widget->setFocus(Qt::OtherFocusReason);
}

void CleanerPalette::setSelectedListName(const QString &name)
{
    m_selectedListName = name;
    // Clearing the field from code does not emit textEdited, so m_lastFilter has to be emptied as
    // well. Otherwise updateCleanerList would filter the new group by the old search.
    m_searchField->clear();
    m_lastFilter.clear();
    updateCleanerList();
}

void CleanerPalette::setHideEditOption(bool hide)
{
    m_hideEditOption = hide;
    updateCleanerList();
}

void CleanerPalette::setHideUserLists(bool hide)
{
    m_hideUserLists = hide;
    if (hide
        && !ClientCleanerLibrary::sharedInstance().builtInGroupNames().contains(
            m_selectedListName)) {
        // setSelectedListName rebuilds the chooser and the list itself, so returning here avoids a
        // second rebuild.
        setSelectedListName(libraryGroupName());
        return;
    }
    updateCleanerList();
}

void CleanerPalette::selectToken(const QString &token)
{
    if (!m_associatedTextView) {
        vx::Workspace::beep();
        return;
    }
    // A target that cannot clean lets the click pass.
    if (m_associatedTextView->metaObject()->indexOfMethod("applyCleaner(QString)") < 0)
        return;
    QMetaObject::invokeMethod(m_associatedTextView, "applyCleaner", Q_ARG(QString, token));
}

void CleanerPalette::rebuildChooserMenu()
{
    ClientCleanerLibrary &library = ClientCleanerLibrary::sharedInstance();
    // This deletes the old actions along with their entries, so no pointer to a menu item may be
    // used after a rebuild.
    m_chooserMenu->clear();
    auto addGroups = [this](const QStringList &names) {
        for (const QString &name : names) {
            // Group items carry no data. That is how chooseList tells them from commands, whose
            // data holds a CommandTag.
            QAction *item = m_chooserMenu->addAction(vx::menuText(name));
            item->setCheckable(true);
            item->setChecked(name == m_selectedListName);
        }
    };
    auto addCommand = [this](const QString &title, CommandTag tag) {
        QAction *item = m_chooserMenu->addAction(vx::localized(title));
        item->setData(int(tag));
    };
    addGroups(library.builtInGroupNames());
    if (!m_hideUserLists) {
        m_chooserMenu->addSeparator();
        addGroups(library.userGroupNames());
    }
    if (!m_hideEditOption) {
        m_chooserMenu->addSeparator();
        addCommand(QStringLiteral("Make Current Group Default"), MakeDefaultGroupTag);
        addCommand(QStringLiteral("Edit Groups"), EditGroupsTag);
        m_chooserMenu->addSeparator();
        // The title names what the command will do next: while the sorted order is on, it offers
        // the standard order.
        addCommand(vx::UserDefaults::standard().boolForKey(SortedLibraryKey)
                ? QStringLiteral("Standard Order for Built-in Cleaners")
                : QStringLiteral("Sort Built-in Cleaners"),
            SortBuiltInCleanersTag);
        m_chooserMenu->addSeparator();
        addCommand(QStringLiteral("Edit Custom Cleaners"), EditCustomCleanersTag);
    }
    m_namePopup->setText(vx::menuText(m_selectedListName));
}

void CleanerPalette::updateCleanerList()
{
    m_editGroupButton->setHidden(m_hideEditOption);
    rebuildChooserMenu();
    // A group that the library does not know gives an empty list, and the selected name is kept.
    m_cleanerList = ClientCleanerLibrary::sharedInstance()
                        .namedRichList(m_selectedListName)
                        .value_or(QVariantList());
    // Built-in groups are "Library" and names that start with a colon. Only these follow the sort
    // setting; a user's group keeps the order it was given.
    const bool builtIn
        = m_selectedListName == libraryGroupName() || m_selectedListName.startsWith(u':');
    if (builtIn && vx::UserDefaults::standard().boolForKey(SortedLibraryKey))
        m_cleanerList = sortedItems(m_cleanerList);
    // The last search is applied again, so a change in the library does not drop the filter that
    // the search field still shows.
    updateWithSearchString(m_lastFilter);
}

void CleanerPalette::chooseList(QAction *item, Qt::KeyboardModifiers modifiers)
{
    if (!item)
        return;
    vx::UserDefaults &defaults = vx::UserDefaults::standard();
    bool isCommand = false;
    const int tag = item->data().toInt(&isCommand);
    if (isCommand) {
        // A command leaves the shown group as it was, so the button goes on naming that group and
        // not the command.
        m_namePopup->setText(vx::menuText(m_selectedListName));
        switch (tag) {
        case EditGroupsTag:
            editGroups();
            return;
        case EditCustomCleanersTag:
            editCustomCleaners();
            return;
        case MakeDefaultGroupTag:
            // The constructor reads this value, so it decides the first group of palettes made
            // later and changes nothing in those already open.
            defaults.setObject(m_selectedListName, DefaultCleanerGroupKey);
            return;
        case SortBuiltInCleanersTag:
            defaults.setBool(!defaults.boolForKey(SortedLibraryKey), SortedLibraryKey);
            // Every palette, in every window, rebuilds in the new order.
            vx::DistributedNotificationCenter::shared().post(VXCleanerLibraryChangedNotification);
            // The list is not rebuilt here directly; this palette observes the same notification
            // as the others.
            return;
        default:
            break;
        }
    }
    // Option or Command held: the group also becomes the one new palettes show.
    if (modifiers & (Qt::AltModifier | Qt::ControlModifier))
        defaults.setObject(vx::nameFromMenuText(item->text()), DefaultCleanerGroupKey);
    // The name is taken out of the item before the call, because the rebuild inside it clears the
    // menu and deletes the item.
    setSelectedListName(vx::nameFromMenuText(item->text()));
}

void CleanerPalette::editGroups()
{
    TextToolbarActions::sendToApplicationDelegate("editCustomGroups");
}

void CleanerPalette::editCustomCleaners()
{
    TextToolbarActions::sendToApplicationDelegate("editCustomCleaners");
}

void CleanerPalette::updateWithSearchString(const QString &text)
{
    // When updateCleanerList calls this, text is m_lastFilter itself, and assigning it to itself
    // changes nothing.
    m_lastFilter = text;
    const QString query = text.toLower();
    // Each run starts again from the whole group, so deleting a letter from the search brings
    // items back.
    m_filteredList.clear();
    if (query.isEmpty()) {
        // An empty search keeps the whole group, separators and labels included.
        m_filteredList = m_cleanerList;
    } else {
        // Split at every single space: runs of spaces give empty words, which match nothing
        // on their own.
        const QStringList words = query.split(u' ');
        // Decides whether a name must hold all the words or just one. The search "Quotes STR"
        // becomes the words "quotes" and "str", and names are lower-cased too, so case does not
        // matter.
        const bool all = boolSetting(FilterUsesAndKey, true);
        ClientCleanerLibrary &library = ClientCleanerLibrary::sharedInstance();
        for (const QVariant &item : std::as_const(m_cleanerList)) {
            const QString name = library.nameForToken(tokenOf(item)).toLower();
            // Separators and labels are tested by name like the cleaners, and what passes keeps
            // its order.
            if (all ? StringUtilities::stringContainsAllValuesFromArray(name, words)
                    : StringUtilities::stringContainsValueFromArray(name, words))
                m_filteredList.append(item);
        }
    }
    buildList();
}

void CleanerPalette::buildList()
{
    showPage();
    // Sent after the page is in place, so a listener sees the new content. styleSheetChanged calls
    // showPage directly and so does not send it.
    emit listRebuilt();
}

void CleanerPalette::showPage()
{
    m_pageHTML = CleanerPalettePage::pageHTML(m_cachedHTMLString, m_styleSheetURL,
        CleanerPalettePage::listHTML(m_filteredList, ClientCleanerLibrary::sharedInstance()));
    // A rebuild keeps the place in the list, as an edit of the page in place would.
    const int scrolled = m_cleanerListView->verticalScrollBar()->value();
    m_cleanerListView->setHtml(m_pageHTML);
    m_cleanerListView->verticalScrollBar()->setValue(scrolled);
}

void CleanerPalette::dumpRawHTML() const
{
    vx::log("%@", m_pageHTML);
}

void CleanerPalette::setBackgroundColor(const QColor &color)
{
    m_view->setBackgroundColor(color);
    updateCleanerList();
}

void CleanerPalette::setStylesheetFromURL(const QUrl &url)
{
    m_styleSheetURL = url;
    // The items are unchanged, so the page is rendered again from m_filteredList without asking
    // the library for the group.
    buildList();
}

QString CleanerPalette::displayStyleSheetName()
{
    switch (vx::UserDefaults::standard().integerForKey(DisplayStyleKey)) {
    case 1:
        return QStringLiteral("newcleanerlist-1");
    case 2:
        return QStringLiteral("newcleanerlist-2");
    // An unset value and any number other than 1 or 2 end here: 0 and 7 both give
    // "newcleanerlist-0".
    default:
        return QStringLiteral("newcleanerlist-0");
    }
}

void CleanerPalette::setDefaultStyleSheet()
{
    const QString user
        = DirectoryLocations::fileInApplicationSupportDirectory(UserStyleSheetFileName);
    // A readable user sheet wins over the display style; an unreadable one is passed over for the
    // bundled sheet.
    if (!user.isEmpty() && QFileInfo(user).isReadable()) {
        // Static, so the note is logged once per run of the program, however many palettes are
        // made.
        static bool noted = false;
        if (!noted) {
            noted = true;
            vx::log("Note: Using custom stylesheet for cleaner palette: %@", user);
        }
        setStylesheetFromURL(QUrl::fromLocalFile(user));
        return;
    }
    setStylesheetFromURL(QUrl::fromLocalFile(
        vx::Bundle::main().pathForResource(displayStyleSheetName(), QStringLiteral("css"))));
}

void CleanerPalette::styleSheetChanged()
{
    const QString path
        = vx::Bundle::main().pathForResource(displayStyleSheetName(), QStringLiteral("css"));
    m_styleSheetURL = QUrl::fromLocalFile(path);
    // Only the sheet differs, so the filtered items are shown again as they are and listRebuilt is
    // not sent.
    showPage();
}

bool CleanerPalette::setStyleSheetSimple(const QString &name)
{
    const QString path = vx::Bundle::main().pathForResource(name, QStringLiteral("css"));
    // Tested before m_styleSheetURL is touched, so an unknown name leaves the current sheet in
    // use.
    if (path.isEmpty())
        return false;
    setStylesheetFromURL(QUrl::fromLocalFile(path));
    return true;
}

void CleanerPalette::setStyleSheetUser(const QString &name)
{
    setStylesheetFromURL(QUrl::fromLocalFile(
        DirectoryLocations::fileInApplicationSupportDirectory(name + QStringLiteral(".css"))));
}
