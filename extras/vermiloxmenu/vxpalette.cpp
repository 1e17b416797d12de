#include "extras/vermiloxmenu/vxpalette.h"

#include "clients/agent/vxagent.h"
#include "extras/vermiloxmenu/vxmenuappdelegate.h"
#include "platform/core/menutext.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/stringstable.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/gui/textdocumentbridge.h"
#include "platform/gui/windowframe.h"
#include "platform/x11/activewindow.h"
#include "widgets/windowplacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSizeGrip>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace
{

constexpr int TitlePointSize = 11;
// Room around a button's title, and the widest a new palette makes itself for its names.
constexpr int ButtonPadding = 24;
constexpr int DefaultWidth = 220;
constexpr int MaximumDefaultWidth = 420;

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
        const QWidget *view = option.widget;
        if (kind == VXPaletteModel::SeparatorRow) {
            // A gap between sections, with a rule across it like a menu's separator.
            painter->save();
            painter->setPen(option.palette.color(QPalette::Mid));
            const int y = option.rect.center().y();
            painter->drawLine(option.rect.left() + 6, y, option.rect.right() - 6, y);
            painter->restore();
            return;
        }
        QStyle *style = view ? view->style() : QApplication::style();
        const QColor color = index.data(Qt::ForegroundRole).value<QColor>();
        const QFontMetrics metrics(titleFont());
        painter->save();
        painter->setFont(titleFont());
        if (kind == VXPaletteModel::CleanerRow) {
            QStyleOptionButton button;
            button.initFrom(view);
            button.rect = option.rect.adjusted(1, 1, -1, -1);
            // A name longer than the button is cut with an ellipsis, never by the window; an
            // "&" in it is shown, not taken for a mnemonic mark.
            button.text = vx::menuText(metrics.elidedText(index.data(Qt::DisplayRole).toString(),
                Qt::ElideRight, qMax(0, button.rect.width() - ButtonPadding)));
            button.fontMetrics = metrics;
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            if (option.state & QStyle::State_MouseOver)
                button.state |= QStyle::State_MouseOver;
            if (option.state & QStyle::State_Selected && QApplication::mouseButtons())
                button.state |= QStyle::State_Sunken;
            button.palette.setColor(QPalette::ButtonText, color);
            style->drawControl(QStyle::CE_PushButton, &button, painter, view);
        } else {
            // A section's heading, on the list's own background.
            QFont heading = titleFont();
            heading.setBold(true);
            painter->setFont(heading);
            painter->setPen(color);
            const QRect text = option.rect.adjusted(4, 0, -4, 0);
            painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(heading).elidedText(
                    index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const QFontMetrics metrics(titleFont());
        const int height = metrics.height() + 10;
        const int width
            = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + ButtonPadding;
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
    beginResetModel();
    m_tokens = tokens;
    m_groupName = groupName;
    endResetModel();
}

int VXPaletteModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tokens.size());
}

QVariant VXPaletteModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_tokens.size())
        return {};
    const QString &token = m_tokens.at(index.row());
    const VXAgent &agent = m_delegate.agent();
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
            | Qt::FramelessWindowHint)
    , m_delegate(delegate)
    , m_model(new VXPaletteModel(delegate, this))
    , m_namePopup(new QComboBox(this))
    , m_searchField(new QLineEdit(this))
    , m_editGroupButton(new QPushButton(vx::localized(QStringLiteral("Edit Group")), this))
    , m_cleanerListTableView(new QListView(this))
    , m_menuButton(new QToolButton(this))
    , m_noTrayNotice(new QLabel(this))
    , m_listNotice(new QLabel(this))
    , m_selectedListName(vx::localized(QStringLiteral("Library")))
{
    setObjectName(QStringLiteral("VXPalette"));
    setWindowTitle(vx::localized(QStringLiteral("Vermilox Palette")));
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_namePopup->setObjectName(QStringLiteral("namePopup"));
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(vx::localized(QStringLiteral("Search")));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->installEventFilter(this);
    m_editGroupButton->setObjectName(QStringLiteral("editGroupButton"));
    m_cleanerListTableView->setObjectName(QStringLiteral("cleanerListTableView"));
    m_cleanerListTableView->setModel(m_model);
    m_cleanerListTableView->setItemDelegate(new PaletteRowDelegate(m_cleanerListTableView));
    m_cleanerListTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cleanerListTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_cleanerListTableView->setUniformItemSizes(false);
    m_cleanerListTableView->setMouseTracking(true);
    m_cleanerListTableView->setFocusPolicy(Qt::NoFocus);
    // Rows are as wide as the list; long names are cut with an ellipsis.
    m_cleanerListTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cleanerListTableView->setResizeMode(QListView::Adjust);
    QPalette colors = m_cleanerListTableView->palette();
    // Light grey, blended 0.4 toward white.
    colors.setColor(QPalette::Base, QColor(204, 204, 204));
    m_cleanerListTableView->setPalette(colors);

    // The title strip: the menu button, then the title, which moves the window when dragged.
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    m_menuButton->setText(vx::localized(QStringLiteral("Menu")));
    m_menuButton->setAccessibleName(vx::localized(QStringLiteral("Vermilox Menu")));
    m_menuButton->setToolTip(vx::localized(QStringLiteral("Vermilox Menu")));
    m_menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setFocusPolicy(Qt::NoFocus);
    m_menuButton->setMenu(m_delegate.statusMenu());
    auto *title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("titleBar"));
    title->setAlignment(Qt::AlignCenter);
    title->setCursor(Qt::OpenHandCursor);
    title->installEventFilter(this);
    m_noTrayNotice->setObjectName(QStringLiteral("noTrayNotice"));
    m_noTrayNotice->setWordWrap(true);
    m_noTrayNotice->setText(vx::localized(QStringLiteral(
        "This desktop has no system tray: the Menu button holds Vermilox Menu's status menu.")));
    m_noTrayNotice->hide();
    m_listNotice->setObjectName(QStringLiteral("listNotice"));
    m_listNotice->setWordWrap(true);
    m_listNotice->setTextFormat(Qt::PlainText);
    m_listNotice->hide();

    auto *strip = new QHBoxLayout;
    strip->setSpacing(4);
    strip->addWidget(m_menuButton);
    strip->addWidget(title, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(m_namePopup, 1);
    top->addWidget(m_editGroupButton);
    auto *grip = new QSizeGrip(this);
    grip->setObjectName(QStringLiteral("sizeGrip"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 0);
    layout->setSpacing(4);
    layout->addLayout(strip);
    layout->addWidget(m_noTrayNotice);
    layout->addLayout(top);
    layout->addWidget(m_searchField);
    layout->addWidget(m_listNotice);
    layout->addWidget(m_cleanerListTableView, 1);
    layout->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);

    connect(m_namePopup, &QComboBox::activated, this, &VXPalette::chooseList);
    connect(m_searchField, &QLineEdit::textChanged, this,
        [this](const QString &text) { updateWithSearchString(text.toLower()); });
    connect(m_cleanerListTableView, &QListView::clicked, this,
        [this](const QModelIndex &index) { apply(index.row()); });
    connect(
        m_editGroupButton, &QPushButton::clicked, &m_delegate, &VXMenuAppDelegate::openVermilox);

    m_selectedListName
        = m_delegate.currentGroup().isEmpty() ? m_selectedListName : m_delegate.currentGroup();
    // A new palette is wide enough for the longest name of any group (within reason).
    m_cleanerList = m_delegate.agent().namedList(vx::localized(QStringLiteral("Library")));
    resize(qBound(DefaultWidth, preferredWidth(), MaximumDefaultWidth), 360);
    restoreFrame();
    m_libraryObserver
        = vx::DistributedNotificationCenter::shared().observe(VXAgentLibraryChangedNotification,
            QString(), [this](const vx::DistributedNotification &) { updateCleanerList(); });
    m_groupObserver
        = vx::NotificationCenter::local().addObserver(VXAgentGroupChangedNotification, nullptr,
            [this](const vx::Notification &) { setSelectedListName(m_delegate.currentGroup()); });
    updateCleanerList();
}

VXPalette::~VXPalette()
{
    vx::DistributedNotificationCenter::shared().removeObserver(m_libraryObserver);
    vx::NotificationCenter::local().removeObserver(m_groupObserver);
}

void VXPalette::restoreFrame()
{
    if (const std::optional<QRect> frame
        = vx::WindowFrame::fromString(m_delegate.palettePosition()))
        setGeometry(*frame);
    // Wholly on the screen, whatever screen the kept frame was on; without one, clear of the
    // windows shown where there is room.
    WindowPlacement::keep(this);
}

void VXPalette::setSelectedListName(const QString &name)
{
    if (!name.isEmpty()) {
        m_selectedListName = name;
        m_delegate.changeGroupTo(name);
        const QSignalBlocker quiet(m_searchField);
        m_searchField->clear();
    }
    updateCleanerList();
}

void VXPalette::updateCleanerList()
{
    m_editGroupButton->setVisible(!m_hideEditOption);
    {
        const QSignalBlocker quiet(m_namePopup);
        m_namePopup->clear();
        m_namePopup->addItems(m_delegate.agent().builtInGroupNames());
        if (!m_hideUserLists && !m_delegate.agent().userGroupNames().isEmpty()) {
            m_namePopup->insertSeparator(m_namePopup->count());
            m_namePopup->addItems(m_delegate.agent().userGroupNames());
        }
        m_namePopup->setCurrentIndex(m_namePopup->findText(m_selectedListName));
    }
    const QString notice = m_delegate.listNotice();
    m_listNotice->setText(notice);
    m_listNotice->setVisible(!notice.isEmpty());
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
    const QStringList words = search.split(u' ');
    QStringList subset;
    for (const QString &token : m_cleanerList) {
        const QString name = m_delegate.agent().nameForToken(token).toLower();
        for (const QString &word : words) {
            if (!word.isEmpty() && name.contains(word)) {
                subset.append(token);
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
    if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsSelectable))
        return;
    m_cleanerListTableView->setCurrentIndex(index);
    const QString token = index.data(VXPaletteModel::TokenRole).toString();
    const quint64 modifiers
        = VXMenuAppDelegate::modifierFlags(QGuiApplication::queryKeyboardModifiers());
    // The palette gives the focus back before it acts: the text is the user's window's.
    setAcceptsFocus(false);
    m_delegate.newAppActivated();
    m_delegate.applyCleanerWithModifiers(token, modifiers);
}

void VXPalette::showWithoutFocus()
{
    setAcceptsFocus(false);
    show();
    raise();
}

void VXPalette::setAcceptsFocus(bool accepts)
{
    m_acceptsFocus = accepts;
    if (QWindow *window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    else
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
}

void VXPalette::setNoTrayNotice(bool shown)
{
    m_noTrayNotice->setVisible(shown);
}

bool VXPalette::showsNoTrayNotice() const
{
    return m_noTrayNotice->isVisibleTo(this);
}

int VXPalette::preferredWidth() const
{
    const QFontMetrics metrics(titleFont());
    int widest = 0;
    for (const QString &token : m_cleanerList) {
        if (!VXAgent::tokenIsSeparator(token))
            widest
                = qMax(widest, metrics.horizontalAdvance(m_delegate.agent().nameForToken(token)));
    }
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    return widest + ButtonPadding + 2 * m_cleanerListTableView->frameWidth()
        + m_cleanerListTableView->verticalScrollBar()->sizeHint().width() + margins.left()
        + margins.right() + 4;
}

void VXPalette::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (isVisible())
        m_delegate.togglePalette();
}

bool VXPalette::eventFilter(QObject *watched, QEvent *event)
{
    // The title strip moves the window: the window manager does it, as with a real title bar.
    if (watched->objectName() == u"titleBar" && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (QWindow *window = windowHandle())
            window->startSystemMove();
        return true;
    }
    // Typing a search needs the keyboard: the palette takes the focus for it, after noting
    // the window the user works in.
    if (watched == m_searchField && event->type() == QEvent::MouseButtonPress && !m_acceptsFocus) {
        m_delegate.newAppActivated();
        setAcceptsFocus(true);
        activateWindow();
        m_searchField->setFocus(Qt::MouseFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

void VXPalette::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && m_acceptsFocus && !isActiveWindow())
        setAcceptsFocus(false);
    QWidget::changeEvent(event);
}

void VXPalette::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Without a tray the palette is the only way in: it follows the person from desktop to
    // desktop.
    if (!event->spontaneous() && QGuiApplication::platformName() == QLatin1String("xcb"))
        vx::WindowManager::showOnEveryDesktop(quint32(winId()));
}

void VXPalette::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        m_delegate.savePalettePosition(this);
}

void VXPalette::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        m_delegate.savePalettePosition(this);
}
