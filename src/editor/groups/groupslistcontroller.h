#pragma once

#include "model/vxgroup.h"
#include "platform/core/notificationcenter.h"
#include "src/editor/groups/groupeditor.h"

#include <QObject>
#include <QPointer>

class GroupManager;
class QAbstractListModel;
class RowMoveTableView;

// The drag type of a row of the group list.
inline const QString VX7_GROUPS_MOVE_ROWS_TYPE = QStringLiteral("VX7_GROUPS_MOVE_ROWS_TYPE");

// The list of the user's own groups: new, duplicate, delete, sort, rename in place and
// reordering by drag, all made by the group manager. It owns the editor of the selected
// group's entries, whose view the groups pane shows beside the list. Built-in groups are
// neither shown nor edited here.
//
// The manager announces every change; the list then rebuilds and keeps the group the user
// was on selected, wherever a sort, a move or a rename put it.
//
// Main thread only.
class GroupsListController : public QObject
{
    Q_OBJECT
public:
    // The manager and library default to the shared ones.
    explicit GroupsListController(const CleanerPaletteFactory &paletteFactory = {},
        GroupManager *manager = nullptr, ClientCleanerLibrary *library = nullptr,
        QObject *parent = nullptr);
    ~GroupsListController() override;

    QWidget *view() const { return m_view; }
    // The view of the entries' editor.
    QWidget *associatedEditorView() const;
    GroupEditor *groupEditor() const { return m_groupEditor; }
    RowMoveTableView *groupsTableView() const { return m_table; }

    // The name of the group last selected; "" before any.
    const QString &selectedGroup() const { return m_selectedGroup; }
    // The selected row, -1 for none.
    int selectedRow() const;
    void selectRow(int row);

    // Nothing to do when the pane is shown or the data changed: the manager announces every
    // change itself.
    void attachedToWindowNotification(QWidget *window) { Q_UNUSED(window); }
    void dataChanged() { }

    void newGroup();
    void duplicateGroup();
    void deleteGroup();
    // Ascending by name; descending when `descending`. The sort button asks for descending
    // while Alt (the Option key) is held.
    void sortGroup(bool descending);
    void renameGroup(int row, const QString &name);
    // Moves the group at `row` before the group that was at `destination`.
    void moveGroup(int row, int destination);

    // Selects the group named selectedGroup(), or the last row when no group has that name.
    void reselect();
    // Reloads the names and selects the group that was selected, by identity; when it is gone,
    // the row it was on (or the new last row).
    void rebuildGroupList();

private:
    void buildView();
    void selectionDidChange();

    GroupManager &m_manager;
    QPointer<QWidget> m_view;
    RowMoveTableView *m_table = nullptr;
    QAbstractListModel *m_model = nullptr;
    GroupEditor *m_groupEditor = nullptr;
    QString m_selectedGroup;
    // The group the selection is on, to find it again after the list changed under it.
    std::weak_ptr<VXGroup> m_selectedGroupObject;
    QStringList m_groupNames;
    bool m_rebuilding = false;
    vx::NotificationCenter::Token m_observer = 0;
};
