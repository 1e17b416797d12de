/*
 * Shows the cleaners of one group as button-like rows in a floating tool window and applies the
 * one clicked. updateCleanerList fetches the tokens of the selected list, updateWithSearchString
 * filters them and hands the result to the model, and the row delegate paints what the model
 * answers for its roles. A choice in the popup and a group change elsewhere both go through
 * setSelectedListName. The window refuses the keyboard focus except while the search field is in
 * use, so that a cleaner acts on the window the user works in.
 */
#include "extras/vermiloxMenu/vxpalette.h"

#include "clients/agent/vxagent.h"
#include "extras/vermiloxMenu/vxmenuappdelegate.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/stringstable.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/gui/windowframe.h"
#include "platform/gui/textdocumentbridge.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWindow>

namespace
{

constexpr int TitlePointSize = 11;

// Painting, size hints and the model's font role share this font, so the measured row sizes fit
// the drawn text.
QFont titleFont()
{
    QFont font = QApplication::font();
    font.setPointSize(TitlePointSize);
    return font;
}

// Draws a cleaner row as a button and a heading as plain text; a separator row is blank.
class PaletteRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        const int kind = index.data(VXPaletteModel::KindRole).toInt();
        if (kind == VXPaletteModel::SeparatorRow)
            return;
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        const QColor color = index.data(Qt::ForegroundRole).value<QColor>();
        painter->save();
        painter->setFont(titleFont());
        if (kind == VXPaletteModel::CleanerRow) {
            QStyleOptionButton button;
            button.initFrom(view);
            // One pixel stays free on each side, which leaves a gap of two pixels between buttons
            // in neighbouring rows.
            button.rect = option.rect.adjusted(1, 1, -1, -1);
            button.text = index.data(Qt::DisplayRole).toString();
            button.fontMetrics = QFontMetrics(titleFont());
            // Assigned, not added to: the state that initFrom took from the view, such as its
            // focus, must not show on the buttons.
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            if (option.state & QStyle::State_MouseOver)
                button.state |= QStyle::State_MouseOver;
            // The selection outlasts the click, because apply makes the row current. Without the
            // test for a held mouse button the row would keep looking pressed.
            if (option.state & QStyle::State_Selected && QApplication::mouseButtons())
                button.state |= QStyle::State_Sunken;
            button.palette.setColor(QPalette::ButtonText, color);
            style->drawControl(QStyle::CE_PushButton, &button, painter, view);
        } else {
            painter->setPen(color);
            painter->drawText(option.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                index.data(Qt::DisplayRole).toString());
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The 10 extra pixels leave room for the button's frame. With a font height of 15 a row is
        // 25 high and a separator 25 / 2 = 12.
        const int height = QFontMetrics(titleFont()).height() + 10;
        const int width = QStyledItemDelegate::sizeHint(option, index).width();
        if (index.data(VXPaletteModel::KindRole).toInt() == VXPaletteModel::SeparatorRow)
            return { width, height / 2 };
        return { width, height };
    }
};

} // namespace

// Rows.

VXPaletteModel::VXPaletteModel(VXMenuAppDelegate &delegate, QObject *parent)
    : QAbstractListModel(parent)
    , m_delegate(delegate)
{
}

void VXPaletteModel::setRows(const QStringList &tokens, const QString &groupName)
{
    // Tokens and group name change inside one reset, because a row's colour depends on both.
    // Indexes taken before it are no longer valid.
    beginResetModel();
    m_tokens = tokens;
    m_groupName = groupName;
    endResetModel();
}

int VXPaletteModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_tokens.size());
}

QVariant VXPaletteModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_tokens.size())
        return {};
    const QString &token = m_tokens.at(index.row());
    const VXAgent &agent = m_delegate.agent();
    // The separator test comes first, so a token is treated as a cleaner only when it is neither a
    // separator nor a label.
    const Kind kind = VXAgent::tokenIsSeparator(token) ? SeparatorRow
        : VXAgent::tokenIsLabel(token)                 ? LabelRow
                                                       : CleanerRow;
    switch (role) {
    case Qt::DisplayRole:
        if (kind == SeparatorRow)
            return QStringLiteral(" ");
        return kind == LabelRow ? agent.labelNameForToken(token) : agent.nameForToken(token);
    case Qt::ToolTipRole:
        if (kind != CleanerRow)
            return {};
        // With Command (Ctrl) held the tip tells what the cleaner does.
        return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier
            ? agent.descriptionForToken(token)
            : agent.nameForToken(token);
    case Qt::ForegroundRole:
        return vx::TextDocumentBridge::toQColor(agent.colorForItemInGroup(token, m_groupName));
    case Qt::FontRole:
        return titleFont();
    case TokenRole:
        return token;
    case KindRole:
        return int(kind);
    default:
        return {};
    }
}

// Headings and separators stay enabled but cannot be selected. apply tests the selectable flag, so
// a click on them does nothing.
Qt::ItemFlags VXPaletteModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.data(KindRole).toInt() != CleanerRow)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// The window.

VXPalette::VXPalette(VXMenuAppDelegate &delegate, QWidget *parent)
    : QWidget(parent,
          Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
              | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_delegate(delegate)
    , m_model(new VXPaletteModel(delegate, this))
    , m_namePopup(new QComboBox(this))
    , m_searchField(new QLineEdit(this))
    , m_editGroupButton(new QPushButton(vx::localized(QStringLiteral("Edit Group")), this))
    , m_cleanerListTableView(new QListView(this))
    , m_selectedListName(vx::localized(QStringLiteral("Library")))
{
    setObjectName(QStringLiteral("VXPalette"));
    setWindowTitle(vx::localized(QStringLiteral("Vermilox Palette")));
    // Covers the moment of showing; the window flag WindowDoesNotAcceptFocus covers later clicks.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_namePopup->setObjectName(QStringLiteral("namePopup"));
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(vx::localized(QStringLiteral("Search")));
    m_searchField->setClearButtonEnabled(true);
    // The filter sees the mouse press before the field does, in time to make the window accept the
    // focus.
    m_searchField->installEventFilter(this);
    m_editGroupButton->setObjectName(QStringLiteral("editGroupButton"));
    m_cleanerListTableView->setObjectName(QStringLiteral("cleanerListTableView"));
    m_cleanerListTableView->setModel(m_model);
    m_cleanerListTableView->setItemDelegate(new PaletteRowDelegate(m_cleanerListTableView));
    m_cleanerListTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cleanerListTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Separator rows are half as high as the others, so the view has to ask for the size of each
    // row.
    m_cleanerListTableView->setUniformItemSizes(false);
    m_cleanerListTableView->setMouseTracking(true);
    m_cleanerListTableView->setFocusPolicy(Qt::NoFocus);
    // Starting from the view's own palette keeps its other colours. The base is a grey of 170
    // blended by 0.4: 170 + 0.4 × (255 - 170) = 204.
    QPalette colors = m_cleanerListTableView->palette();
    // Light grey, blended 0.4 toward white.
    colors.setColor(QPalette::Base, QColor(204, 204, 204));
    m_cleanerListTableView->setPalette(colors);

    auto *top = new QHBoxLayout;
    top->addWidget(m_namePopup, 1);
    top->addWidget(m_editGroupButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(m_searchField);
    layout->addWidget(m_cleanerListTableView, 1);
    resize(220, 360);

    // activated is sent only for a choice made by the user, so setting the current index in
    // updateCleanerList does not count as one.
    connect(m_namePopup, &QComboBox::activated, this, &VXPalette::chooseList);
    connect(m_searchField, &QLineEdit::textChanged, this,
        [this](const QString &text) { updateWithSearchString(text.toLower()); });
    connect(m_cleanerListTableView, &QListView::clicked, this,
        [this](const QModelIndex &index) { apply(index.row()); });
    connect(m_editGroupButton, &QPushButton::clicked, &m_delegate, &VXMenuAppDelegate::openVermilox);

    restoreFrame();
    // The delegate's group wins over the Library default. It is assigned directly, since
    // setSelectedListName would report the delegate's own group back to it.
    m_selectedListName = m_delegate.currentGroup().isEmpty() ? m_selectedListName
                                                             : m_delegate.currentGroup();
    m_libraryObserver = vx::DistributedNotificationCenter::shared().observe(
        VXAgentLibraryChangedNotification, QString(),
        [this](const vx::DistributedNotification &) { updateCleanerList(); });
    m_groupObserver = vx::NotificationCenter::local().addObserver(VXAgentGroupChangedNotification,
        nullptr, [this](const vx::Notification &) { setSelectedListName(m_delegate.currentGroup()); });
    updateCleanerList();
}

// Both observers capture this palette, so they must go before it does; a later notification would
// otherwise call into a destroyed object.
VXPalette::~VXPalette()
{
    vx::DistributedNotificationCenter::shared().removeObserver(m_libraryObserver);
    vx::NotificationCenter::local().removeObserver(m_groupObserver);
}

void VXPalette::restoreFrame()
{
    // When the saved text yields no frame, the size set in the constructor stays.
    if (const std::optional<QRect> frame = vx::WindowFrame::fromString(m_delegate.palettePosition()))
        setGeometry(*frame);
    // Wholly on the screen, whatever screen the kept frame was on.
    vx::WindowFrame::keepOnScreen(this);
}

void VXPalette::setSelectedListName(const QString &name)
{
    // An empty name keeps the current list and the search text, and only refreshes the rows.
    if (!name.isEmpty()) {
        m_selectedListName = name;
        m_delegate.changeGroupTo(name);
        // m_cleanerList still holds the previous group here. Unblocked, clearing the field would
        // filter that old list under the new group's name; updateCleanerList below does it once
        // with the new one.
        const QSignalBlocker quiet(m_searchField);
        m_searchField->clear();
    }
    updateCleanerList();
}

void VXPalette::updateCleanerList()
{
    m_editGroupButton->setVisible(!m_hideEditOption);
    {
        // Clearing and refilling move the popup's current index, which must not be signalled as
        // changes. The braces end the blocking as soon as the popup is complete.
        const QSignalBlocker quiet(m_namePopup);
        m_namePopup->clear();
        m_namePopup->addItems(m_delegate.agent().builtInGroupNames());
        if (!m_hideUserLists && !m_delegate.agent().userGroupNames().isEmpty()) {
            m_namePopup->insertSeparator(m_namePopup->count());
            m_namePopup->addItems(m_delegate.agent().userGroupNames());
        }
        // findText gives -1 for a name that is not in the popup, for example a user group while
        // user lists are hidden. The popup then has no current entry, but the rows below still
        // come from that list.
        m_namePopup->setCurrentIndex(m_namePopup->findText(m_selectedListName));
    }
    m_cleanerList = m_delegate.agent().namedList(m_selectedListName);
    // A search in progress stays applied to the new list.
    updateWithSearchString(m_searchField->text().toLower());
}

void VXPalette::updateWithSearchString(const QString &text)
{
    const QString search = text.toLower();
    if (search.isEmpty()) {
        m_model->setRows(m_cleanerList, m_selectedListName);
        return;
    }
    // One matching word is enough: "fix quo" becomes "fix" and "quo", and a cleaner named "Smart
    // Quotes" is kept because of "quo".
    const QStringList words = search.split(u' ');
    QStringList subset;
    for (const QString &token : m_cleanerList) {
        const QString name = m_delegate.agent().nameForToken(token).toLower();
        for (const QString &word : words) {
            // Two spaces in a row produce an empty word, which every name contains, so it has to
            // be skipped.
            if (!word.isEmpty() && name.contains(word)) {
                subset.append(token);
                // Stops at the first match, so a name that contains several of the words is listed
                // once.
                break;
            }
        }
    }
    m_model->setRows(subset, m_selectedListName);
}

void VXPalette::setHideEditOption(bool hide)
{
    m_hideEditOption = hide;
    updateCleanerList();
}

void VXPalette::setHideUserLists(bool hide)
{
    m_hideUserLists = hide;
    updateCleanerList();
}

void VXPalette::chooseList(int index)
{
    setSelectedListName(m_namePopup->itemText(index));
}

void VXPalette::apply(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    // A row outside the model gives an invalid index and is ignored, like a heading or separator.
    if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsSelectable))
        return;
    m_cleanerListTableView->setCurrentIndex(index);
    const QString token = index.data(VXPaletteModel::TokenRole).toString();
    // Asks for the keys held right now. A window without the focus may receive no key events, so
    // the remembered modifier state could be out of date.
    const quint64 modifiers
        = VXMenuAppDelegate::modifierFlags(QGuiApplication::queryKeyboardModifiers());
    // The palette gives the focus back before it acts: the text is the user's window's.
    setAcceptsFocus(false);
    // Must follow the release of the focus and precede the cleaning, so that the user's window is
    // the one noted.
    m_delegate.newAppActivated();
    m_delegate.applyCleanerWithModifiers(token, modifiers);
}

void VXPalette::showWithoutFocus()
{
    // Set before show, so that the window already refuses the focus when it appears.
    setAcceptsFocus(false);
    show();
    raise();
}

void VXPalette::setAcceptsFocus(bool accepts)
{
    m_acceptsFocus = accepts;
    // Once the native window exists the flag is changed on it directly, because
    // QWidget::setWindowFlag hides a visible widget. Before that, the widget's flags are used when
    // the window is created.
    if (QWindow *window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    else
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
}

bool VXPalette::eventFilter(QObject *watched, QEvent *event)
{
    // Typing a search needs the keyboard: the palette takes the focus for it, after noting
    // the window the user works in.
    if (watched == m_searchField && event->type() == QEvent::MouseButtonPress
        && !m_acceptsFocus) {
        // Has to come before activateWindow: afterwards the palette itself would be the active
        // window. The flag change must also come first, or the activation could be refused.
        m_delegate.newAppActivated();
        setAcceptsFocus(true);
        activateWindow();
        m_searchField->setFocus(Qt::MouseFocusReason);
    }
    // The press is passed on, not swallowed, so the field still places its cursor.
    return QWidget::eventFilter(watched, event);
}

void VXPalette::changeEvent(QEvent *event)
{
    // The same event reports gaining and losing activation. Only the loss ends the search focus;
    // acting on the gain would undo what eventFilter has just set up.
    if (event->type() == QEvent::ActivationChange && m_acceptsFocus && !isActiveWindow())
        setAcceptsFocus(false);
    QWidget::changeEvent(event);
}

void VXPalette::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Moves of the hidden palette, such as the one restoreFrame makes in the constructor, do not
    // overwrite the saved position.
    if (isVisible())
        m_delegate.savePalettePosition(this);
}

void VXPalette::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        m_delegate.savePalettePosition(this);
}
