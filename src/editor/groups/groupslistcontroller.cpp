/*
 * Shows the user's groups as a one-column table and turns button clicks, in-place edits and row
 * drags into calls on the group manager. The model keeps no copy of the list: it reads the manager
 * whenever the view asks, and a reset makes the view ask again. Changes come back through
 * VXGroupManagerUpdatedNotification, which runs rebuildGroupList(); that restores the selection by
 * group identity and then hands the selected group to the group editor. Selection signals are
 * ignored while m_rebuilding is set, so the editor gets just the final state of a rebuild.
 */
#include "src/editor/groups/groupslistcontroller.h"

#include "model/groupmanager.h"
#include "src/editor/groups/rowmovetableview.h"

#include <QAbstractListModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// The user groups by name; an edit of a name asks the manager to rename the group.
class GroupNamesModel : public QAbstractListModel
{
public:
    GroupNamesModel(GroupManager &manager, GroupsListController *controller)
        : QAbstractListModel(controller)
        , m_manager(manager)
        , m_controller(controller)
    {
    }

    void reload()
    {
        // There are no cached rows to refill, so an empty reset is enough. It also drops the
        // view's selection, which is why rebuildGroupList() reads the selected row before calling
        // this.
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat, so a valid parent, meaning a row, has no children.
        return parent.isValid() ? 0 : int(m_manager.groupCount());
    }

    QVariant headerData(int, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return GroupsListController::tr("Groups");
        return {};
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        // Display and edit roles share this value, so the in-place editor opens with the current
        // name. A row without a group gives an empty string.
        const VXGroupPtr group = m_manager.groupAtIndex(index.row());
        return group ? group->groupName() : QString();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        // The drag flag lets the view start a row drag. No drop flag is needed, because
        // RowMoveTableView handles drops itself without asking the model.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
            | Qt::ItemIsDragEnabled;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid())
            return false;
        // The new name goes through the controller to the manager, and no dataChanged signal is
        // emitted here; the row is redrawn by the rebuild that follows the manager's notification.
        // True means that the edit was passed on, whatever the manager made of it.
        m_controller->renameGroup(index.row(), value.toString());
        return true;
    }

private:
    GroupManager &m_manager;
    GroupsListController *m_controller;
};

} // namespace

GroupsListController::GroupsListController(const CleanerPaletteFactory &paletteFactory,
    GroupManager *manager, ClientCleanerLibrary *library, QObject *parent)
    : QObject(parent)
    , m_manager(manager ? *manager : GroupManager::sharedManager())
{
    // The editor and the view must both exist before rebuildGroupList() runs below, since that
    // reads the table's selection and attaches a group to the editor.
    m_groupEditor = new GroupEditor(paletteFactory, library, this);
    buildView();
    m_observer = vx::NotificationCenter::local().addObserver(VXGroupManagerUpdatedNotification,
        nullptr, [this](const vx::Notification &) { rebuildGroupList(); });
    rebuildGroupList();
}

GroupsListController::~GroupsListController()
{
    // The observer's lambda captures this, so it is removed before anything is torn down. The view
    // is held by a QPointer: if a parent widget has already destroyed it, the delete acts on null
    // and does nothing. The model and the editor are children of this object and go later, with
    // the QObject base.
    vx::NotificationCenter::local().removeObserver(m_observer);
    delete m_view;
}

QWidget *GroupsListController::associatedEditorView() const
{
    return m_groupEditor->view();
}

void GroupsListController::buildView()
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("GroupsList"));
    m_table = new RowMoveTableView(VX7_GROUPS_MOVE_ROWS_TYPE, m_view);
    m_table->setObjectName(QStringLiteral("groupsTableView"));
    m_model = new GroupNamesModel(m_manager, this);
    m_table->setModel(m_model);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->setShowGrid(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    connect(m_table, &RowMoveTableView::rowMoveRequested, this, &GroupsListController::moveGroup);
    // setModel() installs a new selection model, so this connection has to come after it; a later
    // setModel() would leave it attached to the old one.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &GroupsListController::selectionDidChange);

    const auto button = [this](const QString &name, const QString &title, const QString &tip) {
        auto *b = new QPushButton(title, m_view);
        b->setObjectName(name);
        b->setToolTip(tip);
        return b;
    };
    QPushButton *newButton = button(QStringLiteral("newGroup"), tr("New"), tr("Make a new group"));
    QPushButton *duplicateButton = button(
        QStringLiteral("duplicateGroup"), tr("Duplicate"), tr("Make a copy of the selected group"));
    QPushButton *deleteButton
        = button(QStringLiteral("deleteGroup"), tr("Delete"), tr("Delete the selected group"));
    QPushButton *sortButton = button(QStringLiteral("sortGroup"), tr("Sort"),
        tr("Sort the groups by name (with Alt held: in reverse order)"));
    connect(newButton, &QPushButton::clicked, this, &GroupsListController::newGroup);
    connect(duplicateButton, &QPushButton::clicked, this, &GroupsListController::duplicateGroup);
    connect(deleteButton, &QPushButton::clicked, this, &GroupsListController::deleteGroup);
    // Alt is read at the moment of the click, so it need not have been held when the button got
    // focus.
    connect(sortButton, &QPushButton::clicked, this,
        [this] { sortGroup(QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier)); });

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : { newButton, duplicateButton, deleteButton, sortButton })
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
}

int GroupsListController::selectedRow() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void GroupsListController::selectRow(int row)
{
    // An out-of-range row, including the -1 used for no row, clears the selection. The range comes
    // live from the manager, so a row it has just returned for a new group is already valid here.
    if (row < 0 || row >= m_model->rowCount()) {
        m_table->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row, 0);
    m_table->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_table->scrollTo(index);
}

void GroupsListController::selectionDidChange()
{
    // During a rebuild the row numbers and the selection are in flux; rebuildGroupList() calls
    // this method once itself when both are settled.
    if (m_rebuilding)
        return;
    // With no selection the remembered name and object stay as they were, so reselect() can still
    // use the name. The editor is attached only when the group object differs, so a rename or a
    // move of the same group does not reload its entries from here.
    const VXGroupPtr group = m_manager.groupAtIndex(selectedRow());
    if (group) {
        m_selectedGroup = group->groupName();
        m_selectedGroupObject = group;
    }
    // Without a selected group the editor shows none, so nothing is edited in a group that was
    // deleted.
    if (group != m_groupEditor->currentGroup())
        m_groupEditor->attachToGroup(group);
}

void GroupsListController::newGroup()
{
    selectRow(int(m_manager.addNewGroup()));
    dataChanged();
}

void GroupsListController::duplicateGroup()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    selectRow(int(m_manager.duplicateGroupAtIndex(row)));
    dataChanged();
}

void GroupsListController::deleteGroup()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // The manager answers the row to select after the deletion; a row outside the shortened list
    // clears the selection.
    selectRow(int(m_manager.deleteGroupAtIndex(row)));
    dataChanged();
}

void GroupsListController::sortGroup(bool descending)
{
    m_manager.sortGroups(descending);
    dataChanged();
}

void GroupsListController::renameGroup(int row, const QString &name)
{
    m_manager.renameGroupAtIndex(row, name);
    dataChanged();
}

void GroupsListController::moveGroup(int row, int destination)
{
    // The destination is counted in the list as it stands before the move and may equal the group
    // count, which means the end of the list.
    m_manager.moveGroupsFromIndexes({ row }, destination);
    dataChanged();
}

void GroupsListController::reselect()
{
    // Uses the names stored by the last rebuild and relies on their order matching the rows. With
    // no groups the fallback is 0 - 1 = -1, which clears the selection.
    const qsizetype row = m_groupNames.indexOf(m_selectedGroup);
    selectRow(int(row >= 0 ? row : m_manager.groupCount() - 1));
}

void GroupsListController::rebuildGroupList()
{
    const int previousRow = selectedRow();
    m_rebuilding = true;
    m_groupNames = m_manager.userCreatedGroupNames();
    static_cast<GroupNamesModel *>(m_model)->reload();
    int row = -1;
    if (previousRow >= 0) {
        // The identity lookup follows the group through a sort, move or rename. If it is gone, the
        // old row is capped to the last one: with row 4 selected and 4 groups left, min(4, 3)
        // selects row 3; with none left the result is -1 and nothing is selected.
        row = int(m_manager.userCreatedGroups()->indexOfObject(m_selectedGroupObject.lock()));
        if (row < 0)
            row = std::min(previousRow, int(m_manager.groupCount()) - 1);
    }
    selectRow(row);
    m_rebuilding = false;
    // Runs after the flag is cleared, or it would return at once. It picks up a changed name of
    // the selected group and detaches the editor when no group is left.
    selectionDidChange();
}
