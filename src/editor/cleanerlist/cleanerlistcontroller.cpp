/*
 * Runs a searchable table of cleaners over a store and keeps the editor beside it on the selected
 * one. Edits go to the store; its change notice reloads m_complete, the search narrows that to
 * m_filtered, and the table model reads m_filtered by row. Selection changes end in
 * checkIfEditorShouldBeDisplayed, which attaches the editor. A UUID in the user defaults remembers
 * the selection and lets other code choose the cleaner shown. Row numbers hold only until the next
 * rebuild, so work that spans a store call keeps a UUID instead.
 */
#include "src/editor/cleanerlist/cleanerlistcontroller.h"

#include "common/foundation/arrayutilities.h"
#include "model/customcleanerstore.h"
#include "model/groupmanager.h"
#include "model/legacy/vxcleanerimporter.h"
#include "model/modelservices.h"
#include "platform/core/contenttypes.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/gui/alerts.h"
#include "platform/gui/filepanels.h"
#include "src/editor/cleanerlist/openedcleanerquestion.h"
#include "src/editor/subroutineeditor.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace
{

// The English text doubles as the lookup key, so rewording a literal at a call also changes the
// key its translation is found under.
QString text(const char *key)
{
    return vx::localized(QString::fromUtf8(key), QStringLiteral("CleanerEditor"));
}

} // namespace

// The table's rows: the filtered list of the controller, one editable "name" column.
class CleanerListModel : public QAbstractListModel
{
public:
    // As a QObject child the model is deleted together with the controller whose rows it reads; it
    // stores no rows itself.
    explicit CleanerListModel(CleanerListController *list)
        : QAbstractListModel(list)
        , m_list(list)
    {
    }

    // The controller has already replaced its rows when this runs, so the views are told to start
    // over, not which rows moved. A reset also empties the table's selection, which is why
    // updateWithSearchString notes the selected UUID first and selects it again afterwards.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex &parent) const override
    {
        // Just the invisible root has rows. Without this test each cleaner would claim the whole
        // list again as its children.
        return parent.isValid() ? 0 : int(m_list->filteredListArray().size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // An index can outlive the rows it was made for, because m_filtered is replaced before the
        // reset is announced.
        if (!index.isValid() || index.row() >= m_list->filteredListArray().size())
            return {};
        // The edit role returns the name too, so the in-place editor opens with the present name
        // and not empty.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_list->filteredListArray().at(index.row()).name();
        if (role == Qt::ToolTipRole)
            return m_list->filteredListArray().at(index.row()).description();
        return {};
    }

    QVariant headerData(int, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QStringLiteral("name");
        return {};
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid()
            || index.row() >= m_list->filteredListArray().size())
            return false;
        // The UUID is copied out first: the rename can make the store announce a change, which
        // replaces m_filtered while this call is still running.
        const QString uuid = m_list->filteredListArray().at(index.row()).uuid();
        m_rename(uuid, value.toString());
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Rows themselves do not accept drops, so Qt turns a drop over a row into the gap above or
        // below it. The gaps belong to the root, which is the invalid index.
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable
            | Qt::ItemIsDragEnabled;
    }

    QStringList mimeTypes() const override
    {
        return { CleanerListController::MoveType, QStringLiteral("text/uri-list") };
    }

    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        QList<int> rows;
        for (const QModelIndex &index : indexes)
            if (!rows.contains(index.row()))
                rows.append(index.row());
        // Top-to-bottom order, whatever order the rows were selected in, decides which of two
        // cleaners with the same name gets the plain file name and which the numbered one.
        std::sort(rows.begin(), rows.end());
        return m_list->mimeDataForRows(rows);
    }

    Qt::DropActions supportedDropActions() const override
    {
        return Qt::MoveAction | Qt::CopyAction;
    }
    Qt::DropActions supportedDragActions() const override
    {
        // Copying is offered beside moving because one drag can end either inside this list, as a
        // reordering, or in another program, as files.
        return Qt::MoveAction | Qt::CopyAction;
    }

    bool canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
        const QModelIndex &parent) const override
    {
        // Tested for presence and not for sign, because validateDrop answers -1 when it accepts
        // files.
        return m_list->validateDrop(data, proposedRow(row, parent)).has_value();
    }

    bool dropMimeData(
        const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent) override
    {
        // Just the verdict is used here; acceptDrop clamps the row of a move itself.
        if (!m_list->validateDrop(data, proposedRow(row, parent)))
            return false;
        if (!data->hasFormat(CleanerListController::MoveType)) {
            // A dropped file may bring a question (a cleaner of the person's edited since): it
            // is asked once the drop is over, not while the dragging program waits for it.
            auto files = std::make_shared<QMimeData>();
            // The drag's own data does not outlast the drop, so the addresses are copied. The
            // shared pointer captured below keeps the copy alive until the delayed call has run.
            files->setUrls(data->urls());
            // With m_list as the context object, Qt drops the call if the controller is destroyed
            // first. The row is worked out now, while the parent index is still valid.
            QTimer::singleShot(0, m_list, [list = m_list, files, at = proposedRow(row, parent)] {
                list->acceptDrop(files.get(), at);
            });
            return false;
        }
        m_list->acceptDrop(data, proposedRow(row, parent));
        // The store's change notice has rebuilt the rows; nothing for the view to remove.
        return false;
    }

    // Must be set before a name can be edited, since setData calls it unchecked and an empty
    // std::function throws. buildView sets it before it gives the model to the table.
    std::function<void(const QString &, const QString &)> m_rename;

private:
    // A drop on a row goes above it; a drop below the last row goes to the end.
    int proposedRow(int row, const QModelIndex &parent) const
    {
        // With 5 rows shown, a drop on row 2 gives 2, a drop in the gap before row 3 gives 3, and
        // a drop in the empty space below, which Qt reports as row -1 without a parent, gives 5.
        if (parent.isValid())
            return parent.row();
        return row < 0 ? int(m_list->filteredListArray().size()) : row;
    }

    CleanerListController *m_list;
};

namespace
{

// The table hands Delete to the list and keeps the rest.
class CleanerTableView : public QTableView
{
public:
    // While this is unset, the delete keys go to QTableView like the others.
    std::function<void()> deletePressed;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The editing test keeps these keys from deleting a cleaner while its name is being typed.
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
            && state() != QAbstractItemView::EditingState && deletePressed) {
            deletePressed();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

} // namespace

// A null manager selects the shared store. m_usesSharedStore remembers that choice because
// importOlderDatabase passes on the group manager only in that case.
CleanerListController::CleanerListController(CustomCleanerStore *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager ? *manager : CustomCleanerStore::shared())
    , m_usesSharedStore(manager == nullptr)
    , m_editor(std::make_unique<SubroutineEditor>())
{
    // The widgets have to exist first: setupList fills the table's model and reselect works on its
    // selection.
    buildView();
    m_observer
        = vx::NotificationCenter::local().addObserver(VXCustomCleanersChangedNotification, nullptr,
            [this](const vx::Notification &notification) { cleanerListChanged(notification); });
    const bool multiple = vx::UserDefaults::standard().boolForKey(MultipleSelectionKey);
    // In both modes the buttons for deleting, duplicating and exporting act on one cleaner, the
    // one selectedRow picks.
    m_table->setSelectionMode(
        multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    m_importButton->hide();
    setupList();
    reselect();
    // This sets the flag that the next call reads to decide whether the import button shows. The
    // check already made inside setupList came too early for it.
    checkForOlderDatabases();
    checkIfEditorShouldBeDisplayed();
    // A cleaner chosen from elsewhere (a file opened and imported) becomes the one shown.
    connect(&vx::UserDefaults::standard(), &vx::UserDefaults::valueChanged, this,
        [this](const QString &key) {
            if (key != CurrentUUIDKey)
                return;
            const QString uuid = vx::UserDefaults::standard().stringForKey(CurrentUUIDKey);
            // The comparison stops an echo. selectItemWithUUID writes this same key after it has
            // selected the row, so when that write is announced here the two UUIDs are equal and
            // nothing more happens.
            if (!uuid.isEmpty() && uuid != uuidOfSelectedItem())
                selectItemWithUUID(uuid);
        });
}

CleanerListController::~CleanerListController()
{
    // The observer goes first, so that a store notice cannot reach a controller that is being
    // taken apart.
    vx::NotificationCenter::local().removeObserver(m_observer);
    m_editor.reset();
    delete m_view.data();
}

// The widgets are created without a parent and become children of m_view as the layouts take them
// in, so deleting m_view deletes them too. The table model belongs to the controller instead.
void CleanerListController::buildView()
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("CCList"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(text("Search"));
    m_searchField->setClearButtonEnabled(true);
    // Runs at each change of the text, clearing included; an empty search brings the whole list
    // back.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &search) {
        m_lastSearch = search.toLower();
        updateWithSearchString(m_lastSearch);
    });
    layout->addWidget(m_searchField);

    auto *table = new CleanerTableView;
    table->deletePressed = [this] { deleteCleaner(); };
    m_table = table;
    m_table->setObjectName(QStringLiteral("ccTableView"));
    m_model = new CleanerListModel(this);
    m_model->m_rename
        = [this](const QString &uuid, const QString &name) { m_manager.renameID(uuid, name); };
    m_table->setModel(m_model);
    m_table->horizontalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setDragEnabled(true);
    m_table->setAcceptDrops(true);
    m_table->setDropIndicatorShown(true);
    m_table->setDragDropMode(QAbstractItemView::DragDrop);
    m_table->setDefaultDropAction(Qt::MoveAction);
    // setModel replaces the table's selection model, so this connection has to wait until after
    // it, and would have to be made again after another setModel.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { checkIfEditorShouldBeDisplayed(); });
    layout->addWidget(m_table, 1);

    m_importButton = new QPushButton(text("Import Older Cleaners…"));
    m_importButton->setObjectName(QStringLiteral("importButton"));
    connect(
        m_importButton, &QPushButton::clicked, this, &CleanerListController::importOlderDatabase);
    layout->addWidget(m_importButton);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    // One row per button: object name, label, tool tip and the method it calls. The order here is
    // the order on screen, and label and tip are also translation keys.
    const struct {
        const char *name;
        const char *label;
        const char *tip;
        void (CleanerListController::*action)();
    } commands[] = {
        { "newButton", "+", "New Cleaner", &CleanerListController::newCleaner },
        { "deleteButton", "−", "Delete Cleaner", &CleanerListController::deleteCleaner },
        { "duplicateButton", "Duplicate", "Duplicate Cleaner",
            &CleanerListController::duplicateCleaner },
        { "exportButton", "Export…", "Export Cleaner", &CleanerListController::exportCleaner },
    };
    for (const auto &command : commands) {
        auto *button = new QPushButton(text(command.label));
        button->setObjectName(QString::fromLatin1(command.name));
        button->setToolTip(text(command.tip));
        // Keeps Return from pressing the button when the list sits in a dialog.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, command.action);
        // The one-character buttons stay small so the named ones keep their labels whole.
        if (button->text().size() == 1)
            button->setFixedWidth(button->fontMetrics().height() * 2);
        buttons->addWidget(button);
    }
    // Built apart from the table above because its action takes an argument: the state of the Alt
    // key at the moment of the click.
    auto *sort = new QPushButton(text("Sort"));
    sort->setObjectName(QStringLiteral("sortButton"));
    sort->setToolTip(text("Sort by name (with Alt: descending)"));
    sort->setAutoDefault(false);
    connect(sort, &QPushButton::clicked, this,
        [this] { sortCleaners(QApplication::keyboardModifiers().testFlag(Qt::AltModifier)); });
    buttons->addWidget(sort);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

QWidget *CleanerListController::associatedEditorView() const
{
    return m_editor->view();
}

void CleanerListController::setEmptyListNoticeView(QWidget *notice)
{
    m_emptyListNotice = notice;
    // The rows may have been set up before the notice arrived, so its visibility is brought into
    // line at once.
    checkIfEditorShouldBeDisplayed();
}

void CleanerListController::attachedToWindowNotification(QWidget *window)
{
    m_editor->attachedToWindowNotification(window);
    // The window's menu bar reaches the step commands (each window has its own on this desktop).
    if (auto *main = qobject_cast<QMainWindow *>(window))
        m_editor->installMenus(main->menuBar());
    selectItemWithUUID(vx::UserDefaults::standard().stringForKey(CurrentUUIDKey));
}

QWidget *CleanerListController::parentWindow() const
{
    // A widget without a parent is its own window, so the result is null only when the view is
    // gone.
    return m_view ? m_view->window() : nullptr;
}

int CleanerListController::selectedRow() const
{
    // The row selected last: the current index when it is selected, else the highest.
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    // The current index may rest on a row that is no longer selected. With rows 1, 3 and 5
    // selected and 3 current, the answer is 3; after a Ctrl-click takes 3 out of the selection it
    // stays current, and the answer becomes 5.
    if (current.isValid() && m_table->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    int highest = -1;
    for (const QModelIndex &index : rows)
        highest = std::max(highest, index.row());
    return highest;
}

std::optional<VXListItem> CleanerListController::selectedItem() const
{
    const int row = selectedRow();
    if (row < 0 || row >= m_filtered.size())
        return std::nullopt;
    // A copy, so it stays usable after the rows have been rebuilt; deleteCleaner depends on that.
    return m_filtered.at(row);
}

QString CleanerListController::uuidOfSelectedItem() const
{
    const std::optional<VXListItem> item = selectedItem();
    return item ? item->uuid() : QString();
}

// Makes the row both current and selected, so that selectedRow then returns it. ClearAndSelect
// reduces a multiple selection to this one row.
void CleanerListController::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    m_table->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_table->scrollTo(index);
}

// A UUID that the search hides counts as not found, as does a null one. The result is true in
// these cases too, so it does not tell whether the cleaner was there.
bool CleanerListController::selectItemWithUUID(const QString &uuid)
{
    if (!uuid.isNull()) {
        for (int row = 0; row < m_filtered.size(); ++row) {
            if (m_filtered.at(row).uuid() == uuid) {
                selectRow(row);
                vx::UserDefaults::standard().setObject(uuid, CurrentUUIDKey);
                return true;
            }
        }
    }
    // Without a match the last row is taken: with 4 rows shown, row 3. The user default is left
    // alone, so the remembered cleaner is not replaced by this stand-by choice.
    if (!m_filtered.isEmpty())
        selectRow(int(m_filtered.size()) - 1);
    return true;
}

void CleanerListController::reselect()
{
    selectItemWithUUID(vx::UserDefaults::standard().stringForKey(CurrentUUIDKey));
}

// Fetches the rows from the store again and applies the last search to them, so that a filter in
// use survives a change in the store.
void CleanerListController::setupList()
{
    m_complete = m_manager.listItemArray();
    updateWithSearchString(m_lastSearch);
}

void CleanerListController::updateWithSearchString(const QString &search)
{
    // The selection is kept by identity, so the highlighted row stays the edited cleaner.
    const QString selectedUUID = m_table->selectionModel() ? uuidOfSelectedItem() : QString();
    const int previousRow = m_table->selectionModel() ? selectedRow() : -1;

    // From here on the table's row numbers no longer fit m_filtered, which is why the UUID and the
    // row had to be read above.
    m_filtered.clear();
    if (search.isEmpty()) {
        m_filtered = m_complete;
    } else {
        const QStringList words = search.toLower().split(u' ', Qt::SkipEmptyParts);
        // Words must all match unless the user chose otherwise.
        const vx::UserDefaults &defaults = vx::UserDefaults::standard();
        const bool all = !defaults.objectForKey(FilterUsesAndKey).isValid()
            || defaults.boolForKey(FilterUsesAndKey);
        for (const VXListItem &item : std::as_const(m_complete)) {
            const QString name = item.name().toLower();
            const auto contains = [&name](const QString &word) { return name.contains(word); };
            // Order and position in the name do not matter: "log  old" gives the words "log" and
            // "old", and "Old Logs" passes. "Log files" passes only when one matching word is
            // enough. A search of nothing but spaces leaves no words and lets each item through;
            // std::any_of alone would reject them, as it is false for an empty range.
            const bool passes = words.isEmpty()
                || (all ? std::all_of(words.cbegin(), words.cend(), contains)
                        : std::any_of(words.cbegin(), words.cend(), contains));
            if (passes)
                m_filtered.append(item);
        }
    }
    {
        // Silences the selection model's own signals but not the reset it receives, so selectRow
        // does not start checkIfEditorShouldBeDisplayed in the middle of the rebuild. The braces
        // end the silence before the explicit call below.
        const QSignalBlocker blocker(m_table->selectionModel());
        m_model->reload();
        int row = -1;
        for (int i = 0; i < m_filtered.size() && !selectedUUID.isEmpty(); ++i)
            if (m_filtered.at(i).uuid() == selectedUUID)
                row = i;
        // When the selected cleaner is gone or filtered out, its position decides. With row 4 of 5
        // selected and 4 rows left, min(4, 3) gives row 3. If nothing was selected before, row
        // stays -1 and the call after this block selects the first row.
        if (row < 0 && previousRow >= 0 && !m_filtered.isEmpty())
            row = std::min(previousRow, int(m_filtered.size()) - 1);
        if (row >= 0)
            selectRow(row);
    }
    // The editor follows once, after the rows are in place.
    checkIfEditorShouldBeDisplayed();
}

void CleanerListController::cleanerListChanged(const vx::Notification &notification)
{
    // The rows are reloaded before the selection, because a cleaner just added has no row until
    // then. A notice without a UUID keeps the selection that the reload restored.
    setupList();
    const QString uuid = notification.userInfo.value(QStringLiteral("uuid")).toString();
    if (!uuid.isEmpty())
        selectItemWithUUID(uuid);
}

bool CleanerListController::libraryIsFull() const
{
    // Counts m_complete and not m_filtered, so that a search in use does not hide that the limit
    // is reached.
    if (m_complete.size() < MaximumCleaners)
        return false;
    VXModelServices::beep();
    vx::log("Error: Maximum entries (%d) for custom cleaner library reached!", MaximumCleaners);
    return true;
}

void CleanerListController::newCleaner()
{
    if (libraryIsFull())
        return;
    selectItemWithUUID(m_manager.makeNewCleaner());
}

void CleanerListController::duplicateCleaner()
{
    if (libraryIsFull())
        return;
    const QString uuid = m_manager.duplicateID(uuidOfSelectedItem());
    if (!uuid.isEmpty())
        selectItemWithUUID(uuid);
}

void CleanerListController::deleteCleaner()
{
    const std::optional<VXListItem> item = selectedItem();
    if (!item) {
        VXModelServices::beep();
        return;
    }
    vx::Alert alert;
    alert.messageText = text("Delete Custom Cleaner and its subroutines");
    alert.informativeText = text("Are you sure you want to delete the Custom Cleaner named \"%@\" "
                                 "along with any subroutines?")
                                .replace(QStringLiteral("%@"), item->name());
    // The answer is compared by position: the first button confirms. Swapping the labels would
    // make Cancel delete.
    alert.buttons = { text("Delete"), text("Cancel") };
    alert.window = parentWindow();
    if (vx::Alerts::shared().run(alert) != vx::Alerts::FirstButton)
        return;

    const int row = selectedRow();
    const int count = int(m_filtered.size());
    // The neighbour is picked while the row numbers still fit. Of 3 rows, deleting row 2 moves to
    // row 1, and deleting row 0 also moves to row 1, which becomes row 0 afterwards. A single row
    // has no neighbour, so next stays 0.
    int next = row;
    if (count > 1)
        next = row == count - 1 ? row - 1 : row + 1;
    // Reached when the selection went away while the alert was open and at most one row is shown.
    if (next < 0) {
        VXModelServices::beep();
        return;
    }
    // Selecting the neighbour also writes its UUID to the user defaults, so they do not go on
    // naming the deleted cleaner.
    if (count > 1)
        selectItemWithUUID(m_filtered.at(next).uuid());
    // With one row shown there is no neighbour for the editor to move to, so it lets go of the
    // cleaner before the store deletes it.
    if (m_model->rowCount(QModelIndex()) == 1)
        m_editor->attachToCleaner(nullptr);
    // item was copied before the selection moved, so its UUID still names the cleaner the question
    // was about.
    m_manager.deleteID(item->uuid());
}

void CleanerListController::sortCleaners(bool descending)
{
    // Sorting moves the rows, so the selection is carried over by UUID. The store's flag is the
    // opposite of this method's parameter.
    const QString uuid = uuidOfSelectedItem();
    m_manager.sortCleaners(!descending);
    if (!uuid.isEmpty())
        selectItemWithUUID(uuid);
    else
        reselect();
}

// For an unknown UUID the result is false and error stays untouched, so a caller cannot count on
// an error text after a failure.
bool CleanerListController::writeCleanerFile(
    const QString &uuid, const QString &path, vx::Error *error) const
{
    const VXCleanerPtr cleaner = m_manager.itemForID(uuid);
    if (!cleaner)
        return false;
    return vx::PropertyList::writeFile(
        path, cleaner->dictionary(), vx::PropertyList::Format::Xml, error);
}

void CleanerListController::exportCleaner()
{
    const QString uuid = uuidOfSelectedItem();
    const VXCleanerPtr cleaner = m_manager.itemForID(uuid);
    if (!cleaner)
        return;
    vx::SavePanelRequest request;
    request.nameFieldValue = safeFileName(cleaner->name());
    request.nameFilters = { text("Cleaner files (*.vxcleaner)") };
    request.window = parentWindow();
    const vx::SavePanelResult result = vx::FilePanels::shared().runSavePanel(request);
    if (!result.accepted || result.path.isEmpty())
        return;
    vx::Error error;
    if (writeCleanerFile(uuid, result.path, &error))
        return;
    // The user asked for a file: say so when it could not be written.
    vx::Alert alert;
    alert.messageText = text("The cleaner could not be exported.");
    // The error is empty if the cleaner disappeared while the save panel was open, because nothing
    // was written then; the path is shown in its place.
    alert.informativeText = error ? error.localizedDescription() : result.path;
    alert.window = parentWindow();
    vx::Alerts::shared().run(alert);
}

void CleanerListController::checkForOlderDatabases()
{
    // The answer is kept in a member because checkIfEditorShouldBeDisplayed needs it at each
    // selection change.
    m_olderDatabaseExists = VXCleanerImporter::olderDatabaseExists();
}

void CleanerListController::importOlderDatabase()
{
    // Into this list's store; the old groups go to the group manager when the list works on
    // the shared store.
    GroupManager *groups = m_usesSharedStore ? &GroupManager::sharedManager() : nullptr;
    const VXImportResult result = VXCleanerImporter(m_manager, groups).importFromOlderDatabases();
    // An import that added something and recognised each class leaves no log entry.
    if (!result.addedAnything() || !result.unknownClasses.isEmpty())
        vx::log("%@", result.summary());
    checkIfEditorShouldBeDisplayed();
}

// Tells three states apart: a selection, rows without a selection, and no rows. In the second it
// selects row 0, and the signal from that leads back here in the first state, where the editor is
// attached.
void CleanerListController::checkIfEditorShouldBeDisplayed()
{
    QWidget *editorView = m_editor->view();
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
    if (!selected.isEmpty()) {
        if (m_emptyListNotice)
            m_emptyListNotice->hide();
        if (editorView)
            editorView->show();
        // selectedRows need not come in table order, so the topmost row is searched for: with rows
        // 3 and 1 selected, the editor shows row 1.
        int first = selected.first().row();
        for (const QModelIndex &index : selected)
            first = std::min(first, index.row());
        if (first < m_filtered.size()) {
            const VXCleanerPtr cleaner = m_manager.itemForID(m_filtered.at(first).uuid());
            // This runs after each search and store change, so the comparison spares the editor a
            // new attach to the cleaner it already shows.
            if (cleaner && cleaner != m_editor->cleaner())
                m_editor->attachToCleaner(cleaner);
        }
    } else if (!m_filtered.isEmpty()) {
        if (m_emptyListNotice)
            m_emptyListNotice->hide();
        if (editorView)
            editorView->show();
        selectRow(0);
    } else {
        if (editorView)
            editorView->hide();
        if (m_emptyListNotice)
            m_emptyListNotice->show();
    }
    // Asks the store for its count and not m_filtered, so a search without hits does not bring the
    // import button up.
    m_importButton->setVisible(m_olderDatabaseExists && m_manager.count() == 0);
}

// Turns a cleaner's name into one usable file name. "../a/b" becomes "..-a-b" once the path
// separators are replaced, then "-a-b" without the leading dots, which would hide the file on
// Unix. A name such as "..." has nothing left and becomes the localized "Untitled". The extension
// is added last.
QString CleanerListController::safeFileName(const QString &cleanerName)
{
    QString name = cleanerName;
    name.replace(u'/', u'-');
    name.replace(QChar(u'\0'), u'-');
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    name = name.trimmed();
    if (name.isEmpty())
        name = vx::localized(QStringLiteral("Untitled"));
    return name + u'.' + FileExtension;
}

QStringList CleanerListController::namesOfPromisedFilesDroppedAtDestination(
    const QString &folder, const QList<int> &rows)
{
    QStringList names;
    const QDir destination(folder);
    for (int row : rows) {
        if (row < 0 || row >= m_filtered.size() || !m_manager.exists(m_filtered.at(row).uuid()))
            continue;
        // Two cleaners of one name in one drag get two files.
        const QString base = safeFileName(m_filtered.at(row).name());
        QString name = base;
        // Three cleaners called "Logs" get "Logs", "Logs 2" and "Logs 3", each with the extension,
        // which is cut off together with its dot before the number goes in. Case is ignored
        // because some file systems treat "Logs" and "logs" as one file.
        for (int n = 2; names.contains(name, Qt::CaseInsensitive); ++n)
            name = QStringLiteral("%1 %2.%3")
                       .arg(base.chopped(FileExtension.size() + 1))
                       .arg(n)
                       .arg(FileExtension);
        vx::Error error;
        // A name is recorded after a successful write, so mimeDataForRows offers no address of a
        // file that is missing.
        if (writeCleanerFile(m_filtered.at(row).uuid(), destination.filePath(name), &error))
            names.append(name);
        else
            vx::log(
                "The cleaner file %@ could not be written: %@", destination.filePath(name), error);
    }
    return names;
}

QMimeData *CleanerListController::mimeDataForRows(const QList<int> &rows)
{
    auto *data = new QMimeData;
    // The move record holds one row number, so a drag of several rows carries files alone and
    // cannot reorder the list.
    if (rows.size() == 1)
        data->setData(MoveType, vx::PropertyList::write(QVariantList { rows.first() }));
    // Files dragged out land where the drop goes: they are written into a folder of their own
    // now and offered by address.
    m_dragFolder = std::make_unique<QTemporaryDir>(
        QDir::tempPath() + QStringLiteral("/vermilox-drag-XXXXXX"));
    // Without a usable folder the files are left out, but a single row can still be moved within
    // the list.
    if (m_dragFolder->isValid()) {
        QList<QUrl> urls;
        for (const QString &name :
            namesOfPromisedFilesDroppedAtDestination(m_dragFolder->path(), rows))
            urls.append(QUrl::fromLocalFile(QDir(m_dragFolder->path()).filePath(name)));
        data->setUrls(urls);
    }
    return data;
}

// No value refuses the drop. For a move the answer is the gap to insert at, from 0 to the number
// of rows; for files it is -1, since they bring no place in the order.
std::optional<int> CleanerListController::validateDrop(const QMimeData *data, int proposedRow) const
{
    if (!data)
        return std::nullopt;
    if (data->hasFormat(MoveType)) {
        // Reordering only makes sense while every row is shown.
        if (m_filtered.size() != m_complete.size())
            return std::nullopt;
        return std::clamp(proposedRow, 0, int(m_filtered.size()));
    }
    // A drag of several rows has no move record, so without this test dropping it back on the list
    // would import the cleaners' own files.
    if (m_dragFolder && data->hasUrls()) {
        // Our own files, dragged back in without a move: nothing to import.
        const QList<QUrl> urls = data->urls();
        if (!urls.isEmpty() && urls.first().toLocalFile().startsWith(m_dragFolder->path()))
            return std::nullopt;
    }
    // One suitable file is enough to accept the drop; acceptDrop passes over the unsuitable ones.
    for (const QUrl &url : data->urls()) {
        const QString type = vx::ContentTypes::typeForFile(url.toLocalFile());
        if (vx::ContentTypes::conformsTo(type, QLatin1String(vx::ContentTypes::Cleaner))
            || vx::ContentTypes::conformsTo(type, QLatin1String(vx::ContentTypes::Database6)))
            return -1;
    }
    return std::nullopt;
}

bool CleanerListController::acceptDrop(const QMimeData *data, int row)
{
    if (data->hasFormat(MoveType)) {
        const QVariantList moved = vx::PropertyList::read(data->data(MoveType)).toList();
        if (moved.isEmpty())
            return false;
        const int from = moved.first().toInt();
        // The number was taken from a row of m_filtered but is used on m_complete. The two agree
        // because validateDrop allows a move only while both have the same size.
        if (from < 0 || from >= m_complete.size())
            return false;
        const QString uuid = m_complete.at(from).uuid();
        // A drop above the first row moves the cleaner to the top.
        const qsizetype destination = std::clamp<qsizetype>(row, 0, m_complete.size());
        QList<VXListItem> order = m_complete;
        ArrayUtilities::moveObjectsFromIndexes(order, { from }, destination);
        QStringList uuids;
        for (const VXListItem &item : std::as_const(order))
            uuids.append(item.uuid());
        // The store receives the complete order, not just the one move. The rows may be rebuilt
        // during this call, so the cleaner is selected again by its UUID.
        m_manager.arrangeCleaners(uuids);
        selectItemWithUUID(uuid);
        return true;
    }

    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty())
        return false;
    const VXCleanerPtr current = m_editor->cleaner();
    const QString currentUUID = current ? current->uuid() : QString();
    // The import may replace the very cleaner being edited, so the editor lets go of it here and
    // looks it up again by UUID afterwards.
    m_editor->attachToCleaner(nullptr);
    // Cleaner files and old databases come in as every opened cleaner file does: a cleaner of
    // the person's that holds something else is never replaced without asking. The groups of
    // a database are not taken here.
    VXCleanerImporter importer(m_manager, nullptr);
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        const QString type = vx::ContentTypes::typeForFile(path);
        // An address that is not a local file gives an empty path and is skipped, as is a file of
        // no known type.
        if (path.isEmpty() || type.isEmpty())
            continue;
        if (vx::ContentTypes::conformsTo(type, QLatin1String(vx::ContentTypes::Cleaner))
            || vx::ContentTypes::conformsTo(type, QLatin1String(vx::ContentTypes::Database6))) {
            importer.importFromPath(path, openedCleanerQuestion(path, parentWindow()));
            if (m_manager.count() > 0)
                m_importButton->hide();
        }
    }
    // If the cleaner no longer exists, nothing is attached here and the call below goes by the
    // selection.
    if (const VXCleanerPtr again = m_manager.itemForID(currentUUID))
        m_editor->attachToCleaner(again);
    checkIfEditorShouldBeDisplayed();
    return true;
}
