#pragma once

#include "model/vxlistitem.h"
#include "platform/core/error.h"
#include "platform/core/notificationcenter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class SubroutineEditor;
class CleanerListModel;
class CustomCleanerStore;
class QLineEdit;
class QMimeData;
class QPushButton;
class QTableView;
class QTemporaryDir;

// The user's library of custom cleaners: a one-column table of names with a search field,
// buttons for new, duplicate, delete, sort and export, an import button for the previous
// generation's database, and drag and drop (reordering, dragging cleaners out as ".vxcleaner"
// files, dropping cleaner files and old databases in). The chosen cleaner is edited in the step
// editor the list owns; every change goes through the custom-cleaner store, which the list
// mirrors on each of its change notices.
class CleanerListController : public QObject
{
    Q_OBJECT
public:
    static inline const QString MoveType = QStringLiteral("VX7_CUSTOMCLEANER_MOVE_TYPE");
    static inline const QString FileExtension = QStringLiteral("vxcleaner");
    static inline const QString CurrentUUIDKey = QStringLiteral("CCEditorCurrentUUID");
    static inline const QString MultipleSelectionKey
        = QStringLiteral("CCEditorAllowMultipleSelection");
    static inline const QString FilterUsesAndKey = QStringLiteral("AppFilterUsesAnd");
    static constexpr int MaximumCleaners = 9999;

    // Over the shared store unless one is given (not owned).
    explicit CleanerListController(
        CustomCleanerStore *manager = nullptr, QObject *parent = nullptr);
    ~CleanerListController() override;

    QWidget *view() const { return m_view; }
    QWidget *associatedEditorView() const;
    SubroutineEditor *editor() const { return m_editor.get(); }
    QTableView *tableView() const { return m_table; }
    QLineEdit *searchField() const { return m_searchField; }
    QPushButton *importButton() const { return m_importButton; }

    void setEmptyListNoticeView(QWidget *notice);
    QWidget *emptyListNoticeView() const { return m_emptyListNotice; }
    void attachedToWindowNotification(QWidget *window);
    QWidget *parentWindow() const;

    // The rows the table shows, and every row of the store in its order.
    const QList<VXListItem> &filteredListArray() const { return m_filtered; }
    const QList<VXListItem> &completeListArray() const { return m_complete; }
    QString lastSearch() const { return m_lastSearch; }

    // The row selected last (the one duplicate, delete and export act on).
    std::optional<VXListItem> selectedItem() const;
    QString uuidOfSelectedItem() const;
    // Selects the row of the uuid (and remembers it); an unknown uuid selects the last row.
    bool selectItemWithUUID(const QString &uuid);

    // Commands of the pane's buttons. Sorting is descending when the Alt key is held.
    void newCleaner();
    void duplicateCleaner();
    void deleteCleaner();
    void exportCleaner();
    void sortCleaners(bool descending = false);
    void importOlderDatabase();

    void setupList();
    void updateWithSearchString(const QString &search);
    void reselect();
    void checkIfEditorShouldBeDisplayed();

    // Writes one ".vxcleaner" file per row that the store still has into the folder; answers
    // the file names written. Names are made safe for a file system and unique in one call.
    QStringList namesOfPromisedFilesDroppedAtDestination(
        const QString &folder, const QList<int> &rows);
    // A file name for a cleaner name: "/" and NUL become "-", a leading dot goes, an empty name
    // becomes "Untitled"; the extension is added.
    static QString safeFileName(const QString &cleanerName);

    // Drag and drop. The rows are those of the filtered list.
    QMimeData *mimeDataForRows(const QList<int> &rows);
    // Where a drop lands: the row to drop above (own rows), -1 for the whole table (files), or
    // nothing when the drop is refused.
    std::optional<int> validateDrop(const QMimeData *data, int proposedRow) const;
    bool acceptDrop(const QMimeData *data, int row);

private:
    void buildView();
    void cleanerListChanged(const vx::Notification &notification);
    void checkForOlderDatabases();
    // Beeps and logs when no cleaner can be added.
    bool libraryIsFull() const;
    int selectedRow() const;
    void selectRow(int row);
    bool writeCleanerFile(const QString &uuid, const QString &path, vx::Error *error) const;

    CustomCleanerStore &m_manager;
    bool m_usesSharedStore = false;
    std::unique_ptr<SubroutineEditor> m_editor;
    QList<VXListItem> m_complete;
    QList<VXListItem> m_filtered;
    QString m_lastSearch;
    bool m_olderDatabaseExists = false;
    vx::NotificationCenter::Token m_observer = 0;
    // The files of the last drag out; kept until the next drag.
    std::unique_ptr<QTemporaryDir> m_dragFolder;

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_emptyListNotice;
    QTableView *m_table = nullptr;
    CleanerListModel *m_model = nullptr;
    QLineEdit *m_searchField = nullptr;
    QPushButton *m_importButton = nullptr;
};
