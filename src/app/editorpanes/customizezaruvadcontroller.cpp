/*
 * Keeps an ordered list of cleaner tokens in m_collection and shows it in a table that reads that
 * same list through a reference. Each edit changes m_collection first and then calls reload(),
 * which resets the model. The database drives loading and saving: its did-read notification leads
 * to read() and its will-write notification to write(), so edits stay in memory until then. Drags
 * pass from the table to the pane, which builds the data, judges the drop and moves the rows.
 */
#include "src/app/editorpanes/customizezaruvadcontroller.h"

#include "common/foundation/arrayutilities.h"
#include "model/clientcleanerlibrary.h"
#include "model/modeltext.h"
#include "model/vxdatabase.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/workspace.h"
#include "src/documents/palette/cleanerpalette.h"
#include "src/editor/groups/rowmovetableview.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace
{

const QString ZaRuvadToken = QStringLiteral("#ZARUVAD");

// The collection's cleaners by name, with their descriptions as tool tips; not editable.
class CollectionModel : public QAbstractListModel
{
public:
    CollectionModel(const QStringList &collection, ClientCleanerLibrary &library, QObject *parent)
        : QAbstractListModel(parent)
        , m_collection(collection)
        , m_library(library)
    {
    }

    void reload()
    {
        // The list has already changed by now and no row signals were sent, so a full reset makes
        // the views read it again. A reset also clears the selection.
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : int(m_collection.size());
    }

    QVariant headerData(int, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return CustomizeZaRuvadController::tr("Cleaners run by ZaRuvad, in order");
        return {};
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row is checked against the list itself, which can already be shorter than the views
        // believe between an edit and the reset that follows.
        if (!index.isValid() || index.row() >= m_collection.size())
            return {};
        const QString &token = m_collection.at(index.row());
        if (role == Qt::DisplayRole)
            return m_library.nameForToken(token);
        if (role == Qt::ToolTipRole)
            return m_library.descriptionForToken(token);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                               : Qt::NoItemFlags;
    }

private:
    // A reference to the pane's own list, not a copy, so edits need only a reload() to show.
    const QStringList &m_collection;
    ClientCleanerLibrary &m_library;
};

// The collection's table: its drags are the pane's.
class CollectionTableView : public RowMoveTableView
{
public:
    CollectionTableView(CustomizeZaRuvadController *pane, QWidget *parent)
        : RowMoveTableView(CustomizeZaRuvadController::MoveRowsType, parent)
        , m_pane(pane)
    {
    }

    QMimeData *mimeDataForRows(const std::set<int> &rows) const override
    {
        return m_pane->mimeDataForRows(rows);
    }
    Qt::DropAction dropActionFor(const QMimeData *data, const QObject *source) const override
    {
        return m_pane->validateDrop(data, source);
    }
    bool acceptDrop(const QMimeData *data, int proposedRow, const QObject *source) override
    {
        return m_pane->acceptDrop(data, proposedRow, source);
    }

private:
    // Not owned. The pane holds the list, so the drag rules live there and the table only forwards
    // to them.
    CustomizeZaRuvadController *m_pane;
};

// The rows are stored as qint64 because acceptDrop() takes only LongLong values and skips numbers
// of another type. The set yields them in ascending order.
QVariantList rowsList(const std::set<int> &rows)
{
    QVariantList list;
    for (int row : rows)
        list.append(qint64(row));
    return list;
}

} // namespace

CustomizeZaRuvadController::CustomizeZaRuvadController(
    const QString &nibName, VXDatabase *database, ClientCleanerLibrary *library, QObject *parent)
    : PaneController(nibName, parent)
    , m_database(database ? *database : VXDatabase::sharedDB())
    , m_library(library ? *library : ClientCleanerLibrary::sharedInstance())
{
    m_palette = new CleanerPalette(this);
    m_palette->setHideEditOption(true);
    // The pane takes the place of a text view, so a cleaner chosen in the palette arrives at
    // applyCleaner() and joins the list.
    m_palette->setAssociatedTextView(this);
}

CustomizeZaRuvadController::~CustomizeZaRuvadController()
{
    // The observers' lambdas capture this pane, so they must be gone before it is. The list is
    // empty if the view was never loaded.
    for (vx::NotificationCenter::Token token : std::as_const(m_observers))
        vx::NotificationCenter::local().removeObserver(token);
}

QWidget *CustomizeZaRuvadController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(nibName());
    auto *splitter = new QSplitter(view);
    splitter->setChildrenCollapsible(false);

    auto *listSide = new QWidget(splitter);
    m_table = new CollectionTableView(this, listSide);
    m_table->setObjectName(QStringLiteral("collectionTableView"));
    m_model = new CollectionModel(m_collection, m_library, this);
    m_table->setModel(m_model);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    auto *remove = new QPushButton(tr("Remove"), listSide);
    remove->setObjectName(QStringLiteral("removeFromCollection"));
    remove->setToolTip(tr("Remove the selected cleaners from ZaRuvad"));
    connect(remove, &QPushButton::clicked, this, &CustomizeZaRuvadController::removeFromCollection);
    auto *note = new QLabel(
        tr("Choose cleaners on the right to add them; drag to reorder, double-click to remove."),
        listSide);
    note->setWordWrap(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addWidget(note, 1);
    auto *listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 4);
    listLayout->addWidget(m_table);
    listLayout->addLayout(buttons);

    m_cleanerListContainer = new QWidget(splitter);
    m_cleanerListContainer->setObjectName(QStringLiteral("cleanerListContainer"));
    splitter->addWidget(listSide);
    splitter->addWidget(m_cleanerListContainer);
    // The splitter shares out its real width in this proportion: 560 of 900 gives the list about
    // 62 percent.
    splitter->setSizes({ 560, 340 });

    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(splitter);
    return view;
}

void CustomizeZaRuvadController::viewDidLoad()
{
    auto &center = vx::NotificationCenter::local();
    m_observers.append(center.addObserver(
        VXDatabaseDidReadNotification, &m_database, [this](const vx::Notification &) { read(); }));
    m_observers.append(center.addObserver(VXDatabaseWillWriteNotification, &m_database,
        [this](const vx::Notification &) { write(); }));
    placeView(m_palette->view(), m_cleanerListContainer);
    m_palette->setSelectedListName(VXModelText::localized("Library"));
    // A double click first selects the row under the pointer, but removal goes by the selection
    // and not by the clicked index.
    connect(m_table, &QAbstractItemView::doubleClicked, this,
        &CustomizeZaRuvadController::removeFromCollection);
    // The database may have been read before the observers above were added, so the list is filled
    // once here.
    read();
}

void CustomizeZaRuvadController::applyCleaner(const QString &token)
{
    // ZaRuvad running itself would never end.
    if (token == ZaRuvadToken) {
        vx::Workspace::beep();
        return;
    }
    m_collection.append(token);
    reload();
}

void CustomizeZaRuvadController::removeFromCollection()
{
    const std::set<int> rows = selectedRows();
    // Rows are removed from the highest down, so the remaining indexes stay right. With rows 1 and
    // 3, removing 1 first would move the old row 3 to 2, and the wrong cleaner would go next.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_collection.removeAt(*it);
    reload();
}

void CustomizeZaRuvadController::read()
{
    // Starts at 0, which differs from StoredVersion, so the list below is replaced only when the
    // retrieval reports version 1.
    qint64 version = 0;
    const QVariant stored = m_database.retrieveObjectForKey(VXDatabase::ZaRuvadMember, &version);
    if (version != StoredVersion) {
        if (m_database.hasMember(VXDatabase::ZaRuvadMember)) {
            // Another version's list is left in the package as it is, not replaced by ours.
            vx::log("The stored ZaRuvad list has version %@, not %@; it is kept as it is.", version,
                StoredVersion);
            m_database.keepMemberAsStored(VXDatabase::ZaRuvadMember);
        }
        // The list in memory stays as it was, whether the member is absent or of another version.
        return;
    }
    // The stored list replaces the one in memory, including edits not yet written. Entries that
    // are not strings are dropped.
    m_collection.clear();
    for (const QVariant &token : stored.toList())
        if (token.typeId() == QMetaType::QString)
            m_collection.append(token.toString());
    reload();
}

void CustomizeZaRuvadController::write()
{
    m_database.storeObject(QVariantList(m_collection.begin(), m_collection.end()),
        VXDatabase::ZaRuvadMember, StoredVersion);
}

void CustomizeZaRuvadController::reload()
{
    // The model exists only after loadView(), while read() and applyCleaner() can be called
    // earlier; the list then changes without a table to refresh. The cast holds because loadView()
    // assigns nothing but a CollectionModel.
    if (m_model)
        static_cast<CollectionModel *>(m_model)->reload();
}

std::set<int> CustomizeZaRuvadController::selectedRows() const
{
    std::set<int> rows;
    if (m_table)
        for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
            rows.insert(index.row());
    return rows;
}

void CustomizeZaRuvadController::selectRows(const std::set<int> &rows)
{
    if (!m_table)
        return;
    QItemSelection selection;
    for (int row : rows)
        selection.select(m_model->index(row, 0), m_model->index(row, 0));
    // The given rows replace the earlier selection, so an empty set clears it. Rows outside the
    // model yield invalid indexes, which QItemSelection ignores.
    m_table->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QMimeData *CustomizeZaRuvadController::mimeDataForRows(const std::set<int> &rows) const
{
    if (rows.empty())
        return nullptr;
    QVariantList tokens;
    for (int row : rows)
        if (row >= 0 && row < m_collection.size())
            tokens.append(m_collection.at(row));
    // The two types carry different things: dragging rows 0 and 2 of A, B, C stores the numbers 0
    // and 2 for a move and the tokens A and C for a copy. The caller owns the returned object.
    auto *data = new QMimeData;
    data->setData(MoveRowsType, vx::PropertyList::write(rowsList(rows)));
    data->setData(CopyRowsType, vx::PropertyList::write(tokens));
    return data;
}

Qt::DropAction CustomizeZaRuvadController::validateDrop(
    const QMimeData *data, const QObject *source) const
{
    if (!data)
        return Qt::IgnoreAction;
    // A drag from this table carries both types, so the move is tested first; otherwise reordering
    // would count as a copy.
    if (source && source == m_table && data->hasFormat(MoveRowsType))
        return Qt::MoveAction;
    return data->hasFormat(CopyRowsType) ? Qt::CopyAction : Qt::IgnoreAction;
}

bool CustomizeZaRuvadController::acceptDrop(const QMimeData *data, int row, const QObject *source)
{
    if (validateDrop(data, source) != Qt::MoveAction)
        return false;
    // The numbers come from drag data, so each is checked against the list as it is now. The set
    // drops duplicates and sorts them, and the count of moved rows below depends on that.
    std::set<int> rows;
    for (const QVariant &value : vx::PropertyList::read(data->data(MoveRowsType)).toList()) {
        const qint64 index = value.toLongLong();
        if (value.typeId() == QMetaType::LongLong && index >= 0 && index < m_collection.size())
            rows.insert(int(index));
    }
    if (rows.empty())
        return false;
    // A negative row means the top and one past the end means the end, so -1 becomes 0.
    const int drop = std::clamp(row, 0, int(m_collection.size()));
    moveObjectsInArray(m_collection, rows, drop);
    // The moved rows stand together where the drop put them: before the row that was at the
    // drop, which moved up by those that left from above it.
    const int first
        = drop - int(std::count_if(rows.begin(), rows.end(), [drop](int r) { return r < drop; }));
    reload();
    // With rows 0 and 1 of A, B, C, D, E dropped at 4, the list becomes C, D, A, B, E; both rows
    // left from above the drop, so first is 4 - 2 = 2 and rows 2 and 3 are selected. This has to
    // follow reload(), whose reset would clear the selection.
    std::set<int> landed;
    for (int k = 0; k < int(rows.size()); ++k)
        landed.insert(first + k);
    selectRows(landed);
    return true;
}

// The target index counts positions before anything is moved: moving index 0 of A, B, C, D to 3
// gives B, C, A, D, with A landing at 2.
void CustomizeZaRuvadController::moveObjectsInArray(
    QStringList &array, const std::set<int> &indexes, int index)
{
    ArrayUtilities::moveObjectsFromIndexes(
        array, QList<qsizetype>(indexes.begin(), indexes.end()), index);
}
