/*
 * Shows a cleaner's sub-routines in a one-column table and turns the user's actions into calls on
 * the cleaner. The cleaner's own list is the only model: rows match the indexes of
 * allRoutinesArray(), and reload() rebuilds the table from it after an add, a rename or a removal.
 * Those three also post the local notification before reloading. The delegate hears which routine
 * to edit, and m_reloading keeps a rebuild from being taken for a rename by the user.
 */
#include "src/editor/popovers/subroutinespopover.h"

#include "platform/core/notificationcenter.h"
#include "platform/core/stringstable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

SubroutinesPopover::SubroutinesPopover(const VXCleanerPtr &cleaner, const QString &currentRoutine,
    SubroutinesPopoverDelegate *delegate, QWidget *parent)
    : QWidget(parent)
    , m_cleaner(cleaner)
    , m_currentRoutine(currentRoutine)
    , m_delegate(delegate)
{
    setObjectName(QStringLiteral("CCSubroutinesView"));
    auto *layout = new QVBoxLayout(this);
    m_table = new QTableWidget(0, 1, this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setHorizontalHeaderLabels({ QStringLiteral("name") });
    m_table->horizontalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Double click is left out of the edit triggers because it chooses the routine; renaming
    // starts with the edit key or a click on a selected row.
    m_table->setEditTriggers(
        QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    layout->addWidget(m_table);

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("+"));
    add->setObjectName(QStringLiteral("addButton"));
    add->setToolTip(
        vx::localized(QStringLiteral("Add Subroutine"), QStringLiteral("CleanerEditor")));
    m_removeButton = new QPushButton(QStringLiteral("−"));
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    m_removeButton->setToolTip(
        vx::localized(QStringLiteral("Remove Subroutine"), QStringLiteral("CleanerEditor")));
    auto *edit
        = new QPushButton(vx::localized(QStringLiteral("Edit"), QStringLiteral("CleanerEditor")));
    edit->setObjectName(QStringLiteral("editButton"));
    buttons->addWidget(add);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    buttons->addWidget(edit);
    layout->addLayout(buttons);
    resize(260, 240);

    connect(add, &QPushButton::clicked, this, &SubroutinesPopover::addSubroutine);
    connect(m_removeButton, &QPushButton::clicked, this, &SubroutinesPopover::removeSubroutine);
    connect(edit, &QPushButton::clicked, this, &SubroutinesPopover::selectSubroutine);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { selectSubroutine(); });
    connect(
        m_table, &QTableWidget::itemSelectionChanged, this, &SubroutinesPopover::selectionChanged);
    // itemChanged comes for items set by code as well as for edits, so changes made while reload()
    // fills the table are passed over.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_reloading)
            renameRow(item->row(), item->text());
    });

    reload();
    // Row 0, the main routine, stays selected when no routine has the name in m_currentRoutine.
    int row = 0;
    if (m_cleaner) {
        const QList<VXSubroutinePtr> routines = m_cleaner->allRoutinesArray();
        for (int i = 0; i < routines.size(); ++i)
            if (routines.at(i)->name() == m_currentRoutine)
                row = i;
    }
    if (m_table->rowCount() > 0)
        m_table->selectRow(row);
    // Sets the remove button for the initial row directly, so its state does not depend on a
    // selection signal having come.
    selectionChanged();
}

// Rebuilds the rows from the cleaner's current list; without a cleaner the table becomes empty.
void SubroutinesPopover::reload()
{
    m_reloading = true;
    const QList<VXSubroutinePtr> routines
        = m_cleaner ? m_cleaner->allRoutinesArray() : QList<VXSubroutinePtr>();
    m_table->setRowCount(int(routines.size()));
    for (int row = 0; row < routines.size(); ++row) {
        auto *item = new QTableWidgetItem(routines.at(row)->name());
        // The main sub-routine keeps its name.
        if (row == 0)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(row, 0, item);
    }
    m_reloading = false;
}

// Gives the selected row, or -1 when nothing is selected. Single selection makes the first range
// enough.
int SubroutinesPopover::selectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void SubroutinesPopover::selectionChanged()
{
    const int row = selectedRow();
    // The main routine in row 0 cannot be removed, so its selection disables the button.
    if (row >= 0)
        m_removeButton->setEnabled(row != 0);
}

void SubroutinesPopover::renameRow(int row, const QString &name)
{
    const QList<VXSubroutinePtr> routines
        = m_cleaner ? m_cleaner->allRoutinesArray() : QList<VXSubroutinePtr>();
    // Refuses the main routine and rows the cleaner does not have. A missing cleaner gives an
    // empty list and so ends here too, before m_cleaner is used.
    if (row < 1 || row >= routines.size())
        return;
    m_cleaner->renameSubroutine(routines.at(row)->name(), name);
    vx::NotificationCenter::local().post(ChangedNotification);
    // Shows the name the cleaner holds after the call, whatever was typed into the cell.
    reload();
}

void SubroutinesPopover::addSubroutine()
{
    if (!m_cleaner)
        return;
    // The cleaner creates and names the routine; a null result means there is nothing to hand to
    // the delegate.
    if (const VXSubroutinePtr routine = m_cleaner->addNewSubroutine()) {
        if (m_delegate)
            m_delegate->selectSubroutine(routine->name());
    }
    vx::NotificationCenter::local().post(ChangedNotification);
    reload();
}

void SubroutinesPopover::removeSubroutine()
{
    const int row = selectedRow();
    const QList<VXSubroutinePtr> routines
        = m_cleaner ? m_cleaner->allRoutinesArray() : QList<VXSubroutinePtr>();
    // The lower bound of 1 protects the main routine and also covers -1 for no selection. An empty
    // list, as without a cleaner, fails the upper bound.
    if (row >= 1 && row < routines.size()) {
        m_cleaner->removeSubroutineWithName(routines.at(row)->name());
        // The removed routine may be the one being edited, so the delegate is sent back to the
        // main routine before the change is announced.
        if (m_delegate)
            m_delegate->selectSubroutine(m_cleaner->mainSubroutine()->name());
    }
    vx::NotificationCenter::local().post(ChangedNotification);
    reload();
}

void SubroutinesPopover::selectSubroutine()
{
    const int row = selectedRow();
    const QList<VXSubroutinePtr> routines
        = m_cleaner ? m_cleaner->allRoutinesArray() : QList<VXSubroutinePtr>();
    // Row 0 is allowed here, unlike in renaming and removing: the main routine can be edited like
    // the others.
    if (row >= 0 && row < routines.size() && m_delegate)
        m_delegate->selectSubroutine(routines.at(row)->name());
}
