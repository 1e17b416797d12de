/*
 * Implements the find pane: its controls, the commands behind them and the list of matches.
 * Buttons, Return in a field and the find menu meet in perform(), and each command asks
 * textObjectToSearchIn() for the text to work on. Parameters live in m_findParams, which the
 * fields, option pop-ups and menus change through the setters. Find All stores ranges together
 * with the text they were found in, and the table builds its rows from that pair. Positions in the
 * searched string equal document positions, so a range found in one can be selected in the other.
 */
#include "src/documents/find/textfinderview.h"

#include "src/documents/find/textfinderpanel.h"

#include "src/documents/document/namedundohistory.h"
#include "src/documents/textview/displaybreaks.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/vxeditwindow.h"
#include "widgets/find/findmenuhelper.h"
#include "widgets/find/textfinderhistory.h"

#include "common/findreplace/findreplacehandler.h"
#include "common/findreplace/regexfindreplacehandler.h"
#include "platform/core/error.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/workspace.h"
#include "platform/gui/textdocumentbridge.h"
#include "widgets/autoresizing.h"
#include "widgets/collapsiblesplitview.h"
#include "widgets/colorutilities.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// While this default is set, the pane takes over the find clipboard's text whenever the
// application becomes active.
const QString AutoFindClipKey = QStringLiteral("SearchAutoFindClip");
// How long a message stays in the window's status line.
constexpr int StatusMessageMs = 8000;
// The least height the matches table is shown with.
constexpr int MatchesMinimumHeight = 120;

// The start is the lower position whichever way the selection was dragged. A bare caret gives a
// range of length 0 at the caret.
vx::Range selectionOf(const QTextEdit &target)
{
    const QTextCursor cursor = target.textCursor();
    return vx::Range::fromBounds(cursor.selectionStart(), cursor.selectionEnd());
}

// Must be asked before an edit, with the range as it is before the change. A VXTextView decides
// for itself; another text edit refuses only when it is read-only. A successful edit is followed
// by textDidChange().
bool shouldChangeText(QTextEdit *target, vx::Range range, const QString &replacement)
{
    if (auto *view = qobject_cast<VXTextView *>(target))
        return view->shouldChangeTextInRanges({ range }, { replacement });
    return !target->isReadOnly();
}

// Closes an edit that shouldChangeText() allowed. An ordinary QTextEdit needs nothing here, since
// it reports changes through its own signals.
void textDidChange(QTextEdit *target)
{
    if (auto *view = qobject_cast<VXTextView *>(target))
        emit view->didChangeText();
}

void beep()
{
    vx::Workspace::beep();
}

} // namespace

// The rows of the matches table: the line of each match with the match highlighted.
class TextFinderMatchesModel : public QAbstractTableModel
{
public:
    // The value is a QPoint used as a pair: x is where the match starts in the row's text and y is
    // its length. A match of 3 characters at offset 4 is QPoint(4, 3).
    static constexpr int HighlightRole = Qt::UserRole + 1;

    // The model keeps no rows of its own and reads the finder's matches on each request. Whoever
    // changes the matches must therefore call reload(), or the view works with an outdated row
    // count.
    explicit TextFinderMatchesModel(const TextFinderView *finder, QObject *parent)
        : QAbstractTableModel(parent)
        , m_finder(finder)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_finder->matchesArray().size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : 1;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_finder->matchesArray().size())
            return {};
        if (role != Qt::DisplayRole && role != HighlightRole)
            return {};
        // Worked out anew for each role, so a long list costs nothing until its rows are shown.
        const TextSearcher::MatchLine line = m_finder->matchLineAt(index.row());
        if (role == Qt::DisplayRole)
            return line.rowText;
        return QVariant::fromValue(
            QPoint(int(line.highlight.location), int(line.highlight.length)));
    }
    // A reset also drops the view's selection, but without a selectionChanged signal, so reloading
    // does not move the selection in the text.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const TextFinderView *m_finder;
};

namespace
{

// Draws a row's text on one line with its match on the highlight background.
class MatchRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints in two passes: the style draws the row without text, then a text layout draws the
    // text with the match tinted. The style alone could not give part of the text its own
    // background.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // Characters are swapped one for one below, so the highlight's offset and length still
        // fit. In "a\tfoo" the match at 2 with length 3 stays on "foo".
        QString text = opt.text;
        // Line breaks inside a row are shown as spaces, so the row stays one line.
        for (QChar &c : text)
            if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator
                || c == QChar::ParagraphSeparator || c == u'\t')
                c = u' ';
        // With the text removed the style draws just the background and selection. Otherwise the
        // text would be painted twice.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const QPoint highlight = index.data(TextFinderMatchesModel::HighlightRole).toPoint();
        QTextLayout layout(text, opt.font);
        QTextCharFormat format;
        format.setBackground(TextFinderView::highlightColor());
        // A fixed dark text colour keeps the match readable on the pale tint, also in a selected
        // row or under a dark palette.
        format.setForeground(QColor(Qt::black));
        layout.setFormats({ QTextLayout::FormatRange { highlight.x(), highlight.y(), format } });
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Wide enough that the row does not wrap in practice. Only one line is created, and the
        // clip rectangle below cuts off what does not fit.
        line.setLineWidth(1e6);
        layout.endLayout();
        const QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->save();
        painter->setClipRect(rect);
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const qreal y = rect.top() + (rect.height() - line.height()) / 2;
        layout.draw(painter, QPointF(rect.left() + 2, y));
        painter->restore();
    }
};

} // namespace

// Each paragraph separator becomes exactly one line feed, so an index in the string is also a
// position in the document. Anything that changed the length here would shift the ranges used by
// find, replace and the highlights.
QString TextFinderView::searchableText(const QTextDocument &document)
{
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

QColor TextFinderView::highlightColor()
{
    return RQColor::colorWithHexString(QStringLiteral("#FEE1B7"));
}

// The order matters: the helpers are given controls that buildInterface() creates, and they read
// the parameters loaded before them. Collapsing the matches comes last because it needs the
// finished split view and the measured height of the fields.
TextFinderView::TextFinderView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TextFinderView"));
    TextFinderHistory::shared().readFromPreferences();
    buildInterface();
    m_findParams.readFromPreferences();
    // setText() does not emit textEdited, so loading the stored values neither stores them again
    // nor touches the find clipboard.
    m_searchField->setText(m_findParams.findValue());
    m_replaceField->setText(m_findParams.replaceValue());
    m_optionsHelper
        = new TextFinderOptionsHelper(m_typeButton, m_optionsButton, m_optionsLabel, this, this);
    m_menuHelper = new FindMenuHelper(m_historyMenu, m_grepMenu, m_insertMenu, this, this);
    connectInterface();
    hideMatchesPane();
}

TextFinderView::~TextFinderView()
{
    // The highlights belong to this pane: they go with it.
    if (m_highlightedView)
        setTemporaryHighlights(m_highlightedView, {});
}

// Stacks two split views. The inner one holds the find and replace rows, the outer one the fields
// pane above the matches table. Buttons are connected here as they are made; the fields, menus and
// table follow in connectInterface().
void TextFinderView::buildInterface()
{
    const FindMenuHelper::MenuButtons findMenus = FindMenuHelper::makeMenuButtons(this);
    m_historyMenu = findMenus.historyMenu;
    m_grepMenu = findMenus.grepMenu;
    m_insertMenu = findMenus.insertMenu;
    m_optionsMenu = new QMenu(this);
    m_optionsMenu->setObjectName(QStringLiteral("optionsMenu"));
    TextFinderOptionsHelper::populateOptionsMenu(m_optionsMenu);

    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(vx::localized(QStringLiteral("Find")));
    m_searchField->setClearButtonEnabled(true);
    m_replaceField = new QLineEdit(this);
    m_replaceField->setObjectName(QStringLiteral("replaceField"));
    m_replaceField->setPlaceholderText(vx::localized(QStringLiteral("Replace")));
    m_historyButton = findMenus.historyButton;
    m_grepButton = findMenus.grepButton;
    m_insertSpecialButton = findMenus.insertButton;

    auto *findRow = new QWidget(this);
    auto *findLayout = new QHBoxLayout(findRow);
    findLayout->setContentsMargins(0, 0, 0, 0);
    findLayout->setSpacing(2);
    findLayout->addWidget(m_searchField, 1);
    findLayout->addWidget(m_historyButton);
    findLayout->addWidget(m_grepButton);
    findLayout->addWidget(m_insertSpecialButton);
    auto *replaceRow = new QWidget(this);
    auto *replaceLayout = new QHBoxLayout(replaceRow);
    replaceLayout->setContentsMargins(0, 0, 0, 0);
    replaceLayout->addWidget(m_replaceField, 1);

    m_findReplaceFields = new CollapsibleSplitView(this);
    m_findReplaceFields->setObjectName(QStringLiteral("findReplaceFields"));
    m_findReplaceFields->setVertical(false);
    m_findReplaceFields->setDividerStyle(SplitView::ThinDivider);
    m_findReplaceFields->addSubview(findRow);
    m_findReplaceFields->addSubview(replaceRow);
    m_findReplaceFields->setMinValues({ { 0, 24 }, { 1, 24 } });
    // Two pixels are added to the field's preferred height, with 24 as the least. A preferred
    // height of 30 gives rows of 32 and a minimum of 2 * 32 + 1 = 65.
    const int rowHeight = std::max(24, m_searchField->sizeHint().height() + 2);
    m_findReplaceFields->setMinimumHeight(2 * rowHeight + 1);

    m_typeButton = new QComboBox(this);
    m_typeButton->setObjectName(QStringLiteral("typeButton"));
    TextFinderOptionsHelper::populateTypePopup(m_typeButton);
    m_optionsButton = new QToolButton(this);
    m_optionsButton->setObjectName(QStringLiteral("optionsButton"));
    m_optionsButton->setText(vx::localized(QStringLiteral("Options")));
    m_optionsButton->setMenu(m_optionsMenu);
    m_optionsButton->setPopupMode(QToolButton::InstantPopup);
    m_optionsLabel = new QLabel(this);
    m_optionsLabel->setObjectName(QStringLiteral("optionsLabel"));
    QFont small = m_optionsLabel->font();
    // A font sized in pixels reports a point size of -1, so the lower bound also covers that case
    // and gives 7 points.
    small.setPointSizeF(std::max(small.pointSizeF() - 1, 7.0));
    m_optionsLabel->setFont(small);
    m_optionsLabel->setForegroundRole(QPalette::PlaceholderText);
    auto *optionsRow = new QHBoxLayout;
    optionsRow->setSpacing(4);
    optionsRow->addWidget(m_typeButton);
    optionsRow->addWidget(m_optionsButton);
    optionsRow->addWidget(m_optionsLabel, 1);

    // Two rows, so the pane fits a narrow sidebar.
    auto *allRow = new QHBoxLayout;
    allRow->setSpacing(4);
    auto *oneRow = new QHBoxLayout;
    oneRow->setSpacing(4);
    auto addButton
        = [this](QHBoxLayout *row, const char *name, const QString &title, Action action) {
              auto *button = new QPushButton(title, this);
              button->setObjectName(QString::fromLatin1(name));
              // In a dialog an auto-default button could answer Return, which the two fields use
              // for their own commands.
              button->setAutoDefault(false);
              connect(button, &QPushButton::clicked, this, [this, action] { perform(action); });
              row->addWidget(button);
              return button;
          };
    auto addArrow = [this](QHBoxLayout *row, const char *name, const QString &tip,
                        Qt::ArrowType arrow, Action action) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setArrowType(arrow);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        connect(button, &QToolButton::clicked, this, [this, action] { perform(action); });
        row->addWidget(button);
    };
    addButton(allRow, "findAllButton", vx::localized(QStringLiteral("Find All")), FindAll);
    addButton(allRow, "replaceAllButton", vx::localized(QStringLiteral("Replace All")), ReplaceAll);
    allRow->addStretch(1);
    addButton(oneRow, "replaceButton", vx::localized(QStringLiteral("Replace")), Replace);
    addButton(oneRow, "replaceAndFindButton", vx::localized(QStringLiteral("Replace && Find")),
        ReplaceAndFind);
    oneRow->addStretch(1);
    addArrow(oneRow, "findPreviousButton", vx::localized(QStringLiteral("Previous")), Qt::LeftArrow,
        FindPrevious);
    addArrow(
        oneRow, "findNextButton", vx::localized(QStringLiteral("Next")), Qt::RightArrow, FindNext);

    m_fieldsPane = new QWidget(this);
    m_fieldsPane->setObjectName(QStringLiteral("fieldsPane"));
    auto *fieldsLayout = new QVBoxLayout(m_fieldsPane);
    fieldsLayout->setContentsMargins(6, 6, 6, 6);
    fieldsLayout->setSpacing(4);
    fieldsLayout->addWidget(m_findReplaceFields);
    fieldsLayout->addLayout(optionsRow);
    fieldsLayout->addLayout(allRow);
    fieldsLayout->addLayout(oneRow);
    // With no matches listed the pane is all fields: the controls stay together at the top.
    fieldsLayout->addStretch(1);

    // The first argument is the source of the rows, the second the owner. Both are this pane, so
    // the model does not outlive what it reads.
    m_matchesModel = new TextFinderMatchesModel(this, this);
    m_matchesTableView = new QTableView(this);
    m_matchesTableView->setObjectName(QStringLiteral("matchesTableView"));
    m_matchesTableView->setModel(m_matchesModel);
    m_matchesTableView->setItemDelegate(new MatchRowDelegate(m_matchesTableView));
    m_matchesTableView->horizontalHeader()->hide();
    m_matchesTableView->horizontalHeader()->setStretchLastSection(true);
    m_matchesTableView->verticalHeader()->hide();
    m_matchesTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_matchesTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_matchesTableView->setShowGrid(false);
    m_matchesTableView->setAlternatingRowColors(true);
    m_matchesTableView->setWordWrap(false);
    m_matchesTableView->verticalHeader()->setDefaultSectionSize(
        m_matchesTableView->fontMetrics().height() + 6);

    m_searchBox = new CollapsibleSplitView(this);
    m_searchBox->setObjectName(QStringLiteral("searchBox"));
    m_searchBox->setVertical(false);
    m_searchBox->setDividerStyle(SplitView::ThinDivider);
    m_searchBox->addSubview(m_fieldsPane);
    m_searchBox->addSubview(m_matchesTableView);
    // Measured once the layout is filled. The result is the height the fields keep when matches
    // are listed, and showMatchesPane() and hideMatchesPane() derive the pane's minimum from it.
    m_fieldsHeight = std::max(80, m_fieldsPane->sizeHint().height());
    // The fields may not shrink below their measured height, while the table has a minimum of 0
    // and can give up its whole space.
    m_searchBox->setMinValues({ { 0, qreal(m_fieldsHeight) }, { 1, 0 } });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_searchBox);
    setMinimumHeight(m_fieldsHeight);

    // Tab goes from the find field straight to the replace field, as in every find pane; the
    // find field's menu buttons follow the replace field. Set once every control has its
    // final parent: moving a control to another parent moves it in the Tab order.
    QWidget::setTabOrder(m_searchField, m_replaceField);
    QWidget::setTabOrder(m_replaceField, m_historyButton);
    QWidget::setTabOrder(m_historyButton, m_grepButton);
    QWidget::setTabOrder(m_grepButton, m_insertSpecialButton);
    QWidget::setTabOrder(m_insertSpecialButton, m_typeButton);
}

// Listens to textEdited, which fires for the user's typing but not for setText(). Changes made in
// code go through setFindString() and setReplaceString(), which update the parameters themselves,
// so neither route handles a change twice.
void TextFinderView::connectInterface()
{
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_findParams.setFindValue(text);
        findValueChanged();
        controlTextDidChange();
    });
    connect(m_replaceField, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_findParams.setReplaceValue(text);
        optionDidChange(TextFinderParams::ReplaceValueKey);
        controlTextDidChange();
    });
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { perform(FindNext); });
    connect(m_replaceField, &QLineEdit::returnPressed, this, [this] { perform(ReplaceAndFind); });
    // Each menu is refreshed just before it opens, with the search type of that moment, since the
    // type may have changed after the last time.
    for (QMenu *menu : { m_historyMenu, m_grepMenu, m_insertMenu })
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            m_menuHelper->menuNeedsUpdate(
                menu, { { QStringLiteral("type"), m_findParams.searchType() } });
        });
    // This selection model came with setModel() in buildInterface(). Setting another model later
    // would give the table a new one, and this connection would have to be made again.
    connect(m_matchesTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &TextFinderView::tableViewSelectionDidChange);
    connect(
        qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
        });
}

void TextFinderView::applicationDidBecomeActive()
{
    if (vx::UserDefaults::standard().boolForKey(AutoFindClipKey))
        readFindStringFromPasteboard();
}

// Null, or an object that is no QTextEdit, removes the tie, and the pane then follows the main
// edit window. The old view loses its tint first, because its highlights show a search the pane no
// longer works on.
void TextFinderView::setAssociatedTextView(QObject *textView)
{
    auto *edit = qobject_cast<QTextEdit *>(textView);
    if (m_highlightedView && m_highlightedView != edit)
        setTemporaryHighlights(m_highlightedView, {});
    m_associatedTextView = edit;
}

// The tied view wins, then the text of the main edit window. Callers must handle null. An untied
// pane can get a different answer from one call to the next, as the user moves between windows.
QTextEdit *TextFinderView::textObjectToSearchIn() const
{
    if (m_associatedTextView)
        return m_associatedTextView;
    if (VXEditWindow *window = NewTextFinderProxy::mainEditWindow())
        return window->mainTextView();
    vx::log("Couldn't find textObjectToSearchIn");
    return nullptr;
}

void TextFinderView::tabItemDidActivate() { }

// Only the tint goes. The list of matches stays as it was for when the tab comes back.
void TextFinderView::tabItemDidDeactivate()
{
    clearFindHighlights();
}

// The argument has no effect. The whole find text is selected so that typing starts a new search.
bool TextFinderView::setFocusOnSearch(bool)
{
    if (QWidget *top = window())
        top->activateWindow();
    m_searchField->setFocus(Qt::OtherFocusReason);
    m_searchField->selectAll();
    return true;
}

void TextFinderView::setFocusOnEditor()
{
    if (QTextEdit *target = textObjectToSearchIn()) {
        if (QWidget *top = target->window())
            top->activateWindow();
        target->setFocus(Qt::OtherFocusReason);
    }
}

bool TextFinderView::targetIsEditable(QTextEdit *target) const
{
    return target && !target->isReadOnly();
}

// Replacing needs an editable target as well as a find text; searching also works in a read-only
// one. An empty replace text is no obstacle, as it simply deletes the match.
bool TextFinderView::validateAction(Action action) const
{
    QTextEdit *target = textObjectToSearchIn();
    const bool hasFindText = !m_findParams.findValue().isEmpty();
    switch (action) {
    case TakeFindStringFromSelection:
    case JumpToSelection:
        return target && selectionOf(*target).length > 0;
    case FindNext:
    case FindPrevious:
        return target && hasFindText;
    case Replace:
    case ReplaceAll:
    case ReplaceAndFind:
    case ReplaceAndFindPrevious:
        return targetIsEditable(target) && hasFindText;
    // Covers Find All, reading the find clipboard and clearing highlights. findAll() deals with an
    // empty find text or a missing target by itself.
    default:
        return true;
    }
}

// Does not consult validateAction(), and buttons and shortcuts get here without it. Each command
// therefore has to check its own target and input.
void TextFinderView::perform(Action action)
{
    switch (action) {
    case FindNext:
        return findNext();
    case FindPrevious:
        return findPrevious();
    case Replace:
        return replace();
    case ReplaceAndFind:
        return replaceAndFind();
    case ReplaceAndFindPrevious:
        return replaceAndFindPrevious();
    case ReplaceAll:
        return replaceAll();
    case FindAll:
        return findAll();
    case TakeFindStringFromSelection:
        return takeFindStringFromSelection();
    case TakeFindStringFromFindPasteboard:
        return takeFindStringFromFindPasteboard();
    case JumpToSelection:
        return jumpToSelection();
    case ClearFindHighlights:
        return clearFindHighlights();
    }
}

// The selected row would no longer stand for the match shown in the text. Clearing it also lets a
// later click on the same row count as a change and jump there again. The handler ignores the
// empty selection this causes.
void TextFinderView::findNext()
{
    m_matchesTableView->clearSelection();
    find(true);
}

void TextFinderView::findPrevious()
{
    m_matchesTableView->clearSelection();
    find(false);
}

// Answers true only if a match was selected, and replace() relies on this to know there is
// something to replace. Without a target, text or match it beeps and leaves the selection alone.
bool TextFinderView::find(bool forwards)
{
    QTextEdit *target = textObjectToSearchIn();
    const QString text = target ? searchableText(*target->document()) : QString();
    if (text.isEmpty()) {
        beep();
        return false;
    }
    // Starts as not found, so an exception from the search, as for a faulty pattern, ends in the
    // same beep as a search without a result.
    vx::Range found { vx::NotFound, 0 };
    try {
        found = TextSearcher::findString(m_findParams.findValue(), text,
            TextSearcher::optionsWord(m_findParams, forwards), selectionOf(*target));
    } catch (const vx::Exception &exception) {
        vx::log("Find failed: %@", exception.reason());
    }
    // A pattern such as "x*" can match nothing at all. An empty match counts as not found, since
    // there would be nothing to select.
    if (found.isNotFound() || found.length == 0) {
        beep();
        return false;
    }
    selectAndShow(target, found);
    return true;
}

// The range must lie inside the document, because a cursor ignores a position beyond the end. The
// anchor goes to the start and the caret to the end of the match.
void TextFinderView::selectAndShow(QTextEdit *target, vx::Range range)
{
    QTextCursor cursor(target->document());
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    target->setTextCursor(cursor);
    target->ensureCursorVisible();
    if (auto *view = qobject_cast<VXTextView *>(target))
        view->showFindIndicatorForRange(range);
}

// Replaces the selection if it is a match, otherwise the next match found from there. With "foo"
// to become "bar" and the caret at 0 in "a foo", find() selects 2 to 5, the text becomes "a bar"
// and the caret ends at 5.
void TextFinderView::replace()
{
    QTextEdit *target = textObjectToSearchIn();
    if (!target) {
        beep();
        return;
    }
    QString text = searchableText(*target->document());
    vx::Range selection = selectionOf(*target);
    bool matched = false;
    try {
        // The selected text as a whole is tested, so a selection the user made by hand is not
        // overwritten unless it fits the parameters.
        matched
            = TextSearcher::isMatch(text.mid(selection.location, selection.length), m_findParams);
    } catch (const vx::Exception &exception) {
        vx::log("Replace failed: %@", exception.reason());
    }
    if (!matched) {
        m_matchesTableView->clearSelection();
        if (!find(true))
            return;
        // find() moved the selection but edited nothing, so the text read above is still valid for
        // the new range.
        selection = selectionOf(*target);
    }
    QString replacement;
    try {
        replacement = TextSearcher::replacementFor(
            text.mid(selection.location, selection.length), m_findParams);
    } catch (const vx::Exception &exception) {
        vx::log("Replace failed: %@", exception.reason());
        beep();
        return;
    }
    // An empty selection must stop here: the format is read one position past the start, which
    // needs at least one selected character.
    if (selection.length == 0 || !shouldChangeText(target, selection, replacement)) {
        beep();
        return;
    }
    // The replacement takes the attributes of the first character it replaces.
    QTextCursor cursor(target->document());
    // A cursor takes its character format from the character before it. For a match starting at 5
    // the position is therefore 6, which reads the format of character 5.
    cursor.setPosition(int(selection.location + 1));
    const QTextCharFormat format = DisplayBreaks::insertionFormat(cursor);
    cursor.setPosition(int(selection.location));
    cursor.setPosition(int(selection.end()), QTextCursor::KeepAnchor);
    cursor.insertText(replacement, format);
    // The next search starts behind the replacement, never inside it.
    QTextCursor after(target->document());
    after.setPosition(int(selection.location + replacement.size()));
    target->setTextCursor(after);
    textDidChange(target);
}

// replace() leaves the caret behind the new text, and the search goes on from there. In "foo foo"
// with the first word selected and "bar" as replacement, the caret lands at 3 and the next match
// is 4 to 7.
void TextFinderView::replaceAndFind()
{
    replace();
    findNext();
}

void TextFinderView::replaceAndFindPrevious()
{
    replace();
    findPrevious();
}

// Null means there is nothing to run, either for an empty find text or for a pattern that is not
// valid. The search type decides which options count: a regular expression takes the flags, plain
// text the granularity.
std::unique_ptr<FindReplaceHandler> TextFinderView::createFNRObjectFromParameters() const
{
    // An empty find text finds nothing (a plain handler would take it for the whole text).
    if (m_findParams.findValue().isEmpty())
        return nullptr;
    if (m_findParams.isRegex()) {
        auto handler = std::make_unique<RegexFindReplaceHandler>(m_findParams.findValue(),
            m_findParams.replaceValue(), m_findParams.searchIgnoreCase(),
            m_findParams.searchRegexFlags());
        if (!handler->valid())
            return nullptr;
        return handler;
    }
    return std::make_unique<FindReplaceHandler>(m_findParams.findValue(),
        m_findParams.replaceValue(), m_findParams.searchIgnoreCase(),
        m_findParams.searchGranularity());
}

// The handler works on a copy of the document with its attributes, and the result is written back
// in a single edit. If the handler throws or the view refuses the change, the document has not
// been touched.
void TextFinderView::replaceAll()
{
    clearFindHighlights();
    writeFindStringToPasteboard();
    if (recordsHistory())
        TextFinderHistory::shared().addReplaceHistoryItem(m_findParams);
    std::unique_ptr<FindReplaceHandler> handler = createFNRObjectFromParameters();
    QTextEdit *target = textObjectToSearchIn();
    if (!handler || !target)
        return;
    QTextDocument *document = target->document();
    const vx::AttributedString original = vx::TextDocumentBridge::fromDocument(*document);
    vx::AttributedString replaced = original;
    try {
        handler->replaceAll(replaced);
    } catch (const vx::Exception &exception) {
        vx::log("Replace All failed: %@", exception.reason());
        beep();
        return;
    }
    const qsizetype count = handler->replacedCount();
    // Nothing matched: no edit, and no empty step in the undo history.
    if (replaced.string() == original.string()) {
        // Also reached when the replacements leave the text as it was, such as "foo" by "foo". The
        // handler's count is reported even then.
        showReplacedCount(target, count);
        return;
    }
    // The view is asked about the whole text because the whole text is rewritten below, not just
    // the places that matched.
    const vx::Range whole { 0, original.length() };
    if (!shouldChangeText(target, whole, replaced.string()))
        return;
    NamedUndoHistory *history = NamedUndoHistory::of(document);
    // Must be set before the edit and emptied after it, or the next unrelated edit could take the
    // name. The early returns come before this point, so none leaves it set.
    history->setPendingName(vx::localized(QStringLiteral("Replace All")));
    QTextCursor cursor(document);
    // Joins removing the old text and inserting the new one into one undo step.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    vx::TextDocumentBridge::insert(replaced, cursor);
    cursor.endEditBlock();
    history->setPendingName(QString());
    textDidChange(target);
    showReplacedCount(target, count);
}

void TextFinderView::showReplacedCount(QTextEdit *target, qsizetype count)
{
    const QString message = count == 0 ? vx::localized(QStringLiteral("Nothing was replaced."))
        : count == 1
        ? vx::localized(QStringLiteral("1 replacement made."))
        : vx::localized(QStringLiteral("%1 replacements made.")).arg(QLocale().toString(count));
    // Kept whether or not a status bar is there to show it.
    m_lastStatus = message;
    auto *window = qobject_cast<QMainWindow *>(target->window());
    // Looks for an existing bar because QMainWindow::statusBar() would create one in a window that
    // has none.
    if (QStatusBar *bar
        = window ? window->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly) : nullptr)
        bar->showMessage(message, StatusMessageMs);
}

void TextFinderView::findAll()
{
    clearFindHighlights();
    writeFindStringToPasteboard();
    updateHistoryItem();
    std::unique_ptr<FindReplaceHandler> handler = createFNRObjectFromParameters();
    QTextEdit *target = textObjectToSearchIn();
    if (!handler || !target) {
        // Without a usable handler or target the rows of the last search are dropped, so the table
        // does not pass them off as results of this one.
        forgetMatches();
        return;
    }
    QString text = searchableText(*target->document());
    try {
        handler->calcAllMatchesInString(text);
    } catch (const vx::Exception &exception) {
        vx::log("Find All failed: %@", exception.reason());
        beep();
        return;
    }
    // These ranges are offsets into the text stored just below. The two members must change
    // together, since matchLineAt() cuts its lines out of that text.
    m_matchesArray = handler->matchArray();
    handler.reset();
    m_matchedText = std::move(text);
    processMatchedText();
}

void TextFinderView::forgetMatches()
{
    // Rows of an earlier search would point at text that may have changed since.
    if (m_matchesArray.isEmpty())
        return;
    m_matchesArray.clear();
    m_matchedText.clear();
    calculateLinesForMatches();
}

// Shows results that were found elsewhere, without recording history or touching the find
// clipboard. The ranges must belong to the given text, and that text must agree with the target's
// searchableText(), because the first match is selected in the target by position.
void TextFinderView::showFoundMatches(QList<vx::Range> matches, QString text)
{
    m_matchesArray = std::move(matches);
    m_matchedText = std::move(text);
    processMatchedText();
}

// Runs for a new set of matches once both members are set. The first match is selected in the
// text, but no row is selected. Without matches the table still opens, empty, and the text keeps
// its selection.
void TextFinderView::processMatchedText()
{
    if (m_highlightResultsInTarget)
        addTempAttributesToShowMatches();
    calculateLinesForMatches();
    QTextEdit *target = textObjectToSearchIn();
    if (target && !m_matchesArray.isEmpty())
        selectAndShow(target, m_matchesArray.constFirst());
    showMatchesPane();
}

void TextFinderView::addTempAttributesToShowMatches()
{
    QTextEdit *target = textObjectToSearchIn();
    if (!target)
        return;
    QList<QTextEdit::ExtraSelection> highlights;
    highlights.reserve(m_matchesArray.size());
    for (const vx::Range &match : std::as_const(m_matchesArray)) {
        QTextEdit::ExtraSelection highlight;
        // Each highlight has its own cursor, which Qt moves along with edits, so the tint stays on
        // its words when text is typed before them.
        highlight.cursor = QTextCursor(target->document());
        highlight.cursor.setPosition(int(match.location));
        highlight.cursor.setPosition(int(match.end()), QTextCursor::KeepAnchor);
        highlight.format.setBackground(highlightColor());
        highlights.append(highlight);
    }
    setTemporaryHighlights(target, highlights);
}

void TextFinderView::calculateLinesForMatches()
{
    // The rows are made from the text the matches were found in, when the table asks.
    m_matchesModel->reload();
}

// Reads the text kept from the search, not the live document, so rows stay consistent with their
// ranges after an edit. A row out of range gives an empty line.
TextSearcher::MatchLine TextFinderView::matchLineAt(qsizetype row) const
{
    if (row < 0 || row >= m_matchesArray.size())
        return {};
    return TextSearcher::matchLine(m_matchedText, m_matchesArray[row]);
}

// Has one entry per match, in the order of the table. A line with two matches therefore appears
// twice.
QList<TextSearcher::MatchLine> TextFinderView::matchedLineTextArray() const
{
    QList<TextSearcher::MatchLine> lines;
    lines.reserve(m_matchesArray.size());
    for (qsizetype row = 0; row < m_matchesArray.size(); ++row)
        lines.append(matchLineAt(row));
    return lines;
}

// Runs parallel to matchedLineTextArray(): the same index means the same match in both.
QList<vx::Range> TextFinderView::lineBreaksArray() const
{
    QList<vx::Range> lines;
    lines.reserve(m_matchesArray.size());
    for (qsizetype row = 0; row < m_matchesArray.size(); ++row)
        lines.append(matchLineAt(row).lineRange);
    return lines;
}

// The recorded view comes first, because clearing another one makes setTemporaryHighlights()
// forget it. The current target is cleared as well, even if this pane did not record it as
// highlighted.
void TextFinderView::clearFindHighlights()
{
    if (m_highlightedView)
        setTemporaryHighlights(m_highlightedView, {});
    if (QTextEdit *target = textObjectToSearchIn(); target && target != m_highlightedView)
        setTemporaryHighlights(target, {});
}

// Replaces the whole set of highlights, and an empty list removes them. This is where
// m_highlightedView is kept up to date, so highlights set by another route would not be cleaned up
// when the pane goes or changes its target.
void TextFinderView::setTemporaryHighlights(
    QTextEdit *target, const QList<QTextEdit::ExtraSelection> &highlights)
{
    if (!target)
        return;
    if (auto *view = qobject_cast<VXTextView *>(target))
        view->setTemporaryHighlights(highlights);
    else
        target->setExtraSelections(highlights);
    m_highlightedView = highlights.isEmpty() ? nullptr : target;
}

void TextFinderView::tableViewSelectionDidChange()
{
    const QModelIndexList rows = m_matchesTableView->selectionModel()->selectedRows();
    // Clearing the table's selection also ends up here and must not move the selection in the
    // text.
    if (rows.isEmpty())
        return;
    const int row = rows.constFirst().row();
    QTextEdit *target = textObjectToSearchIn();
    if (!target || row < 0 || row >= m_matchesArray.size())
        return;
    const vx::Range match = m_matchesArray[row];
    // characterCount() includes the final paragraph separator, so the text is one shorter. With 10
    // characters the count is 11, and a match ending at 10 is shown while one ending at 11 is
    // skipped. This can happen when text was deleted after the search.
    if (match.end() > qMax(0, target->document()->characterCount() - 1))
        return;
    selectAndShow(target, match);
}

// Asks for visibility relative to the split view, so the answer also holds while the window itself
// is hidden.
bool TextFinderView::matchesPaneVisible() const
{
    return m_matchesTableView->isVisibleTo(m_searchBox)
        && !m_searchBox->isSubviewCollapsed(m_matchesTableView);
}

// Raises the minimum height first so that the surrounding layout or dock makes room, then opens
// the table and places the divider. With fields of 180 the minimum becomes 180 + 120 = 300.
void TextFinderView::showMatchesPane()
{
    // A pane only as tall as its fields (a docked one) grows to show some rows.
    setMinimumHeight(m_fieldsHeight + MatchesMinimumHeight);
    // The fields keep their height; the matches table takes what the pane gains.
    Autoresizing::setAutoresizingMask(m_fieldsPane, Autoresizing::WidthSizable);
    m_searchBox->setSubviewCollapsed(m_matchesTableView, false);
    // Grows the split view only if it is too short. With fields of 180 and a divider of 1, a
    // height of 181 becomes 301, while a height of 500 stays.
    const int length = std::max(m_searchBox->height(),
        m_fieldsHeight + MatchesMinimumHeight + int(m_searchBox->dividerThickness()));
    m_searchBox->resize(m_searchBox->width(), length);
    m_searchBox->adjustSubviews();
    // Puts the divider right below the fields, so the rest of the height belongs to the table.
    m_searchBox->setPositionOfDividerAtIndex(
        std::max(m_searchBox->subviewMinimumSize(0), qreal(m_fieldsHeight)), 0);
    m_searchBox->recalculatePreferredProportionsAndSizes();
}

// Undoes showMatchesPane(): the lower minimum lets the pane shrink again, and the default mask
// frees the fields from their fixed height.
void TextFinderView::hideMatchesPane()
{
    // The whole height goes to the fields.
    setMinimumHeight(m_fieldsHeight);
    Autoresizing::setAutoresizingMask(m_fieldsPane, Autoresizing::DefaultMask);
    m_searchBox->setSubviewCollapsed(m_matchesTableView, true);
    m_searchBox->adjustSubviews();
}

void TextFinderView::takeFindStringFromSelection()
{
    QTextEdit *target = textObjectToSearchIn();
    if (!target)
        return;
    const vx::Range selection = selectionOf(*target);
    if (selection.length == 0)
        return;
    setFindString(searchableText(*target->document()).mid(selection.location, selection.length));
    // setFindString() writes the clipboard only when the find text changes. Writing it here covers
    // a selection equal to the current find text while the clipboard holds something else.
    writeFindStringToPasteboard();
}

void TextFinderView::takeFindStringFromFindPasteboard()
{
    readFindStringFromPasteboard();
}

void TextFinderView::jumpToSelection()
{
    if (QTextEdit *target = textObjectToSearchIn())
        target->ensureCursorVisible();
}

void TextFinderView::readFindStringFromPasteboard()
{
    const QString string
        = vx::Pasteboard::find().stringForType(QString::fromLatin1(vx::PasteboardTypeString));
    // An empty clipboard must not wipe the find text, and an equal one needs no update.
    if (string.isEmpty() || string == m_findParams.findValue())
        return;
    // While this is set, findValueChanged() does not write the string straight back to the
    // clipboard it came from.
    m_readingPasteboard = true;
    setFindString(string);
    m_readingPasteboard = false;
}

// An empty find text is not written, so clearing the field leaves the last search on the clipboard
// for other panes.
void TextFinderView::writeFindStringToPasteboard()
{
    if (m_findParams.findValue().isEmpty())
        return;
    vx::Pasteboard::find().replaceWithString(
        m_findParams.findValue(), QString::fromLatin1(vx::PasteboardTypeString));
}

void TextFinderView::updateHistoryItem()
{
    if (recordsHistory())
        TextFinderHistory::shared().addFindHistoryItem(m_findParams);
}

// Reached from typing and from setFindString(), which makes it the place where a new find text is
// passed on to the find clipboard.
void TextFinderView::findValueChanged()
{
    if (!m_readingPasteboard)
        writeFindStringToPasteboard();
}

void TextFinderView::optionDidChange(const char *key)
{
    // Stored as a bound pane stores them: on a change of anything but the find text.
    m_findParams.didChangeValueForKey(QString::fromLatin1(key));
    if (m_optionsHelper)
        m_optionsHelper->updateControls();
}

// Like the setters below, changes the parameter first and reports it second, because the controls
// are refreshed from the parameters and would otherwise show the old value.
void TextFinderView::setFindType(qint64 type)
{
    m_findParams.setSearchType(type);
    optionDidChange(TextFinderParams::SearchTypeKey);
}

void TextFinderView::setIgnoreCase(bool ignoreCase)
{
    m_findParams.setSearchIgnoreCase(ignoreCase);
    optionDidChange(TextFinderParams::SearchIgnoreCaseKey);
}

void TextFinderView::setGranularity(qint64 granularity)
{
    m_findParams.setSearchGranularity(granularity);
    optionDidChange(TextFinderParams::SearchGranularityKey);
}

void TextFinderView::setRegexFlags(quint64 flags)
{
    m_findParams.setSearchRegexFlags(flags);
    optionDidChange(TextFinderParams::SearchRegexFlagsKey);
}

void TextFinderView::setFindString(const QString &string)
{
    // Setting an equal text would still move the caret and clear the field's undo history, so the
    // field is left alone then.
    if (m_searchField->text() != string)
        m_searchField->setText(string);
    // Stops here for an unchanged value, so the find clipboard is not overwritten without need.
    if (m_findParams.findValue() == string)
        return;
    m_findParams.setFindValue(string);
    findValueChanged();
}

// Unlike the find text, the replace text is reported through optionDidChange() even when it is the
// same, and it does not go to the find clipboard.
void TextFinderView::setReplaceString(const QString &string)
{
    if (m_replaceField->text() != string)
        m_replaceField->setText(string);
    m_findParams.setReplaceValue(string);
    optionDidChange(TextFinderParams::ReplaceValueKey);
}
