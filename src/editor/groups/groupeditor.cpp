/*
 * Shows a group's entries in an editable table beside an optional palette and writes the user's
 * changes straight into the group object. The table model holds no copy: it reads the attached
 * group on demand, so a change to the group has to be followed by a model reset. Edits change the
 * group first, then go through dataChanged(), which posts the change notification and reloads the
 * table while keeping the selected row positions. Operations that add, remove or move entries
 * choose their own selection after that. Selection changes in turn refresh the colour button.
 */
#include "src/editor/groups/groupeditor.h"

#include "model/clientcleanerlibrary.h"
#include "model/groupmanager.h"
#include "platform/core/notificationcenter.h"
#include "platform/dbus/workspace.h"
#include "src/editor/groups/rowmovetableview.h"
#include "widgets/colorutilities.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QColorDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace
{

// ColumnCount stays last so that its value, 2, is the number of real columns before it.
enum Column { InfoColumn, ItemColumn, ColumnCount };

// The system font, bold for labels and separators.
QFont itemFont(bool heading)
{
    QFont font;
    font.setBold(heading);
    return font;
}

// The entries of the editor's group as rows: a marker column and the entry's text.
class GroupItemsModel : public QAbstractTableModel
{
public:
    // The group may be null, which gives an empty table. The library is held by reference and has
    // to outlive the model.
    GroupItemsModel(const VXGroupPtr &group, ClientCleanerLibrary &library, QObject *parent)
        : QAbstractTableModel(parent)
        , m_group(group)
        , m_library(library)
    {
    }

    // The group changes without the model announcing inserted or removed rows, so a full reset is
    // what makes the view read the row count and contents again. A reset also drops the selection
    // and the current row, which reloadKeepingSelection() makes up for.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

    // A valid parent has no rows because the table is flat. A null group counts as empty, which
    // the other methods rely on.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() || !m_group ? 0 : int(m_group->count());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return section == InfoColumn ? QString() : GroupEditor::tr("Entries");
        return {};
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // With no group rowCount() is 0, so this test also keeps the null group from being
        // dereferenced below.
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const VXGroupItemPtr &item = m_group->objectAtIndex(index.row());
        const QString &token = item->token();
        const bool heading = ClientCleanerLibrary::tokenIsLabel(token)
            || ClientCleanerLibrary::tokenIsSeparator(token);
        switch (role) {
        case Qt::DisplayRole:
        // Editing starts from the same text that is displayed; setData() turns the edited name
        // back into a label token.
        case Qt::EditRole:
            if (token.isEmpty())
                return QString();
            if (index.column() == InfoColumn)
                return heading ? ClientCleanerLibrary::labelMarker() : QString();
            return ClientCleanerLibrary::tokenIsLabel(token) ? m_library.nameForLabelToken(token)
                                                             : m_library.nameForToken(token);
        case Qt::ForegroundRole:
            return RQColor::toQColor(item->color());
        case Qt::FontRole:
            return itemFont(heading);
        case Qt::ToolTipRole:
            return token.isEmpty() ? QString() : m_library.descriptionForToken(token);
        // The raw token is the same for both columns. The delegate uses it to recognise labels and
        // separators, and so tints the whole row.
        case Qt::UserRole:
            return token;
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
        // Only a label's text is the user's to write.
        if (index.column() != InfoColumn
            && ClientCleanerLibrary::tokenIsLabel(m_group->objectAtIndex(index.row())->token()))
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Asking flags() again applies one rule in both places: an invalid index, the marker
        // column and entries that are not labels are refused before the group is touched.
        if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
            return false;
        m_group->objectAtIndex(index.row())
            ->setToken(ClientCleanerLibrary::tokenForLabelName(value.toString()));
        // This is the editor's method, not the model's signal of the same name. It posts the
        // notification and resets the model, so no separate signal is emitted here. The editor
        // pointer starts null and must be set before an edit can arrive.
        m_editor->dataChanged();
        return true;
    }

    // Only swaps the pointer; the view keeps its old rows until reload() is called.
    void setGroup(const VXGroupPtr &group) { m_group = group; }
    void setEditor(GroupEditor *editor) { m_editor = editor; }

private:
    VXGroupPtr m_group;
    ClientCleanerLibrary &m_library;
    GroupEditor *m_editor = nullptr;
};

// Draws labels and separators as headings over a tinted row (a separator as a line), and the
// text of a selected row in the entry's colour unless that colour is too dark to read on the
// selection, then in white.
class GroupItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        // The base class paints all cells except a separator's text cell. Its paint() calls the
        // virtual initStyleOption() below, so the tint and text colour apply there too.
        if (index.column() != ItemColumn
            || !ClientCleanerLibrary::tokenIsSeparator(index.data(Qt::UserRole).toString())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // With the text removed, the style draws just the background and selection, leaving room
        // for the line.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const bool selected = opt.state.testFlag(QStyle::State_Selected);
        painter->save();
        painter->setPen(
            QPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Mid), 1));
        // The line runs through the vertical middle, inset at both ends: a cell with left edge 20
        // and right edge 219 gets a line from 24 to 211.
        const int y = opt.rect.center().y();
        painter->drawLine(opt.rect.left() + 4, y, opt.rect.right() - 8, y);
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QColor color = index.data(Qt::ForegroundRole).value<QColor>();
        // A colour counts as dark when its contrasting colour is white.
        const bool dark = RQColor::contrastingColor(color) == QColor(Qt::white);
        option->palette.setColor(QPalette::HighlightedText, dark ? QColor(Qt::white) : color);
        const QString token = index.data(Qt::UserRole).toString();
        if (ClientCleanerLibrary::tokenIsLabel(token)
            || ClientCleanerLibrary::tokenIsSeparator(token))
            option->backgroundBrush = option->palette.brush(QPalette::AlternateBase);
    }
};

// The cast is unchecked. It holds because buildView() installs a GroupItemsModel as the editor's
// model.
GroupItemsModel *itemsModel(QAbstractTableModel *model)
{
    return static_cast<GroupItemsModel *>(model);
}

} // namespace

// A null library selects the shared instance. The view is built before the palette is requested
// because the palette is placed in the right pane, found by its object name. A missing factory, or
// one that returns null, leaves that pane empty.
GroupEditor::GroupEditor(
    const CleanerPaletteFactory &paletteFactory, ClientCleanerLibrary *library, QObject *parent)
    : QObject(parent)
    , m_library(library ? *library : ClientCleanerLibrary::sharedInstance())
{
    buildView();
    if (paletteFactory)
        m_palette = paletteFactory(this);
    if (m_palette) {
        QWidget *rightPane = m_view->findChild<QWidget *>(QStringLiteral("rightPane"));
        rightPane->layout()->addWidget(m_palette);
    }
}

GroupEditor::~GroupEditor()
{
    // The splitter is created without a parent, so it is deleted here along with its panes, table
    // and buttons. The model is a child of the editor and outlives the table that reads it.
    delete m_view;
}

void GroupEditor::buildView()
{
    m_view = new QSplitter;
    m_view->setObjectName(QStringLiteral("GroupEditor"));
    auto *splitter = static_cast<QSplitter *>(m_view.data());
    splitter->setChildrenCollapsible(false);

    auto *leftPane = new QWidget;
    leftPane->setObjectName(QStringLiteral("leftPane"));
    auto *rightPane = new QWidget;
    rightPane->setObjectName(QStringLiteral("rightPane"));
    auto *rightLayout = new QVBoxLayout(rightPane);
    rightLayout->setContentsMargins(0, 0, 0, 0);

    auto *container = new QWidget(leftPane);
    container->setObjectName(QStringLiteral("tableContainerView"));
    auto *leftLayout = new QVBoxLayout(leftPane);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(container);

    m_table = new RowMoveTableView(VX7_ITEMS_MOVE_ROWS_TYPE, container);
    m_table->setObjectName(QStringLiteral("currentGroupTableView"));
    auto *model = new GroupItemsModel(m_currentGroup, m_library, this);
    model->setEditor(this);
    m_model = model;
    // setModel() gives the table its selection model, so the selectionChanged connection below has
    // to come after it.
    m_table->setModel(m_model);
    m_table->setItemDelegate(new GroupItemDelegate(m_table));
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setSectionResizeMode(InfoColumn, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Row height follows the bold font, so headings fit: a font height of 16 gives rows of 22
    // pixels.
    m_table->verticalHeader()->setDefaultSectionSize(QFontMetrics(itemFont(true)).height() + 6);
    connect(m_table, &RowMoveTableView::rowMoveRequested, this, &GroupEditor::moveItem);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &GroupEditor::updateColorWell);

    const auto button = [container](const QString &name, const QString &title, const QString &tip) {
        auto *b = new QPushButton(title, container);
        b->setObjectName(name);
        b->setToolTip(tip);
        return b;
    };
    QPushButton *addLabelButton
        = button(QStringLiteral("addLabel"), tr("Add Label"), tr("Add a heading to the group"));
    QPushButton *addSeparatorButton = button(QStringLiteral("addSeparator"), tr("Add Separator"),
        tr("Add a separator line to the group"));
    QPushButton *removeButton
        = button(QStringLiteral("removeItem"), tr("Remove"), tr("Remove the selected entries"));
    m_colorWell
        = button(QStringLiteral("colorWell"), QString(), tr("Colour of the selected entries"));
    m_colorWell->setFixedWidth(52);
    connect(addLabelButton, &QPushButton::clicked, this, &GroupEditor::addLabel);
    connect(addSeparatorButton, &QPushButton::clicked, this, &GroupEditor::addSeparator);
    connect(removeButton, &QPushButton::clicked, this, &GroupEditor::removeItem);
    connect(m_colorWell, &QPushButton::clicked, this, &GroupEditor::chooseColor);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(addLabelButton);
    buttons->addWidget(addSeparatorButton);
    buttons->addWidget(removeButton);
    buttons->addStretch();
    buttons->addWidget(m_colorWell);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(m_table);
    layout->addLayout(buttons);

    splitter->addWidget(leftPane);
    splitter->addWidget(rightPane);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    // Needs both the table's selection model and the colour button, hence its place at the end.
    updateColorWell();
}

// Reloading clears the old group's selection, and a model reset does that without emitting
// selectionChanged, so the colour button is updated explicitly. A null group is accepted and
// empties the table.
void GroupEditor::attachToGroup(const VXGroupPtr &group)
{
    m_currentGroup = group;
    itemsModel(m_model)->setGroup(group);
    itemsModel(m_model)->reload();
    updateColorWell();
}

void GroupEditor::applyCleaner(const QString &token)
{
    if (!m_currentGroup) {
        // Nothing to add to: a choice in the palette goes nowhere.
        vx::Workspace::beep();
        return;
    }
    // New entries go at the end in black, whatever colour the button shows.
    m_currentGroup->addObject(VXGroupItem::itemWithToken(token, vx::Color::black()));
    dataChanged();
    const int last = int(m_currentGroup->count()) - 1;
    m_table->scrollTo(m_model->index(last, ItemColumn));
    // Replaces the selection restored by dataChanged() with the new entry.
    selectRows({ last });
}

void GroupEditor::addLabel()
{
    // Goes through applyCleaner(), so without a group it beeps too. The result is a label token,
    // which makes the new row's text editable.
    applyCleaner(ClientCleanerLibrary::tokenForLabelName(tr("New Label")));
}

void GroupEditor::addSeparator()
{
    applyCleaner(QStringLiteral("#SPACER"));
}

void GroupEditor::removeItem()
{
    // Taken before the removal, since the positions refer to the group as it was.
    const std::set<int> removed = selectedRows();
    if (!m_currentGroup || removed.empty())
        return;
    m_currentGroup->removeObjectsAtIndexes(RQIndexSet(removed.begin(), removed.end()));
    dataChanged();

    // After the removal this is the last valid row, or -1 when the group is now empty.
    const int last = int(m_currentGroup->count()) - 1;
    std::set<int> selection = removed;
    if (*removed.rbegin() <= last) {
        // The same row positions stay selected.
    } else if (removed.size() == 1) {
        // Removing row 4 of five entries leaves last at 3, so row 3 is selected; removing the sole
        // entry selects nothing.
        selection = last >= 0 ? std::set<int> { last } : std::set<int> {};
    } else {
        // Positions past the new end are dropped: removing rows 1 and 3 of five entries leaves
        // last at 2, so only row 1 stays selected.
        while (!selection.empty() && *selection.rbegin() > last)
            selection.erase(std::prev(selection.end()));
    }
    selectRows(selection);
}

void GroupEditor::changeColor(const vx::Color &color)
{
    if (!m_currentGroup)
        return;
    // Separators keep their colour and beep, while the other selected entries are still
    // recoloured.
    for (int row : selectedRows()) {
        const VXGroupItemPtr &item = m_currentGroup->objectAtIndex(row);
        if (ClientCleanerLibrary::tokenIsSeparator(item->token()))
            vx::Workspace::beep();
        else
            item->setColor(color);
    }
    // Called once after the loop, so a change to several rows posts a single notification.
    dataChanged();
}

void GroupEditor::updateColorWell()
{
    // The set is ordered, so with rows 2 and 5 selected the button takes the colour of row 2. With
    // nothing selected it keeps its previous colour.
    const std::set<int> rows = selectedRows();
    if (m_currentGroup && !rows.empty())
        m_wellColor = m_currentGroup->objectAtIndex(*rows.begin())->color();
    QPixmap swatch(36, 14);
    swatch.fill(RQColor::toQColor(m_wellColor));
    m_colorWell->setIcon(QIcon(swatch));
    m_colorWell->setIconSize(swatch.size());
}

void GroupEditor::chooseColor()
{
    const QColor chosen = QColorDialog::getColor(RQColor::toQColor(m_wellColor), m_view);
    // A cancelled dialog returns an invalid colour, and nothing changes.
    if (!chosen.isValid())
        return;
    m_wellColor = RQColor::fromQColor(chosen);
    changeColor(m_wellColor);
    // Reads the first selected entry back, so if that is a separator the button returns to the
    // separator's own colour. Without a selection the chosen colour stays.
    updateColorWell();
}

void GroupEditor::dataChanged()
{
    vx::NotificationCenter::local().post(VXEditorGroupsChangedNotification, this);
    reloadKeepingSelection();
}

void GroupEditor::reloadKeepingSelection()
{
    // Has to be read before the reload, which clears the selection. Positions are kept, not
    // entries: rows 1 and 4 with four entries left become just row 1, and after a shift the same
    // position may hold another entry.
    const std::set<int> rows = selectedRows();
    itemsModel(m_model)->reload();
    std::set<int> kept;
    for (int row : rows)
        if (row < m_model->rowCount())
            kept.insert(row);
    selectRows(kept);
}

std::set<int> GroupEditor::selectedRows() const
{
    std::set<int> rows;
    // Qt reports a row here only when all its columns are selected, which is why selectRows()
    // spans both columns.
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.insert(index.row());
    return rows;
}

void GroupEditor::selectRows(const std::set<int> &rows)
{
    QItemSelection selection;
    for (int row : rows)
        selection.select(m_model->index(row, 0), m_model->index(row, ColumnCount - 1));
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row to the last one given without disturbing the selection just
    // made. An empty set leaves the current row alone.
    if (!rows.empty())
        m_table->selectionModel()->setCurrentIndex(
            m_model->index(*rows.rbegin(), ItemColumn), QItemSelectionModel::NoUpdate);
}

void GroupEditor::moveItem(int row, int destination)
{
    if (!m_currentGroup)
        return;
    m_currentGroup->moveObjectsFromIndexes({ row }, destination);
    dataChanged();
    // The destination counts positions before the row is taken out, so moving down lands one
    // lower: row 2 to destination 5 ends at 4, while row 5 to destination 2 ends at 2.
    const int landed = destination > row ? destination - 1 : destination;
    selectRows({ landed });
}
