#include "extras/vermilox7agent/agentpickcleaner.h"

#include "clients/agent/vxagent.h"
#include "common/foundation/stringutilities.h"
#include "platform/core/stringstable.h"
#include "platform/gui/textdocumentbridge.h"
#include "platform/x11/activewindow.h"
#include "widgets/windowplacement.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace
{

QString &answer()
{
    static QString selected = AgentPickCleaner::CancelAnswer;
    return selected;
}

// Shows the row's tip when it is asked for, so Ctrl held at that moment shows the description.
class ToolTipFilter : public QObject
{
public:
    ToolTipFilter(AgentPickCleaner &handler, QTableWidget &table)
        : QObject(&table)
        , m_handler(handler)
        , m_table(table)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = m_table.rowAt(help->pos().y());
        const QString tip = row < 0
            ? QString()
            : m_handler.toolTipForRow(row, QGuiApplication::queryKeyboardModifiers());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, m_table.viewport());
        return true;
    }

private:
    AgentPickCleaner &m_handler;
    QTableWidget &m_table;
};

} // namespace

AgentPickCleanerPanel::AgentPickCleanerPanel(QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint
            | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("AgentPickCleaner"));
}

void AgentPickCleanerPanel::keyPressEvent(QKeyEvent *event)
{
    if (handler && (event->modifiers() & Qt::ControlModifier)) {
        switch (event->key()) {
        case Qt::Key_1:
            handler->gotoGroups();
            return;
        case Qt::Key_2:
            handler->gotoCleaners();
            return;
        case Qt::Key_3:
            handler->gotoFilter();
            return;
        case Qt::Key_W:
            handler->closePanel();
            return;
        default:
            break;
        }
    }
    // Escape must not end the pick; only a choice or an explicit cancel does.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & Qt::ControlModifier))
        return;
    QDialog::keyPressEvent(event);
}

void AgentPickCleanerPanel::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

void AgentPickCleanerPanel::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The panel offers no minimise button, but a desktop can still hide every window (show
    // the desktop): a pick waiting out of sight would hold up every pick after it, so the
    // panel comes straight back.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            raise();
            activateWindow();
        });
}

AgentPickCleaner::FrontWindow &AgentPickCleaner::frontWindow()
{
    static FrontWindow front {
        [] { return vx::ActiveWindow::current().id; },
        [](quint32 window) {
            if (window)
                vx::ActiveWindow::activate(window);
        },
    };
    return front;
}

AgentPickCleaner &AgentPickCleaner::shared()
{
    static AgentPickCleaner *controller = new AgentPickCleaner(VXAgent::shared());
    return *controller;
}

void AgentPickCleaner::showPickList(const QString &startingGroup, Answer answer)
{
    shared().pick(startingGroup, std::move(answer));
}

QString AgentPickCleaner::selectedCleaner()
{
    return answer();
}

AgentPickCleaner::AgentPickCleaner(VXAgent &agent, QObject *parent)
    : QObject(parent)
    , m_agent(agent)
    , m_selectedListName(vx::localized(QStringLiteral("Library")))
{
}

AgentPickCleaner::~AgentPickCleaner()
{
    delete m_window;
}

AgentPickCleanerPanel *AgentPickCleaner::window()
{
    if (!m_window)
        build();
    return m_window;
}

void AgentPickCleaner::pick(const QString &startingGroup, Answer answer)
{
    m_requests.push_back({ startingGroup, std::move(answer) });
    startNextPick();
}

void AgentPickCleaner::startNextPick()
{
    if (m_picking || m_requests.empty())
        return;
    m_picking = true;
    FrontWindow &front = frontWindow();
    m_previousFront = front.current ? front.current() : 0;
    answer() = CancelAnswer;
    AgentPickCleanerPanel *panel = window();
    const QString startingGroup = m_requests.front().startingGroup;
    if (!startingGroup.isEmpty())
        setSelectedListName(startingGroup);
    // Minimised, a pick would wait out of sight; maximised, a short list fills the screen.
    // Qt writes the window's type anew as it shows it, so ours goes back on every pick.
    const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (onX11)
        vx::WindowManager::offerNeitherMinimizeNorMaximize(quint32(panel->winId()));
    panel->show();
    if (onX11)
        vx::WindowManager::offerNeitherMinimizeNorMaximize(quint32(panel->winId()));
    panel->raise();
    panel->activateWindow();
    // Ready for typing: the search (the last one selected, so typing replaces it), with the
    // first row selected for Return.
    m_searchField->setFocus(Qt::ActiveWindowFocusReason);
    m_searchField->selectAll();
}

void AgentPickCleaner::build()
{
    m_window = new AgentPickCleanerPanel;
    m_window->handler = this;
    m_window->setWindowTitle(vx::localized(QStringLiteral("Pick a Cleaner")));
    m_window->setWindowModality(Qt::ApplicationModal);
    // The panel's keys work whichever control has the focus.
    const struct {
        int key;
        void (AgentPickCleaner::*slot)();
    } keys[] = {
        { Qt::Key_1, &AgentPickCleaner::gotoGroups },
        { Qt::Key_2, &AgentPickCleaner::gotoCleaners },
        { Qt::Key_3, &AgentPickCleaner::gotoFilter },
        { Qt::Key_W, &AgentPickCleaner::closePanel },
    };
    for (const auto &k : keys) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | k.key), m_window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, k.slot);
    }

    auto *view = new QWidget(m_window);
    view->setObjectName(QStringLiteral("view"));
    m_namePopup = new QComboBox(view);
    m_namePopup->setObjectName(QStringLiteral("namePopup"));
    m_namePopup->setToolTip(QStringLiteral("Group (Ctrl+1)"));
    m_searchField = new QLineEdit(view);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(vx::localized(QStringLiteral("Search")));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setToolTip(QStringLiteral("Search (Ctrl+3)"));
    m_table = new QTableWidget(0, 1, view);
    m_table->setObjectName(QStringLiteral("cleanerListTableView"));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setShowGrid(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->viewport()->installEventFilter(new ToolTipFilter(*this, *m_table));
    // Typing in the list searches, as in the search field.
    m_table->installEventFilter(this);
    m_editGroupButton = new QPushButton(vx::localized(QStringLiteral("Edit Groups…")), view);
    m_editGroupButton->setObjectName(QStringLiteral("editGroupButton"));

    auto *buttons = new QDialogButtonBox(view);
    QPushButton *choose
        = buttons->addButton(vx::localized(QStringLiteral("Choose")), QDialogButtonBox::AcceptRole);
    choose->setObjectName(QStringLiteral("selectButton"));
    choose->setDefault(true);
    QPushButton *cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    // The group pop-up is reached with the mouse or Ctrl+1; Tab goes between the search and
    // the list.
    m_namePopup->setFocusPolicy(Qt::ClickFocus);
    auto *top = new QHBoxLayout;
    top->addWidget(m_namePopup, 1);
    top->addWidget(m_searchField, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_editGroupButton);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    auto *layout = new QVBoxLayout(view);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);
    auto *outer = new QVBoxLayout(m_window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(view);
    m_window->resize(340, 420);
    WindowPlacement::keep(m_window);

    connect(choose, &QPushButton::clicked, this, &AgentPickCleaner::select);
    connect(cancelButton, &QPushButton::clicked, this, &AgentPickCleaner::cancel);
    connect(m_table, &QTableWidget::cellDoubleClicked, this,
        [this](int row, int) { doubleClicked(row); });
    connect(m_namePopup, &QComboBox::activated, this, &AgentPickCleaner::chooseList);
    connect(m_searchField, &QLineEdit::textEdited, this,
        [this](const QString &text) { updateWithSearchString(text.toLower()); });
    // The agent edits no groups itself; the main application does.
    connect(m_editGroupButton, &QPushButton::clicked, this, [this] { m_agent.openVermiloxApp(); });
    updateCleanerList();
}

void AgentPickCleaner::setSelectedListName(const QString &name)
{
    if (!name.isNull()) {
        m_currentGroupData = m_agent.namedRichList(name);
        m_selectedListName = name;
        if (m_searchField)
            m_searchField->clear();
        updateWithSearchString(QString());
    }
    updateCleanerList();
}

void AgentPickCleaner::setHideEditOption(bool hide)
{
    m_hideEditOption = hide;
    updateCleanerList();
}

void AgentPickCleaner::setHideUserLists(bool hide)
{
    m_hideUserLists = hide;
    updateCleanerList();
}

void AgentPickCleaner::updateCleanerList()
{
    if (m_editGroupButton)
        m_editGroupButton->setVisible(!m_hideEditOption);
    if (m_namePopup) {
        const QSignalBlocker blocker(m_namePopup);
        m_namePopup->clear();
        m_namePopup->addItems(m_agent.builtInGroupNames());
        if (!m_hideUserLists) {
            m_namePopup->insertSeparator(m_namePopup->count());
            m_namePopup->addItems(m_agent.userGroupNames());
        }
        m_namePopup->setCurrentIndex(m_namePopup->findText(m_selectedListName));
    }
    m_cleanerList = m_agent.namedList(m_selectedListName);
    m_libraryList = m_agent.namedRichList(vx::localized(QStringLiteral("Library")));
    updateWithSearchString(m_lastFilter);
}

void AgentPickCleaner::updateWithSearchString(const QString &text)
{
    m_lastFilter = text;
    const QString lowered = text.toLower();
    m_filteredList.clear();
    m_filteredIndexes.clear();
    const QStringList words = lowered.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < m_cleanerList.size(); ++i) {
        const QString &token = m_cleanerList.at(i);
        if (lowered.isEmpty()
            || StringUtilities::stringContainsAllValuesFromArray(
                nameForToken(token).toLower(), words)) {
            m_filteredList.append(token);
            m_filteredIndexes.append(i);
        }
    }
    reloadTable();
}

void AgentPickCleaner::reloadTable()
{
    if (!m_table)
        return;
    m_table->clearContents();
    m_table->setRowCount(int(m_filteredList.size()));
    const int rowHeight = m_table->verticalHeader()->defaultSectionSize();
    for (int row = 0; row < m_filteredList.size(); ++row) {
        const QString &token = m_filteredList.at(row);
        auto *item = new QTableWidgetItem;
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        // Colours belong to the row's place in the group, which a search does not change.
        const vx::Color colour
            = m_agent.colorAtIndexInGroup(m_filteredIndexes.at(row), m_selectedListName);
        if (VXAgent::tokenIsSeparator(token)) {
            item->setText(QStringLiteral(" "));
            m_table->setRowHeight(row, rowHeight / 3);
        } else {
            m_table->setRowHeight(row, rowHeight);
            item->setText(nameForToken(token));
            if (VXAgent::tokenIsLabel(token)) {
                // Headings are small: ten points against the list's usual thirteen.
                QFont font = m_table->font();
                font.setPointSizeF(font.pointSizeF() * 10.0 / 13.0);
                item->setFont(font);
                item->setForeground(vx::TextDocumentBridge::toQColor(colour));
            } else {
                flags |= Qt::ItemIsSelectable;
                if (!m_currentGroupData.isEmpty())
                    item->setForeground(vx::TextDocumentBridge::toQColor(colour));
            }
        }
        item->setFlags(flags);
        m_table->setItem(row, 0, item);
    }
    if (!m_filteredList.isEmpty()) {
        // The first cleaner is selected, so Return picks it also when the list opens with a
        // heading; the top of the list stays in view.
        for (int row = 0; row < m_table->rowCount(); ++row) {
            if (m_table->item(row, 0)->flags() & Qt::ItemIsSelectable) {
                m_table->selectRow(row);
                break;
            }
        }
        m_table->scrollToItem(m_table->item(0, 0));
    }
}

QString AgentPickCleaner::nameForToken(const QString &token) const
{
    return m_agent.nameForToken(token);
}

QString AgentPickCleaner::descriptionForToken(const QString &token) const
{
    return m_agent.descriptionForToken(token);
}

QString AgentPickCleaner::toolTipForRow(int row, Qt::KeyboardModifiers modifiers) const
{
    if (row < 0 || row >= m_filteredList.size())
        return {};
    const QString &token = m_filteredList.at(row);
    if (VXAgent::tokenIsSeparator(token) || VXAgent::tokenIsLabel(token))
        return {};
    return (modifiers & Qt::ControlModifier) ? descriptionForToken(token) : nameForToken(token);
}

void AgentPickCleaner::select()
{
    const int row = m_table ? m_table->currentRow() : -1;
    const bool selected = row >= 0 && row < m_filteredList.size()
        && m_table->selectionModel()->isRowSelected(row, QModelIndex());
    finish(selected ? m_filteredList.at(row) : answer(), 1);
}

void AgentPickCleaner::doubleClicked(int row)
{
    if (row < 0 || row >= m_filteredList.size())
        return;
    m_table->selectRow(row);
    finish(m_filteredList.at(row), 1);
}

void AgentPickCleaner::cancel()
{
    finish(CancelAnswer, 0);
}

void AgentPickCleaner::closePanel()
{
    cancel();
}

void AgentPickCleaner::chooseList(int index)
{
    if (m_namePopup && index >= 0)
        setSelectedListName(m_namePopup->itemText(index));
}

void AgentPickCleaner::gotoGroups()
{
    if (m_namePopup)
        m_namePopup->setFocus(Qt::ShortcutFocusReason);
}

void AgentPickCleaner::gotoCleaners()
{
    if (m_table)
        m_table->setFocus(Qt::ShortcutFocusReason);
}

void AgentPickCleaner::gotoFilter()
{
    if (m_searchField)
        m_searchField->setFocus(Qt::ShortcutFocusReason);
}

bool AgentPickCleaner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typed && m_searchField) {
            m_searchField->setFocus(Qt::OtherFocusReason);
            QCoreApplication::sendEvent(m_searchField, event);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AgentPickCleaner::finish(const QString &picked, int code)
{
    answer() = picked;
    if (!m_picking)
        return;
    m_picking = false;
    if (m_window)
        m_window->done(code);
    const QString result = code == 1 ? answer() : CancelAnswer;
    FrontWindow &front = frontWindow();
    if (front.activate)
        front.activate(m_previousFront);
    Request request = std::move(m_requests.front());
    m_requests.pop_front();
    if (request.answer)
        request.answer(result);
    // The next pick opens once this one's caller has its answer.
    if (!m_requests.empty())
        QTimer::singleShot(0, this, &AgentPickCleaner::startNextPick);
}
