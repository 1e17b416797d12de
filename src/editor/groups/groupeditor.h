#pragma once

#include "model/vxgroup.h"
#include "platform/core/color.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <set>

class QAbstractTableModel;
class QPushButton;
class QWidget;
class RowMoveTableView;
class ClientCleanerLibrary;

// The drag type of a row of a group's items.
inline const QString VX7_ITEMS_MOVE_ROWS_TYPE = QStringLiteral("VX7_ITEMS_MOVE_ROWS_TYPE");

// Makes the palette of cleaners shown beside a group's items: its user lists and its edit
// option hidden, and choosing a cleaner in it calls the invokable applyCleaner(QString) of
// `target`. The palette lives in a layer above the editor, so whoever builds the editor hands
// the maker in.
using CleanerPaletteFactory = std::function<QWidget *(QObject *target)>;

// Edits the entries of one user group: cleaners added from the palette beside it, labels,
// separators, colours, removal and reordering by drag. Every change is announced with the
// local "VXEditorGroupsChangedNotification" (object: the editor), which makes the group
// manager rewrite the shared list file and tell the other processes.
//
// Main thread only.
class GroupEditor : public QObject
{
    Q_OBJECT
public:
    // The library answers the names, descriptions and the label marker; none means the
    // shared one.
    explicit GroupEditor(const CleanerPaletteFactory &paletteFactory = {},
        ClientCleanerLibrary *library = nullptr, QObject *parent = nullptr);
    ~GroupEditor() override;

    QWidget *view() const { return m_view; }
    QWidget *cleanerListPalette() const { return m_palette; }
    RowMoveTableView *currentGroupTableView() const { return m_table; }
    QPushButton *colorWell() const { return m_colorWell; }
    // The colour the well shows.
    vx::Color colorWellColor() const { return m_wellColor; }

    const VXGroupPtr &currentGroup() const { return m_currentGroup; }
    // Shows the entries of the group; none shows no rows.
    void attachToGroup(const VXGroupPtr &group);

    // Appends the token in black and selects the new last row.
    Q_INVOKABLE void applyCleaner(const QString &token);
    void addLabel();
    void addSeparator();
    // Removes the selected rows and keeps a selection near them.
    void removeItem();
    // Colours the selected entries; a separator keeps its colour, with a beep.
    void changeColor(const vx::Color &color);
    void updateColorWell();
    // Announces the change of the group and reloads the rows.
    void dataChanged();

    std::set<int> selectedRows() const;
    void selectRows(const std::set<int> &rows);

    // Moves the entry at `row` before the entry that was at `destination`.
    void moveItem(int row, int destination);

private:
    void buildView();
    void reloadKeepingSelection();
    void chooseColor();

    ClientCleanerLibrary &m_library;
    VXGroupPtr m_currentGroup;
    QPointer<QWidget> m_view;
    QWidget *m_palette = nullptr;
    RowMoveTableView *m_table = nullptr;
    QAbstractTableModel *m_model = nullptr;
    QPushButton *m_colorWell = nullptr;
    vx::Color m_wellColor;
};
