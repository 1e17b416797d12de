#pragma once

#include "model/vxcleaner.h"

#include <QWidget>

class QPushButton;
class QTableWidget;

// Who hears that the user chose a sub-routine to edit.
class SubroutinesPopoverDelegate
{
public:
    virtual ~SubroutinesPopoverDelegate() = default;
    virtual void selectSubroutine(const QString &name) = 0;
};

// The list of the edited cleaner's sub-routines ("main" first): add, rename in place, remove,
// and choose the one to edit (double click). "main" can be neither renamed nor removed. Every
// change is announced with the local "CCSubroutinesChangedNotification".
class SubroutinesPopover : public QWidget
{
    Q_OBJECT
public:
    static inline const QString ChangedNotification
        = QStringLiteral("CCSubroutinesChangedNotification");

    // The controls as the view shows them: `currentRoutine` selected.
    SubroutinesPopover(const VXCleanerPtr &cleaner, const QString &currentRoutine,
        SubroutinesPopoverDelegate *delegate, QWidget *parent = nullptr);

    const VXCleanerPtr &representedObject() const { return m_cleaner; }
    QString currentRoutine() const { return m_currentRoutine; }
    QTableWidget *tableView() const { return m_table; }
    QPushButton *removeButton() const { return m_removeButton; }

    void addSubroutine();
    void removeSubroutine();
    void selectSubroutine();
    // Renames the routine of the row (row 0, "main", stays).
    void renameRow(int row, const QString &name);
    void reload();

private:
    void selectionChanged();
    int selectedRow() const;

    VXCleanerPtr m_cleaner;
    QString m_currentRoutine;
    SubroutinesPopoverDelegate *m_delegate = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_removeButton = nullptr;
    bool m_reloading = false;
};
