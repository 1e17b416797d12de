/*
 * Builds the searchable table of step kinds that feeds the step list. A row is a plain string: a
 * catalogue identifier, a heading starting with "#", or a cleaner token behind a prefix.
 * rebuildSrcList() gathers the rows, a search narrows them into a second list, and reloadTable()
 * turns whichever list is active into table items and sets their heights. The row delegate reads
 * those items and uses one name-only flag for both painting and measuring, so flag and heights
 * have to change together. A drag or a double click turns the row string back into step
 * dictionaries.
 */
#include "src/editor/steps/stepsourcelist.h"

#include "common/foundation/stringutilities.h"
#include "model/clientcleanerlibrary.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "src/editor/steps/stepbox.h"
#include "src/editor/steps/stepcatalogue.h"
#include "src/editor/steps/steplistview.h"
#include "src/engine/core/actionengine.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace
{

const QString NameOnlyDefault = QStringLiteral("AppActionSourceListNameOnly");

// An unset default counts as true, so descriptions appear only once the key has been stored as
// false. The validity test is needed because boolForKey() alone gives no way to tell "unset" from
// "false" here.
bool nameOnlyDefault()
{
    const QVariant value = vx::UserDefaults::standard().objectForKey(NameOnlyDefault);
    return !value.isValid() || vx::UserDefaults::standard().boolForKey(NameOnlyDefault);
}

// Cuts by length without looking, so the caller must have checked isCleanerRow() first:
// "[cleaner]abc" loses its first 9 characters and gives "abc", but a catalogue identifier would be
// cut just the same.
QString cleanerToken(const QString &row)
{
    return row.mid(StepSourceList::CleanerRowPrefix.size());
}

// Lower bound for a row's height; heightForFont() goes above it when the font needs more.
constexpr int PlainRowHeight = 18;
// Left and right margin of the text. document() subtracts it twice from the width, and paint()
// insets its rectangle by the same amount, so the measured and the painted line breaks agree.
constexpr int TextInset = 4;
// Item data that reloadTable() stores for the delegate. The heading flag is stored rather than
// worked out from the display text, because the "#" has been removed from that text by then.
enum RowRole { RowStringRole = Qt::UserRole, DescriptionRole, HeadingRole };

// Takes nothing but the style strategy from the base font; family and size are fixed, so a heading
// looks the same whatever font the table has.
QFont headingFont(const QFont &base)
{
    QFont font(QStringLiteral("Helvetica"), 12);
    font.setItalic(true);
    font.setWeight(QFont::Medium);
    font.setStyleStrategy(base.styleStrategy());
    return font;
}

QFont nameFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(11);
    font.setBold(true);
    return font;
}

QFont descriptionFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(10);
    font.setBold(false);
    return font;
}

} // namespace

// Rows are painted here, not by widgets in the cells: a widget in a cell takes the mouse and the
// table then never starts a drag. A name shown alone is elided with an ellipsis; a name with its
// description wraps to the column's width.
class VXSourceRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Decides both what paint() draws and what rowHeight() measures. After a change the row
    // heights must be set again, or wrapped text is clipped to a one-line row.
    bool showNameOnly = true;

    // The wrapped name and description, laid out for the width.
    std::unique_ptr<QTextDocument> document(
        const QModelIndex &index, const QFont &base, int width) const
    {
        // A new document is laid out for each measurement and each paint, so nothing has to be
        // invalidated when the text, the font or the width changes.
        auto doc = std::make_unique<QTextDocument>();
        doc->setDocumentMargin(1);
        doc->setDefaultFont(descriptionFont(base));
        QTextCursor cursor(doc.get());
        QTextCharFormat name;
        name.setFont(nameFont(base));
        cursor.insertText(index.data(Qt::DisplayRole).toString(), name);
        QTextCharFormat description;
        description.setFont(descriptionFont(base));
        cursor.insertText(
            QStringLiteral(": ") + index.data(DescriptionRole).toString(), description);
        // The wrap width is what the two insets leave, for example 200 - 2 * 4 = 192. The floor of
        // 10 keeps the width positive in a very narrow column; a negative text width would turn
        // wrapping off.
        doc->setTextWidth(qMax(10, width - 2 * TextInset));
        return doc;
    }

    static int heightForFont(const QFont &font)
    {
        return qMax(PlainRowHeight, QFontMetrics(font).height() + 2);
    }

    // Headings and name-only rows need one line. Otherwise the wrapped document decides: a layout
    // 30.4 high is rounded up to 31 and gets 2 more, giving 33. The extra 2 cover the one-pixel
    // shift down that paint() applies and one pixel below the text.
    int rowHeight(const QModelIndex &index, const QFont &base, int width) const
    {
        if (index.data(HeadingRole).toBool())
            return heightForFont(headingFont(base));
        const int single = heightForFont(nameFont(base));
        if (showNameOnly)
            return single;
        return qMax(single, int(std::ceil(document(index, base, width)->size().height())) + 2);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With the text emptied, the style draws just the background and the selection or focus
        // state. The text was saved above and is painted by the branches below; leaving it in
        // would draw it twice.
        opt.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const bool selected = opt.state & QStyle::State_Selected;
        const QRect area = opt.rect.adjusted(TextInset, 0, -TextInset, 0);
        // The clip, pen, font and translation set from here on must not leak into the next cell,
        // hence the matching restore() at the end.
        painter->save();
        painter->setClipRect(opt.rect);
        if (index.data(HeadingRole).toBool()) {
            const QFont font = headingFont(opt.font);
            painter->setFont(font);
            painter->setPen(opt.palette.color(QPalette::Disabled, QPalette::Text));
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width()));
        } else if (showNameOnly) {
            const QFont font = nameFont(opt.font);
            painter->setFont(font);
            painter->setPen(
                opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width()));
        } else {
            const auto doc = document(index, opt.font, opt.rect.width());
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette = opt.palette;
            // The document's characters carry fonts but no colour, so the layout draws them in the
            // palette's Text colour. Replacing that entry is what makes a selected row's text
            // readable on the highlight.
            context.palette.setColor(QPalette::Text,
                opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
            painter->translate(area.topLeft() + QPoint(0, 1));
            doc->documentLayout()->draw(painter, context);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int width = option.widget ? option.widget->width() : option.rect.width();
        return QSize(width, rowHeight(index, option.font, width));
    }
};

bool StepSourceList::isCleanerRow(const QString &row)
{
    return row.startsWith(CleanerRowPrefix);
}

StepSourceTableView::StepSourceTableView(StepSourceList *list, QWidget *parent)
    : QTableWidget(0, 1, parent)
    , m_list(list)
{
    setObjectName(QStringLiteral("actionsSrcTableView"));
    horizontalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setVisible(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setShowGrid(false);
    setWordWrap(true);
    // The table is the delegate's parent and so deletes it; setItemDelegate() does not take
    // ownership.
    m_rowDelegate = new VXSourceRowDelegate(this);
    setItemDelegate(m_rowDelegate);
}

// Repaints but leaves the row heights alone. Callers set the flag first and the heights
// afterwards, as reloadTable() and toggleDescriptions() do, because rowHeightFor() measures by
// this flag.
void StepSourceTableView::setShowNameOnly(bool nameOnly)
{
    m_rowDelegate->showNameOnly = nameOnly;
    viewport()->update();
}

// Reads the row's item through the model, so the item must already be in the table. The width is
// at least 40, which keeps a column that has not been laid out yet from producing an extremely
// tall wrapped row.
int StepSourceTableView::rowHeightFor(int row) const
{
    const QModelIndex index = model()->index(row, 0);
    if (!index.isValid())
        return PlainRowHeight;
    return m_rowDelegate->rowHeight(index, font(), qMax(40, columnWidth(0)));
}

void StepSourceTableView::startDrag(Qt::DropActions)
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows << index.row();
    // Table order, so the steps are written in the order in which the rows appear, whatever order
    // the selection model returns.
    std::sort(rows.begin(), rows.end());
    QMimeData *data = m_list->writeRows(rows);
    // Null means the rows held nothing to insert, such as a heading. Returning here, before a
    // QDrag exists, means no drag starts.
    if (!data)
        return;
    // The steps are read back from the drag data itself, so listeners get what a drop will
    // receive. It has to be emitted before exec(), which does not return until the drag is over.
    emit dragStarted(StepListView::stepsFromMimeData(data));
    auto *drag = new QDrag(this);
    // The drag takes ownership of the data here.
    drag->setMimeData(data);
    const QImage image = dragImageForRows(rows);
    if (!image.isNull())
        drag->setPixmap(QPixmap::fromImage(image));
    drag->setHotSpot(QPoint());
    drag->exec(Qt::CopyAction);
}

// Shows the first row alone, even when several are given. Each step the row creates gets a
// temporary box, which is rendered into an image and then discarded; the images are stacked into
// one, as wide as the widest box.
QImage StepSourceTableView::dragImageForRows(const QList<int> &rows) const
{
    if (rows.isEmpty())
        return {};
    const QString raw = m_list->rawValueAtRow(rows.first());
    StepCatalogue &catalogue = StepCatalogue::shared();
    QList<QImage> images;
    int width = 0;
    int height = 0;
    for (const QString &identifier : catalogue.atomGroupingFromIdentifier(raw)) {
        std::unique_ptr<StepBox> box(
            catalogue.controllerFromActionAtom(Step::atomWithIdentifier(identifier)));
        QWidget *view = box->view();
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        width = qMax(width, image.width());
        height += image.height() + 5;
        images << image;
    }
    if (images.isEmpty())
        return {};
    // Drawn top-down here: the first step on top, each followed by the 5-point gap.
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(0.75);
    // Starting at 5 puts a gap above each box. Boxes 40 and 60 high give a total of 45 + 65 = 110;
    // they are drawn at 5 and 50, and the second one ends exactly at 110.
    int y = 5;
    for (const QImage &image : images) {
        painter.drawImage(0, y, image);
        y += image.height() + 5;
    }
    return result;
}

// The view has no parent here; whoever places it in a window may take it over, which is why it is
// held in a QPointer. The rows are gathered and the default is read before the first
// reloadTable(), since that needs both.
StepSourceList::StepSourceList(QObject *parent)
    : QObject(parent)
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("CCActionAtomSourceList"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(4, 4, 4, 4);
    m_searchField = new QLineEdit(m_view);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(vx::localized(QStringLiteral("Search")));
    m_searchField->setClearButtonEnabled(true);
    layout->addWidget(m_searchField);
    m_table = new StepSourceTableView(this, m_view);
    layout->addWidget(m_table, 1);

    connect(m_searchField, &QLineEdit::textChanged, this,
        [this](const QString &text) { updateWithSearchString(text.toLower()); });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { doubleClickAdd(); });
    // Wrapped descriptions need new heights when the column's width changes.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_showNameOnly)
            toggleDescriptions();
    });

    rebuildSrcList();
    m_showNameOnly = nameOnlyDefault();
    reloadTable();
    m_libraryObserver
        = vx::DistributedNotificationCenter::shared().observe(VXCleanerLibraryChangedNotification,
            QString(), [self = QPointer<StepSourceList>(this)](const auto &) {
                if (self)
                    self->libraryChanged();
            });
}

// If a parent widget has already destroyed the view, the QPointer is null and the delete has no
// effect. The observer is removed first, so no library change arrives while the view is going
// away.
StepSourceList::~StepSourceList()
{
    if (m_libraryObserver >= 0)
        vx::DistributedNotificationCenter::shared().removeObserver(m_libraryObserver);
    delete m_view.data();
}

// Changes just the full list; the search result and the table stay as they are until the caller
// reloads. Labels and spacers from the engine's name list are left out because they name no
// cleaner that a step could apply.
void StepSourceList::rebuildSrcList()
{
    m_itemList = StepCatalogue::shared().actionsSourceList();
    // isHeading() looks at the row string itself, so a translation of this heading has to keep the
    // leading "#".
    m_itemList << vx::localized(QStringLiteral("#Cleaners"));
    for (const QString &token : ActionEngine::shared().actionNameList()) {
        if (!token.startsWith(QLatin1String("#LABEL:")) && token != QLatin1String("#SPACER"))
            m_itemList << CleanerRowPrefix + token;
    }
}

void StepSourceList::libraryChanged()
{
    // A search in progress keeps its rows until its text changes again.
    rebuildSrcList();
    reloadTable();
}

// Both sides are compared in lower case: the search here, the row texts in the two name functions.
// An empty search goes back to the full list and leaves the old result unused.
void StepSourceList::updateWithSearchString(const QString &searchString)
{
    const QString search = searchString.toLower();
    if (search.isEmpty()) {
        m_showingSubset = false;
        reloadTable();
        return;
    }
    QStringList words = search.split(QLatin1Char(' '));
    words.removeAll(QString());
    m_subsetList.clear();
    bool lastWasHeading = false;
    for (const QString &row : std::as_const(m_itemList)) {
        const QString text
            = m_showNameOnly ? nameFromIdentifier(row) : nameAndDescriptionFromIdentifier(row);
        // The string table may drop the "#" of a heading's name; the row still tells.
        const bool heading = isHeading(row) || text.startsWith(QLatin1Char('#'));
        if (!heading && !StringUtilities::stringContainsValueFromArray(text, words))
            continue;
        // A heading is kept on trial and dropped when another heading follows directly. With the
        // rows #A, x, #B, #C, y and a search that matches y alone, #B replaces #A, #C replaces #B,
        // and the result is #C, y. The flag implies that the last entry is a heading, so the list
        // is not empty here.
        if (heading && lastWasHeading)
            m_subsetList.removeLast();
        m_subsetList << row;
        lastWasHeading = heading;
    }
    m_showingSubset = true;
    reloadTable();
}

// Changes the text and heights of the existing items in place, so the selection survives, unlike
// with updateList(), which recreates the items.
void StepSourceList::toggleDescriptions()
{
    m_showNameOnly = nameOnlyDefault();
    m_table->setShowNameOnly(m_showNameOnly);
    for (int row = 0; row < m_table->rowCount(); ++row)
        m_table->setRowHeight(row, rowHeight(row));
}

void StepSourceList::updateList()
{
    m_showNameOnly = nameOnlyDefault();
    reloadTable();
}

// One row may stand for a group of steps. For "[cleaner]abc" the group is looked up under the
// static apply identifier; the member equal to that identifier is swapped back to the cleaner row
// and so gets its token, while the others stay plain. Steps the catalogue returns empty are
// skipped.
QVariantList StepSourceList::arrayOfAtomDictionariesForIdentifier(const QString &row) const
{
    QVariantList steps;
    const QString first = isCleanerRow(row) ? StaticApplyIdentifier : row;
    const QStringList grouping = StepCatalogue::shared().atomGroupingFromIdentifier(first);
    for (const QString &identifier : grouping) {
        // The row itself keeps its cleaner token; its companions are plain catalogue steps.
        const QString source = identifier == first ? row : identifier;
        const QVariantMap step = customAtomDictionaryFromIdentifier(source);
        if (!step.isEmpty())
            steps << step;
    }
    return steps;
}

QVariantMap StepSourceList::customAtomDictionaryFromIdentifier(const QString &identifier) const
{
    StepCatalogue &catalogue = StepCatalogue::shared();
    if (!isCleanerRow(identifier))
        return catalogue.atomDictionaryFromIdentifier(identifier);
    QVariantMap step = catalogue.atomDictionaryFromIdentifier(StaticApplyIdentifier);
    if (step.isEmpty())
        return step;
    // toMap() returns a copy, so the changed parameters have to be inserted into the step again;
    // other parameters of the catalogue's step are kept.
    QVariantMap parameters = step.value(QStringLiteral("parameters")).toMap();
    parameters.insert(QStringLiteral("cleaner_name"), cleanerToken(identifier));
    step.insert(QStringLiteral("parameters"), parameters);
    return step;
}

// In lower case for the search. The names shown are fetched separately by reloadTable(), which
// keeps their capitals.
QString StepSourceList::nameFromIdentifier(const QString &row) const
{
    const QString name = isCleanerRow(row) ? ActionEngine::shared().nameFromToken(cleanerToken(row))
                                           : StepCatalogue::shared().nameFromIdentifier(row);
    return name.toLower();
}

QString StepSourceList::nameAndDescriptionFromIdentifier(const QString &row) const
{
    if (!isCleanerRow(row))
        return StepCatalogue::shared().nameAndDescriptionFromIdentifier(row).toLower();
    const ActionEngine &engine = ActionEngine::shared();
    const QString token = cleanerToken(row);
    return (
        engine.nameFromToken(token) + QStringLiteral(" : ") + engine.descriptionFromToken(token))
        .toLower();
}

// A row number outside the list gives an empty string. A cleaner row gives the generic apply step,
// as the catalogue is asked for identifiers and not for cleaner tokens.
QString StepSourceList::rawValueAtRow(int row) const
{
    const QString value = activeSet().value(row);
    return isCleanerRow(value) ? StaticApplyIdentifier : value;
}

// The caller owns the returned data. Headings and rows outside the list are skipped, and null is
// returned when no step remains, which startDrag() takes as "no drag".
QMimeData *StepSourceList::writeRows(const QList<int> &rows) const
{
    QVariantList steps;
    for (int row : rows) {
        const QString value = activeSet().value(row);
        if (value.isEmpty() || isHeading(value))
            continue;
        steps += arrayOfAtomDictionariesForIdentifier(value);
    }
    if (steps.isEmpty())
        return nullptr;
    return StepListView::mimeDataForSteps(StepListView::SourceType, steps);
}

// Works from the selected row rather than the clicked cell, and hands the steps to the delegate
// one at a time, in group order.
void StepSourceList::doubleClickAdd()
{
    const QList<QModelIndex> selected = m_table->selectionModel()->selectedRows();
    if (selected.isEmpty() || !m_delegate)
        return;
    const QString row = activeSet().value(selected.first().row());
    if (row.isEmpty() || isHeading(row))
        return;
    for (const QVariant &step : arrayOfAtomDictionariesForIdentifier(row))
        m_delegate->appendEntry(step.toMap());
}

// Rebuilds the items from the active list. The name-only flag goes to the table before the loop
// because the height of each row is measured by it, and each item is placed before its height is
// asked for, since the measurement reads the item's data.
void StepSourceList::reloadTable()
{
    const QStringList &rows = activeSet();
    m_table->clearContents();
    m_table->setRowCount(int(rows.size()));
    m_table->setShowNameOnly(m_showNameOnly);
    const ActionEngine &engine = ActionEngine::shared();
    StepCatalogue &catalogue = StepCatalogue::shared();
    for (int i = 0; i < rows.size(); ++i) {
        const QString &row = rows.at(i);
        QString name;
        QString description;
        if (isCleanerRow(row)) {
            name = engine.nameFromToken(cleanerToken(row));
            description = engine.descriptionFromToken(cleanerToken(row));
        } else {
            name = catalogue.nameFromIdentifier(row);
            description = catalogue.descriptionFromIdentifier(row);
        }
        // Has to be determined before the next statement strips the "#" from the name.
        const bool heading = isHeading(row) || name.startsWith(QLatin1Char('#'));
        if (name.startsWith(QLatin1Char('#')))
            name.remove(0, 1);
        // The display text is the row's accessible name too.
        auto *item = new QTableWidgetItem(name);
        item->setData(RowStringRole, row);
        item->setData(DescriptionRole, description);
        item->setData(HeadingRole, heading);
        item->setToolTip(description);
        // Enabled alone means neither selectable nor draggable, so a heading cannot start a drag.
        if (isHeading(row))
            item->setFlags(Qt::ItemIsEnabled);
        m_table->setItem(i, 0, item);
        m_table->setRowHeight(i, rowHeight(i));
    }
}

int StepSourceList::rowHeight(int row) const
{
    return m_table->rowHeightFor(row);
}
