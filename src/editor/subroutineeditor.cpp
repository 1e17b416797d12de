/*
 * Edits one subroutine of a cleaner. The subroutine holds the steps, and the editor mirrors them
 * as boxes in the list view, position for position, so a selection index means the same step in
 * both. Inserting or removing steps changes the subroutine first; synchronizeViewWithActions()
 * then discards the boxes and builds new ones, which also empties the selection. Menu and keyboard
 * commands share one set of actions, validated just before they run. The note field follows the
 * selection and writes to a step only while exactly one is selected.
 */
#include "src/editor/subroutineeditor.h"

#include "model/attributedstringpasteboard.h"
#include "model/clientcleanerlibrary.h"
#include "model/customcleanerstore.h"
#include "platform/core/attributedstring.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/pasteboard.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "src/editor/formatter/cleanertextformatter.h"
#include "src/editor/popovers/propertiespopover.h"
#include "src/editor/popovers/testrunpopover.h"
#include "src/editor/steps/stepcatalogue.h"
#include "src/editor/steps/stepeditor.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace
{

// Stands in the note field whenever the selection is not exactly one step.
// selectionChangedNotification() takes care that it is never stored as a step's note.
QString selectSingleItemText()
{
    return vx::localized(QStringLiteral("SelectSingleItem"));
}

// Keeps the list as wide as the visible area; the list sets its own height.
class StepScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The base class goes first so that the viewport has its new size. A list 300 high in a
        // viewport of 500 then grows to 500, so the empty area below the boxes still belongs to
        // the list; one 900 high keeps its height and scrolls.
        QScrollArea::resizeEvent(event);
        if (widget())
            widget()->resize(viewport()->width(), qMax(widget()->height(), viewport()->height()));
    }
};

} // namespace

// Order matters: buildView() embeds the source list's view and fills the note field, so the source
// list and the first note text must exist before it. The source list gets its delegate after the
// views are built, because an added entry leads to the list view.
SubroutineEditor::SubroutineEditor(QObject *parent)
    : QObject(parent)
{
    StepCatalogue::shared();
    m_atomSources = new StepSourceList(this);
    m_currentUserNote = selectSingleItemText();
    m_lastPreviewSourceDocument = vx::localized(QStringLiteral("Clipboard Workspace"));
    buildView();
    m_atomSources->setDelegate(this);
    // This callback is guarded by a QPointer, while the local observer below captures the editor
    // directly and relies on the destructor to remove it.
    m_libraryObserver
        = vx::DistributedNotificationCenter::shared().observe(VXCleanerLibraryChangedNotification,
            QString(), [self = QPointer<SubroutineEditor>(this)](const auto &) {
                if (self)
                    self->libraryChanged();
            });
    m_subroutinesObserver = vx::NotificationCenter::local().addObserver(
        SubroutinesChangedNotification, nullptr, [this](const auto &) { subroutinesChanged(); });
    m_changeCount = 2;
}

// Connections and observers go first, so nothing calls into a half-destroyed editor.
// removeAllItemsNoDirty() still uses the list view and the note field, so it has to run before the
// view is deleted.
SubroutineEditor::~SubroutineEditor()
{
    disconnect(m_nameConnection);
    if (m_libraryObserver >= 0)
        vx::DistributedNotificationCenter::shared().removeObserver(m_libraryObserver);
    vx::NotificationCenter::local().removeObserver(m_subroutinesObserver);
    m_currentAtom.reset();
    removeAllItemsNoDirty();
    delete m_previewPopover;
    delete m_subroutinePopover;
    delete m_propertiesPopover;
    // The popovers were deleted before their controllers. The two controllers that are recreated
    // for each showing sit in guarded pointers, so deleting one that is already gone has no
    // effect.
    delete m_previewController.data();
    delete m_subroutinesController.data();
    delete m_propertiesController;
    // Takes the splitters, the list view and the source list's pane with it. The source list
    // itself is a child of the editor and is destroyed later; its own guarded view pointer is null
    // by then.
    delete m_view.data();
}

// Builds the widget tree: the step list above the note field on the left, the source list on the
// right, the buttons below. buildMenu() comes last because the actions are attached to the list
// view.
void SubroutineEditor::buildView()
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("CCEditor"));
    auto *outer = new QVBoxLayout(m_view);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_mainSplitter = new QSplitter(Qt::Horizontal, m_view);
    m_mainSplitter->setObjectName(QStringLiteral("mainSplitter"));
    m_mainSplitter->setChildrenCollapsible(false);
    outer->addWidget(m_mainSplitter, 1);

    auto *leftPane = new QWidget;
    leftPane->setObjectName(QStringLiteral("leftPane"));
    leftPane->setMinimumWidth(470);
    auto *leftLayout = new QVBoxLayout(leftPane);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_notesSplitter = new QSplitter(Qt::Vertical, leftPane);
    m_notesSplitter->setObjectName(QStringLiteral("notesSplitter"));
    leftLayout->addWidget(m_notesSplitter);

    m_scrollArea = new StepScrollArea;
    m_scrollArea->setObjectName(QStringLiteral("actionContentScrollView"));
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollArea->verticalScrollBar()->setSingleStep(45);
    m_listView = new StepListView;
    m_listView->setObjectName(QStringLiteral("actionContentView"));
    // The scroll area owns the list view from here on.
    m_scrollArea->setWidget(m_listView);
    m_listView->setDelegate(this);
    m_notesSplitter->addWidget(m_scrollArea);

    m_noteField = new QPlainTextEdit;
    m_noteField->setObjectName(QStringLiteral("noteField"));
    m_noteField->setMaximumHeight(87);
    m_noteField->setTabChangesFocus(true);
    m_noteField->setPlainText(m_currentUserNote);
    m_noteField->setReadOnly(true);
    connect(m_noteField, &QPlainTextEdit::textChanged, this, [this] {
        // Text the editor itself puts into a read-only field must not come back as a typed note,
        // so changes count only while the note is editable.
        if (m_currentUserNoteEditable)
            setCurrentUserNote(m_noteField->toPlainText());
    });
    m_notesSplitter->addWidget(m_noteField);
    m_notesSplitter->setStretchFactor(0, 1);

    QWidget *rightPane = m_atomSources->view();
    rightPane->setObjectName(QStringLiteral("rightPane"));
    rightPane->setMinimumWidth(175);
    rightPane->setMaximumWidth(300);
    m_mainSplitter->addWidget(leftPane);
    m_mainSplitter->addWidget(rightPane);
    // Extra width goes to the step list; the source pane stays between 175 and 300 wide.
    m_mainSplitter->setStretchFactor(0, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 4, 6, 4);
    m_dumpButton = new QPushButton(vx::localized(QStringLiteral("Dump")));
    m_dumpButton->setObjectName(QStringLiteral("dumpButton"));
    // Read once when the view is built, so changing the default takes effect with the next editor.
    m_dumpButton->setVisible(
        vx::UserDefaults::standard().boolForKey(QStringLiteral("DebugCCEditor")));
    connect(m_dumpButton, &QPushButton::clicked, this, &SubroutineEditor::dumpList);
    buttons->addWidget(m_dumpButton);
    // Appends to the button row in call order. The stretch added between the calls therefore
    // pushes the test button to the far end.
    const auto addButton = [this, buttons](const char *name, const QString &label,
                               void (SubroutineEditor::*action)()) {
        auto *button = new QPushButton(label);
        button->setObjectName(QString::fromLatin1(name));
        // Otherwise the Return key could press one of these buttons when the editor sits in a
        // dialog.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button);
        return button;
    };
    m_subroutineButton = addButton("subroutineButton",
        vx::localized(QStringLiteral("Subroutines…"), QStringLiteral("CleanerEditor")),
        &SubroutineEditor::editSubroutines);
    m_showPropertiesButton = addButton("showPropertiesButton",
        vx::localized(QStringLiteral("Properties…"), QStringLiteral("CleanerEditor")),
        &SubroutineEditor::editProperties);
    buttons->addStretch();
    m_testCleanerButton = addButton("testCleanerBtn",
        vx::localized(QStringLiteral("Test…"), QStringLiteral("CleanerEditor")),
        &SubroutineEditor::testCleaner);
    outer->addLayout(buttons);

    buildMenu();
}

void SubroutineEditor::buildMenu()
{
    // One action per command, shared by the step list's context menu, the menus a window puts
    // in its menu bar, and the keyboard. Their shortcuts work while the focus is in the step
    // list, so a key in the cleaner list or a text field never acts on steps.
    struct Entry {
        // One row of the table below: the name becomes the action's object name and stays
        // untranslated, the title is looked up in the string table, and the member pointer is what
        // the action calls.
        Command command;
        const char *name;
        const char *title;
        QKeySequence shortcut;
        void (SubroutineEditor::*run)();
    };
    const Entry entries[] = {
        { Command::Cut, "cut", "Cut", QKeySequence::Cut, &SubroutineEditor::cut },
        { Command::Copy, "copy", "Copy", QKeySequence::Copy, &SubroutineEditor::copy },
        { Command::CopyText, "copyTextRepresentation", "Copy as Text",
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C),
            &SubroutineEditor::copyTextRepresentation },
        { Command::CopyImage, "copyImageRepresentation", "Copy as Image",
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_C),
            &SubroutineEditor::copyImageRepresentation },
        { Command::Paste, "paste", "Paste", QKeySequence::Paste, &SubroutineEditor::paste },
        { Command::Duplicate, "duplicate", "Duplicate", QKeySequence(Qt::CTRL | Qt::Key_D),
            &SubroutineEditor::duplicate },
        { Command::Delete, "delete", "Delete", QKeySequence::Delete,
            &SubroutineEditor::deleteItem },
        { Command::SelectAll, "selectAll", "Select All", QKeySequence::SelectAll,
            &SubroutineEditor::selectAll },
        { Command::Enable, "enable", "Enable", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E),
            &SubroutineEditor::enable },
        { Command::Disable, "disable", "Disable", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D),
            &SubroutineEditor::disable },
        { Command::Expand, "expand", "Expand", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right),
            &SubroutineEditor::expand },
        { Command::Collapse, "collapse", "Collapse",
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left), &SubroutineEditor::collapse },
        // Ctrl+Shift+B and Ctrl+Shift+E are the application's (Batch Cleaner, Cleaner Editor)
        // in every window, the editor's too: one key, one command.
        { Command::SelectConditional, "selectConditional", "Select Conditional Block",
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B), &SubroutineEditor::selectConditional },
        { Command::EnableConditional, "enableConditional", "Enable Conditional Block",
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_E),
            &SubroutineEditor::enableConditional },
        { Command::DisableConditional, "disableConditional", "Disable Conditional Block",
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), &SubroutineEditor::disableConditional },
        { Command::ExpandConditional, "expandConditional", "Expand Conditional Block",
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right),
            &SubroutineEditor::expandConditional },
        { Command::CollapseConditional, "collapseConditional", "Collapse Conditional Block",
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left),
            &SubroutineEditor::collapseConditional },
    };
    for (const Entry &entry : entries) {
        auto *action = new QAction(vx::localized(QString::fromUtf8(entry.title)), m_listView);
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setData(int(entry.command));
        action->setShortcut(entry.shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Copies for the lambda, because the entries are a local array that is gone when the
        // action is triggered.
        const Command command = entry.command;
        const auto run = entry.run;
        connect(action, &QAction::triggered, this, [this, command, run] {
            // A shortcut may come before the states were brought up to date.
            if (validateCommand(command))
                (this->*run)();
            // Running a command can change what is possible next: a copy, for instance, puts steps
            // on the pasteboard that Paste can use.
            updateCommandStates();
        });
        m_listView->addAction(action);
        m_commandActions.insert(int(command), action);
    }
    // The menus share the same action objects, so enabling or disabling a command once shows in
    // each menu that lists it. The states are refreshed just before a menu opens.
    const auto fill = [this](QMenu *menu, std::initializer_list<Command> commands) {
        for (Command command : commands) {
            if (command == Command::Separator)
                menu->addSeparator();
            else
                menu->addAction(commandAction(command));
        }
        connect(menu, &QMenu::aboutToShow, this, &SubroutineEditor::updateCommandStates);
    };
    m_actionMenu = new QMenu(m_view);
    m_actionMenu->setObjectName(QStringLiteral("actionMenu"));
    fill(m_actionMenu,
        { Command::Cut, Command::Copy, Command::CopyText, Command::CopyImage, Command::Paste,
            Command::Duplicate, Command::Delete, Command::Separator, Command::Enable,
            Command::Disable, Command::Expand, Command::Collapse, Command::Separator,
            Command::SelectConditional, Command::EnableConditional, Command::DisableConditional,
            Command::ExpandConditional, Command::CollapseConditional, Command::Separator,
            Command::SelectAll });
    m_editMenu = new QMenu(vx::localized(QStringLiteral("&Edit")), m_view);
    m_editMenu->setObjectName(QStringLiteral("editMenu"));
    fill(m_editMenu,
        { Command::Cut, Command::Copy, Command::CopyText, Command::CopyImage, Command::Paste,
            Command::Duplicate, Command::Delete, Command::Separator, Command::SelectAll });
    m_cleanerMenu = new QMenu(vx::localized(QStringLiteral("&Cleaner")), m_view);
    m_cleanerMenu->setObjectName(QStringLiteral("cleanerMenu"));
    fill(m_cleanerMenu,
        { Command::Enable, Command::Disable, Command::Expand, Command::Collapse, Command::Separator,
            Command::SelectConditional, Command::EnableConditional, Command::DisableConditional,
            Command::ExpandConditional, Command::CollapseConditional });

    // With this policy the list view emits a signal instead of handling the menu itself. The point
    // arrives in list coordinates, hence the mapping to the screen.
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listView, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &point) { m_actionMenu->popup(m_listView->mapToGlobal(point)); });
    // Paste follows what the clipboard holds; the other commands follow the selection.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
        &SubroutineEditor::updateCommandStates);
    updateCommandStates();
}

// Null for a command that has no action, such as Separator.
QAction *SubroutineEditor::commandAction(Command command) const
{
    return m_commandActions.value(int(command));
}

// Brings the states up to date before handing the actions out. They stay owned by the editor's
// widgets, and separators are part of the list.
QList<QAction *> SubroutineEditor::stepMenuActions()
{
    updateCommandStates();
    return m_actionMenu->actions();
}

void SubroutineEditor::updateCommandStates()
{
    // While another pane of the window is shown, its menus reach no step.
    const bool shown = m_view && m_view->isVisible();
    for (auto it = m_commandActions.cbegin(); it != m_commandActions.cend(); ++it)
        it.value()->setEnabled(shown && validateCommand(Command(it.key())));
}

// Can be called again for the same bar: a menu already in it is not inserted twice. Both menus go
// before the same item, so Edit stays ahead of Cleaner; without a Window menu the position is null
// and they are appended at the end.
void SubroutineEditor::installMenus(QMenuBar *menuBar)
{
    if (!menuBar)
        return;
    // Before the application's Window and Help menus when the bar has them, where a
    // window's own menus go.
    QAction *before = nullptr;
    for (QAction *item : menuBar->actions())
        if (item->menu() && item->menu()->objectName() == QLatin1String("windowMenu")) {
            before = item;
            break;
        }
    for (QMenu *menu : { m_editMenu, m_cleanerMenu })
        if (!menuBar->actions().contains(menu->menuAction()))
            menuBar->insertMenu(before, menu);
}

// The step shortcuts work only while the focus is in the list, so the list gets it as soon as the
// editor is in a window.
void SubroutineEditor::attachedToWindowNotification(QWidget *window)
{
    m_myWindow = window;
    m_listView->setFocus();
}

void SubroutineEditor::attachToCleaner(const VXCleanerPtr &cleaner)
{
    if (!cleaner) {
        makeEmpty();
        return;
    }
    attachToCleaner(cleaner, cleaner->mainSubroutine());
}

// The subroutine has to be set before synchronizeViewWithActions(), which builds the boxes from
// it. A null subroutine gives an empty list and an empty name. The change count is set after the
// boxes are built, so loading ends in the same state as makeEmpty().
void SubroutineEditor::attachToCleaner(
    const VXCleanerPtr &cleaner, const VXSubroutinePtr &subroutine)
{
    // Without this, renaming the cleaner shown before would still be reported through this editor.
    disconnect(m_nameConnection);
    m_currentCleaner = cleaner;
    m_currentSubroutine = subroutine;
    m_currentSubroutineName = subroutine ? subroutine->name() : QString();
    synchronizeViewWithActions();
    updateChangeCount(2);
    selectionChangedNotification({});
    if (cleaner) {
        // The lambda captures the plain pointer. A shared pointer held by the cleaner's own
        // connection would keep the cleaner alive, and the connection ends with its sender anyway.
        VXCleaner *raw = cleaner.get();
        m_nameConnection
            = connect(raw, &Observable::objectChanged, this, [raw](const QString &key) {
                  if (key == QLatin1String("name"))
                      CustomCleanerStore::shared().cleanerWasRenamed(*raw);
              });
    }
}

// The boxes go first, while the cleaner and subroutine are still held; the notification sent on
// the way also detaches the note field from its step.
void SubroutineEditor::makeEmpty()
{
    disconnect(m_nameConnection);
    removeAllItemsNoDirty();
    m_currentCleaner.reset();
    m_currentSubroutine.reset();
    updateChangeCount(2);
}

// A name the cleaner does not have leaves the present subroutine in place; the popover closes
// either way.
void SubroutineEditor::selectSubroutine(const QString &name)
{
    if (m_currentCleaner) {
        if (const VXSubroutinePtr routine = m_currentCleaner->subroutineWithName(name))
            attachToCleaner(m_currentCleaner, routine);
    }
    if (m_subroutinePopover)
        m_subroutinePopover->close();
}

// The popover is created once and reused, while its controller is new for each test. The test gets
// the dictionary of the cleaner as it stands in the editor at this moment.
void SubroutineEditor::testCleaner()
{
    if (!m_currentCleaner)
        return;
    if (!m_previewPopover) {
        m_previewPopover = newPopover(this);
        m_previewPopover->setDelegate(this);
    }
    // A fresh controller each time; the last one goes (the popover gave it back unparented).
    if (m_previewPopover->isShown())
        m_previewPopover->performClose();
    delete m_previewController.data();
    auto *preview = new TestRunPopover;
    // Most of the window the button is in, so the cleaned text has room.
    const QWidget *window = m_testCleanerButton->window();
    // A window of 1000 by 700 gives 950 by 600. The lower limits apply to small windows: 300 by
    // 250 would give 285 by 150 and gets 300 by 200.
    preview->resize(qMax(300, int(window->width() * 0.95)), qMax(200, window->height() - 100));
    m_previewController = preview;
    m_previewPopover->setContentViewController(preview);
    preview->setTestCleaner(m_currentCleaner->dictionary());
    // Set before showPreview(), so the preview starts from the source remembered from the last
    // test.
    preview->setLastSourceDocument(m_lastPreviewSourceDocument);
    preview->showPreview();
    m_previewPopover->showRelativeToRect(
        QRectF(m_testCleanerButton->rect()), m_testCleanerButton, Popover::MaxYEdge);
}

void SubroutineEditor::popoverWillClose(const vx::Notification &notification)
{
    // The next test starts on the text source chosen this time.
    if (notification.object == m_previewPopover && m_previewController)
        m_lastPreviewSourceDocument = m_previewController->lastSourceDocument();
}

// The list takes the cleaner and the current subroutine name in its constructor, so it is built
// anew for each showing to match what is being edited. A list still open is closed before its
// controller is deleted.
void SubroutineEditor::editSubroutines()
{
    if (!m_currentCleaner)
        return;
    if (!m_subroutinePopover)
        m_subroutinePopover = newPopover(this);
    if (m_subroutinePopover->isShown())
        m_subroutinePopover->performClose();
    delete m_subroutinesController.data();
    auto *list = new SubroutinesPopover(m_currentCleaner, m_currentSubroutineName, this);
    m_subroutinesController = list;
    m_subroutinePopover->setContentViewController(list);
    m_subroutinePopover->showRelativeToRect(
        QRectF(m_subroutineButton->rect()), m_subroutineButton, Popover::MaxYEdge);
}

void SubroutineEditor::editProperties()
{
    // Unlike the other two popovers, this one keeps its controller and is just pointed at the
    // current cleaner before each showing.
    if (!m_propertiesPopover) {
        m_propertiesPopover = newPopover(this);
        m_propertiesController = new PropertiesPopover;
        m_propertiesPopover->setContentViewController(m_propertiesController);
    }
    m_propertiesController->setRepresentedObject(m_currentCleaner);
    m_propertiesPopover->showRelativeToRect(
        QRectF(m_showPropertiesButton->rect()), m_showPropertiesButton, Popover::MaxYEdge);
}

// A negative index appends; an index equal to the count also lands at the end. One beyond the
// count is logged and nothing is inserted, rather than moving the steps to another place.
void SubroutineEditor::addMultipleEntriesNoDirty(const QVariantList &steps, int index)
{
    if (!m_currentSubroutine)
        return;
    if (index > m_currentSubroutine->count()) {
        vx::log("Steps not inserted: index %ld beyond the %ld steps", qint64(index),
            qint64(m_currentSubroutine->count()));
        return;
    }
    // Rebuilding the boxes can move the scroll bars, so the position is saved here and put back
    // after the layout.
    const QPoint scroll = scrollPosition();
    for (const QVariant &step : steps) {
        const StepPtr atom = Step::atomWithDictionary(step.toMap());
        // The index advances with each step to keep their order: three steps at index 2 land at 2,
        // 3 and 4. Inserting each of them at 2 would reverse them.
        if (index >= 0)
            m_currentSubroutine->insertObject(atom, index++);
        else
            m_currentSubroutine->addObject(atom);
    }
    synchronizeViewWithActions();
    restoreScrollPosition(scroll);
}

// The same insertion followed by updateChangeCount(0), the call removeItems() makes as well.
void SubroutineEditor::addMultipleEntries(const QVariantList &steps, int index)
{
    addMultipleEntriesNoDirty(steps, index);
    updateChangeCount(0);
}

// Each call rebuilds the boxes and so empties the selection. Callers that loop must hold their
// steps already, as duplicate() does.
void SubroutineEditor::addEntry(const QVariantMap &step, int index)
{
    addMultipleEntries(QVariantList { step }, index);
}

// Indexes outside the subroutine are dropped. The rest are removed in one call, so they all refer
// to the numbering before the removal.
void SubroutineEditor::removeItems(const std::set<int> &indexes)
{
    if (!m_currentSubroutine || indexes.empty())
        return;
    // The parameter may be the list view's live selection, as it is from deleteItem().
    // synchronizeViewWithActions() empties that set, so the indexes are copied here and the
    // parameter is not read again after the loop.
    RQIndexSet valid;
    for (int i : indexes)
        if (i >= 0 && i < m_currentSubroutine->count())
            valid.insert(i);
    const QPoint scroll = scrollPosition();
    m_currentSubroutine->removeObjectsAtIndexes(valid);
    updateChangeCount(0);
    synchronizeViewWithActions();
    restoreScrollPosition(scroll);
}

// A view that is not in the list gives -1 and is ignored.
void SubroutineEditor::remove(StepBoxView *view)
{
    const int index = int(actionViewArray().indexOf(view));
    if (index >= 0)
        removeItems({ index });
}

// Takes down the boxes and leaves the steps in the subroutine untouched, which is why
// synchronizeViewWithActions() can start with it. The box list is emptied before the selection
// notification, so nothing reached from there finds a box that is on its way out.
void SubroutineEditor::removeAllItemsNoDirty()
{
    for (StepBox *box : std::as_const(m_currentActionList)) {
        m_listView->removeLayoutSubview(box->view());
        // Later: a box's own remove button may be what started this rebuild.
        box->deleteLater();
    }
    m_currentActionList.clear();
    m_listView->clearSelection();
    // The boxes are gone: a note typed from now on must not reach a step that is no longer
    // selected (or no longer in the list).
    selectionChangedNotification({});
    m_listView->layoutViews();
}

void SubroutineEditor::removeAllItems()
{
    removeAllItemsNoDirty();
    updateChangeCount(0);
}

// Tags hold the steps themselves and not their indexes, because steps inserted before the deletion
// would shift the indexes. Calls add to the tags already there until they are cleared.
void SubroutineEditor::tagForDeletion(const std::set<int> &indexes)
{
    if (!m_currentSubroutine)
        return;
    for (int i : indexes)
        if (i >= 0 && i < m_currentSubroutine->count())
            m_taggedItems << m_currentSubroutine->objectAtIndex(i);
}

void SubroutineEditor::deleteTaggedEntries()
{
    if (m_currentSubroutine)
        for (const StepPtr &atom : std::as_const(m_taggedItems))
            m_currentSubroutine->removeObject(atom);
    // The tags hold references to their steps, so they are released as soon as the removal is
    // done; otherwise a later call would try to remove the same steps again.
    m_taggedItems.clear();
    synchronizeViewWithActions();
}

// Makes one box per step in the subroutine's order; the editor's index arithmetic depends on this
// match. Since the old boxes go, callers must not keep box pointers or expect the selection to
// survive.
void SubroutineEditor::synchronizeViewWithActions()
{
    removeAllItemsNoDirty();
    QList<StepBox *> boxes;
    if (m_currentSubroutine) {
        for (const StepPtr &atom : m_currentSubroutine->items()) {
            StepBox *box = StepCatalogue::shared().controllerFromActionAtom(atom);
            // The editor becomes the parent, so boxes still present when it is destroyed are
            // destroyed with it.
            box->setParent(this);
            box->setDelegate(this);
            boxes << box;
        }
    }
    // Must be set before resetSubroutineList(): the editor observes that notification itself, and
    // subroutinesChanged() passes it on to the boxes in this list.
    m_currentActionList = boxes;
    resetSubroutineList();
    for (StepBox *box : boxes)
        m_listView->addLayoutSubview(box->view(), false);
    m_listView->layoutViews();
}

QList<StepBoxView *> SubroutineEditor::actionViewArray() const
{
    QList<StepBoxView *> views;
    for (StepBox *box : m_currentActionList)
        views << box->view();
    return views;
}

// Returns a copy, which stays valid when a rebuild empties the list view's selection.
std::set<int> SubroutineEditor::currentSelection() const
{
    return m_listView->selection();
}

bool SubroutineEditor::isSelected(const StepBox *box) const
{
    // The cast just matches the list's element type for the lookup; the box is not changed. An
    // unknown box gives -1 and counts as not selected.
    const int index = int(m_currentActionList.indexOf(const_cast<StepBox *>(box)));
    return index >= 0 && m_listView->selection().count(index);
}

// The selection is an ordered set, so the steps come out in list order whatever the order of the
// clicks: selecting 4 and then 1 gives step 1, then step 4.
QVariantList SubroutineEditor::clipRepresentation() const
{
    QVariantList steps;
    if (!m_currentSubroutine)
        return steps;
    for (int i : m_listView->selection())
        if (i < m_currentSubroutine->count())
            steps << m_currentSubroutine->objectAtIndex(i)->dictionary();
    return steps;
}

QStringList SubroutineEditor::subroutineList() const
{
    QStringList names;
    if (m_currentCleaner)
        for (const VXSubroutinePtr &routine : m_currentCleaner->subroutineArray())
            names << routine->name();
    return names;
}

// Renders the whole list, including what is scrolled out of view, onto a single page. At 72 dots
// per inch one unit is one point, so a list of 400 by 900 fits a page of 400 by 900 points without
// scaling.
QByteArray SubroutineEditor::quicklookPreviewData() const
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(m_listView->size(), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    m_listView->render(&painter);
    // Ending the painter finishes the document; returning before that would hand out an incomplete
    // PDF.
    painter.end();
    return pdf;
}

// Serves both directions: text typed into the field and the note of a newly selected step. The
// comparison at the top ends the round trip. Without a current step the text reaches the field and
// the signal, but no step.
void SubroutineEditor::setCurrentUserNote(const QString &note)
{
    if (note == m_currentUserNote)
        return;
    m_currentUserNote = note;
    if (m_currentAtom)
        m_currentAtom->setUserNote(note);
    // When the change came from typing, the field already holds the text, and setting it again
    // would move the cursor. When it came from the selection, the blocker keeps the new text from
    // being reported as typed.
    if (m_noteField->toPlainText() != note) {
        QSignalBlocker block(m_noteField);
        m_noteField->setPlainText(note);
    }
    emit currentUserNoteChanged(note);
}

// Keeps the flag that the textChanged handler checks and the field's read-only state in step.
void SubroutineEditor::setNoteEditable(bool editable)
{
    m_currentUserNoteEditable = editable;
    m_noteField->setReadOnly(!editable);
    emit currentUserNoteEditableChanged(editable);
}

// Ties the note field to the selection. One selected step makes its note editable; none or several
// show the placeholder text in a read-only field.
void SubroutineEditor::selectionChangedNotification(const std::set<int> &selection)
{
    updateCommandStates();
    if (selection.size() == 1) {
        const int index = *selection.begin();
        if (index >= m_currentActionList.size())
            return;
        // Cleared first, so the new step's note does not overwrite the old step's.
        m_currentAtom.reset();
        setCurrentUserNote(m_currentActionList.at(index)->userNote());
        // Set after the note has been loaded; from here on typed text is written to this step.
        m_currentAtom = m_currentActionList.at(index)->atom();
        setNoteEditable(true);
        return;
    }
    // The step is let go before the placeholder is shown, since setCurrentUserNote() would
    // otherwise write the placeholder into that step's note.
    m_currentAtom.reset();
    setCurrentUserNote(selectSingleItemText());
    setNoteEditable(false);
}

void SubroutineEditor::recalculateLayout()
{
    m_listView->layoutViews();
}

// With nothing selected the pasteboard keeps what it holds. The steps are written as an XML
// property list under the same type that paste() and validateCommand() look for.
void SubroutineEditor::copy()
{
    const QVariantList steps = clipRepresentation();
    if (steps.isEmpty())
        return;
    vx::Pasteboard board = vx::Pasteboard::general();
    board.declareTypes({ StepListView::CopyType });
    board.setData(
        vx::PropertyList::write(steps, vx::PropertyList::Format::Xml), StepListView::CopyType);
}

void SubroutineEditor::cut()
{
    // A copy of the set, taken before the removal rebuilds the boxes and empties the live
    // selection. copy() has to run first, while the steps are still selected and in the
    // subroutine.
    const std::set<int> selection = m_listView->selection();
    if (selection.empty())
        return;
    copy();
    removeItems(selection);
}

void SubroutineEditor::deleteItem()
{
    removeItems(m_listView->selection());
}

// Inserts after the last selected step: with 1 and 3 selected the index is 4. Without a selection
// it is -1, which appends. The position is worked out first because inserting rebuilds the list
// and empties the selection.
void SubroutineEditor::paste()
{
    const std::set<int> selection = m_listView->selection();
    const int index = selection.empty() ? -1 : *selection.rbegin() + 1;
    const QByteArray data = vx::Pasteboard::general().dataForType(StepListView::CopyType);
    if (!data.isNull()) {
        const QVariant steps = vx::PropertyList::read(data);
        // Anything but a list is logged and leaves the subroutine as it is.
        if (steps.typeId() == QMetaType::QVariantList)
            addMultipleEntries(steps.toList(), index);
        else
            vx::log("The copied steps on the pasteboard are unreadable");
    }
    m_listView->clearSelection();
    selectionChangedNotification({});
}

// The copies go to the end and not beside their originals: duplicating 0 and 2 out of four steps
// adds them at 4 and 5. The steps are collected up front because each addEntry() call empties the
// selection.
void SubroutineEditor::duplicate()
{
    const QVariantList steps = clipRepresentation();
    for (const QVariant &step : steps)
        addEntry(step.toMap(), -1);
}

// Formats the steps as readable text with a fixed-width font attached. Nothing selected means an
// early return, before the pasteboard is cleared.
void SubroutineEditor::copyTextRepresentation()
{
    const QVariantList steps = clipRepresentation();
    if (steps.isEmpty())
        return;
    vx::Font courier;
    courier.family = QStringLiteral("Courier");
    courier.postScriptName = QStringLiteral("Courier");
    courier.pointSize = 13;
    const vx::AttributedString text(CleanerTextFormatter::formatRecipackActions(steps),
        { { QString::fromLatin1(vx::FontAttributeName), QVariant::fromValue(courier) } });
    vx::Pasteboard board = vx::Pasteboard::general();
    board.clearContents();
    VXAttributedStringPasteboard::writeObjects(board, { text });
}

// The image is encoded as PNG in memory. The pasteboard is cleared before the image is checked, so
// a null image leaves it empty.
void SubroutineEditor::copyImageRepresentation()
{
    const QImage image = m_listView->imageRepresentationOfSelection();
    vx::Pasteboard board = vx::Pasteboard::general();
    board.clearContents();
    if (image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    board.declareTypes({ QString::fromLatin1(vx::PasteboardTypePNG) });
    board.setData(png, QString::fromLatin1(vx::PasteboardTypePNG));
}

// Works on a copy of the box list, so the loop keeps its boxes if the applied function changes the
// member. Indexes beyond the list are skipped, and the layout is done once after the last box.
void SubroutineEditor::forSelectedBoxes(const std::function<void(StepBox *)> &apply)
{
    const QList<StepBox *> boxes = m_currentActionList;
    for (int i : m_listView->selection())
        if (i < boxes.size())
            apply(boxes.at(i));
    m_listView->layoutViews();
}

// Starts at the lowest selected index, which must be the opening box of a block; otherwise the
// result is empty. Further selected steps do not matter.
QList<StepBox *> SubroutineEditor::collectionConditionalSelection() const
{
    QList<StepBox *> collected;
    const std::set<int> &selection = m_listView->selection();
    if (selection.empty() || *selection.begin() >= m_currentActionList.size())
        return collected;
    const int start = *selection.begin();
    if (!m_currentActionList.at(start)->isStartConditional())
        return collected;
    // Counts open blocks, so a nested block does not end the search early. For the boxes if, step,
    // if, step, end, end the depth runs 1, 1, 2, 2, 1, 0 and all six are collected. A block
    // without its end is collected up to the end of the list.
    int depth = 0;
    for (int i = start; i < m_currentActionList.size(); ++i) {
        StepBox *box = m_currentActionList.at(i);
        if (box->isStartConditional())
            ++depth;
        else if (box->isEndConditional())
            --depth;
        collected << box;
        if (depth == 0)
            break;
    }
    return collected;
}

// If no block starts at the selection, the set is empty and the selection is cleared. The
// notification then updates the note field and the command states.
void SubroutineEditor::selectConditional()
{
    std::set<int> indexes;
    for (StepBox *box : collectionConditionalSelection())
        indexes.insert(int(m_currentActionList.indexOf(box)));
    m_listView->setSelectionIndexes(indexes);
    selectionChangedNotification(indexes);
}

// This and the three functions after it first widen the selection to the whole block and then run
// the plain command on it, so the block stays selected afterwards.
void SubroutineEditor::expandConditional()
{
    selectConditional();
    expand();
}

void SubroutineEditor::collapseConditional()
{
    selectConditional();
    collapse();
}

void SubroutineEditor::enableConditional()
{
    selectConditional();
    enable();
}

void SubroutineEditor::disableConditional()
{
    selectConditional();
    disable();
}

void SubroutineEditor::selectAll()
{
    m_listView->selectAll();
    selectionChangedNotification(m_listView->selection());
}

// Logs the whole cleaner, not just the subroutine being shown.
void SubroutineEditor::dumpList()
{
    if (m_currentCleaner)
        CleanerTextFormatter::logRecipackDictionary(m_currentCleaner->dictionary());
}

// Used both to enable the actions and, once more, right before an action runs, so it must have no
// side effects.
bool SubroutineEditor::validateCommand(Command command) const
{
    switch (command) {
    case Command::SelectAll:
        return true;
    case Command::Paste:
        // Looks at the offered types alone and does not read the data; paste() deals with content
        // it cannot use.
        return vx::Pasteboard::general().types().contains(StepListView::CopyType);
    case Command::ExpandConditional:
    case Command::CollapseConditional:
    case Command::EnableConditional:
    case Command::DisableConditional:
    case Command::SelectConditional: {
        const std::set<int> &selection = m_listView->selection();
        // The same condition collectionConditionalSelection() starts with, so a conditional
        // command that passes here finds a block to work on.
        return !selection.empty() && *selection.begin() < m_currentActionList.size()
            && m_currentActionList.at(*selection.begin())->isStartConditional();
    }
    default:
        return m_listView->hasSelection();
    }
}

// The boxes stay in place; each controller is told to refresh what it shows of the library, so the
// selection and scroll position are kept.
void SubroutineEditor::libraryChanged()
{
    for (StepBox *box : std::as_const(m_currentActionList))
        box->actionController()->updatedLibrary();
}

void SubroutineEditor::subroutinesChanged()
{
    for (StepBox *box : std::as_const(m_currentActionList))
        box->actionController()->updatedSubroutineList();
}

// Tells listeners of the signal and observers of the local notification. The editor is one of
// those observers, so its current boxes receive the new subroutine list this way.
void SubroutineEditor::resetSubroutineList()
{
    emit subroutineListChanged();
    vx::NotificationCenter::local().post(SubroutinesChangedNotification);
}

QPoint SubroutineEditor::scrollPosition() const
{
    return { m_scrollArea->horizontalScrollBar()->value(),
        m_scrollArea->verticalScrollBar()->value() };
}

// Call it after the layout: the scroll bars limit a value to their present range, so a position
// restored too early could be cut short. In a list that has become shorter, the same limit ends at
// the bottom.
void SubroutineEditor::restoreScrollPosition(const QPoint &point)
{
    m_scrollArea->horizontalScrollBar()->setValue(point.x());
    m_scrollArea->verticalScrollBar()->setValue(point.y());
}
