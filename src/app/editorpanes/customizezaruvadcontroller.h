#pragma once

#include "platform/core/notificationcenter.h"
#include "widgets/panecontroller.h"

#include <QStringList>

#include <set>

class CleanerPalette;
class QAbstractListModel;
class QMimeData;
class QTableView;
class VXDatabase;
class ClientCleanerLibrary;

// The editor's pane for the user's own ZaRuvad: the ordered list of cleaner tokens the
// built-in cleaner "#ZARUVAD" runs. Cleaners are added from a palette beside the list, removed
// by a double click or the remove button, and reordered by dragging. The list is kept in the
// data package as "zaruvad.plist" (version 1): read when the store reads, put back when it is
// about to write.
//
// Main thread only.
class CustomizeZaRuvadController : public PaneController
{
    Q_OBJECT
public:
    static inline const QString MoveRowsType = QStringLiteral("VX7_ZARUVAD_ITEMS_MOVE_ROWS_TYPE");
    static inline const QString CopyRowsType = QStringLiteral("VX7_ZARUVAD_ITEMS_COPY_ROWS_TYPE");
    static constexpr qint64 StoredVersion = 1;

    // The store and library default to the shared ones.
    explicit CustomizeZaRuvadController(
        const QString &nibName = QStringLiteral("CustomizeZaRuvadView"),
        VXDatabase *database = nullptr, ClientCleanerLibrary *library = nullptr,
        QObject *parent = nullptr);
    ~CustomizeZaRuvadController() override;

    const QStringList &currentCollectionList() const { return m_collection; }
    CleanerPalette *cleanerList() const { return m_palette; }
    QTableView *collectionTableView() const { return m_table; }

    // Appends the cleaner (duplicates allowed); "#ZARUVAD" itself is refused with a beep.
    Q_INVOKABLE void applyCleaner(const QString &token);
    // Removes the selected rows.
    void removeFromCollection();
    // Takes the stored collection when its version is 1; any other leaves the list as it is.
    void read();
    // Puts a copy of the collection into the store.
    void write();

    std::set<int> selectedRows() const;
    void selectRows(const std::set<int> &rows);

    // Drags: the rows as the move type (for this table) and their tokens as the copy type.
    QMimeData *mimeDataForRows(const std::set<int> &rows) const;
    // What a drag over the table would do: a move from the table itself, a copy from elsewhere
    // (which the drop then refuses), nothing for data of neither type.
    Qt::DropAction validateDrop(const QMimeData *data, const QObject *source) const;
    // A move from the table itself to `row` (before that row; -1 counts as 0); the moved rows
    // are selected where they landed.
    bool acceptDrop(const QMimeData *data, int row, const QObject *source);

    // Moves the elements at the indexes, in their order, before the element at `index`.
    static void moveObjectsInArray(QStringList &array, const std::set<int> &indexes, int index);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void reload();

    VXDatabase &m_database;
    ClientCleanerLibrary &m_library;
    QStringList m_collection;
    CleanerPalette *m_palette = nullptr;
    QTableView *m_table = nullptr;
    QAbstractListModel *m_model = nullptr;
    QWidget *m_cleanerListContainer = nullptr;
    QList<vx::NotificationCenter::Token> m_observers;
};
