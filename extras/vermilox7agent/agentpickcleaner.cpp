#include "extras/vermilox7agent/agentpickcleaner.h"

#include "clients/agent/vxagent.h"
#include "common/foundation/stringutilities.h"
#include "platform/core/stringstable.h"
#include "platform/gui/textdocumentbridge.h"
#include "platform/x11/activewindow.h"
#include "widgets/cleanerpickerview.h"
#include "widgets/windowplacement.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

QString &answer()
{
    static QString selected = AgentPickCleaner::CancelAnswer;
    return selected;
}

// The agent's picker: the search field beside the group pop-up, small headings, tips made as
// they are asked for, and typing in the list searching.
CleanerPickerView::Look pickerLook()
{
    CleanerPickerView::Look look;
    look.arrangement = CleanerPickerView::Arrangement::SearchBesideGroups;
    look.search = CleanerPickerView::SearchRule::EveryWord;
    // Headings are small: ten points against the list's usual thirteen.
    look.headingScale = 10.0 / 13.0;
    look.boldHeadings = false;
    look.tipsOnRows = false;
    look.typingInTableSearches = true;
    return look;
}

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
    m_view->focusSearch(Qt::ActiveWindowFocusReason);
    m_view->searchField()->selectAll();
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

    CleanerCatalogue catalogue;
    catalogue.builtinGroupNames = [this] { return m_agent.builtInGroupNames(); };
    catalogue.userGroupNames = [this] { return m_agent.userGroupNames(); };
    catalogue.hasGroup
        = [this](const QString &name) { return !m_agent.namedRichList(name).isEmpty(); };
    catalogue.tokensOfGroup = [this](const QString &name) { return m_agent.namedList(name); };
    catalogue.nameForToken = [this](const QString &token) { return nameForToken(token); };
    catalogue.descriptionForToken
        = [this](const QString &token) { return descriptionForToken(token); };
    catalogue.colorAtIndex = [this](const QString &group, qsizetype index) {
        return vx::TextDocumentBridge::toQColor(m_agent.colorAtIndexInGroup(index, group));
    };
    m_view = new CleanerPickerView(std::move(catalogue), pickerLook(), m_window);
    m_view->searchField()->setPlaceholderText(vx::localized(QStringLiteral("Search")));
    m_view->editGroupButton()->setText(vx::localized(QStringLiteral("Edit Groups…")));
    m_view->namePopup()->setToolTip(QStringLiteral("Group (Ctrl+1)"));
    m_view->searchField()->setToolTip(QStringLiteral("Search (Ctrl+3)"));
    // The group pop-up is reached with the mouse or Ctrl+1; Tab goes between the search and
    // the list.
    m_view->namePopup()->setFocusPolicy(Qt::ClickFocus);

    // Made inside the dialog: a button is the dialog's default only when it is set so there.
    auto *buttons = new QDialogButtonBox(m_view);
    QPushButton *choose
        = buttons->addButton(vx::localized(QStringLiteral("Choose")), QDialogButtonBox::AcceptRole);
    choose->setObjectName(QStringLiteral("selectButton"));
    choose->setDefault(true);
    QPushButton *cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_view->setButtons(buttons);

    auto *outer = new QVBoxLayout(m_window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_view);
    m_window->resize(340, 420);
    WindowPlacement::keep(m_window);

    connect(choose, &QPushButton::clicked, this, &AgentPickCleaner::select);
    connect(cancelButton, &QPushButton::clicked, this, &AgentPickCleaner::cancel);
    connect(m_view->table(), &QTableWidget::cellDoubleClicked, this,
        [this](int row, int) { doubleClicked(row); });
    connect(m_view, &CleanerPickerView::groupChosen, this, &AgentPickCleaner::setSelectedListName);
    connect(m_view->searchField(), &QLineEdit::textEdited, this,
        [this](const QString &text) { updateWithSearchString(text.toLower()); });
    // The agent edits no groups itself; the main application does.
    connect(m_view->editGroupButton(), &QPushButton::clicked, this,
        [this] { m_agent.openVermiloxApp(); });
    updateCleanerList();
}

void AgentPickCleaner::setSelectedListName(const QString &name)
{
    if (!name.isNull()) {
        m_currentGroupData = m_agent.namedRichList(name);
        m_selectedListName = name;
        if (m_view)
            m_view->searchField()->clear();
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
    m_libraryList = m_agent.namedRichList(vx::localized(QStringLiteral("Library")));
    if (!m_view)
        return;
    m_view->editGroupButton()->setVisible(!m_hideEditOption);
    m_view->fillGroups(m_selectedListName, !m_hideUserLists);
    // Cleaners show their group's colours once a group was chosen; headings always do.
    m_view->loadGroup(m_selectedListName, !m_currentGroupData.isEmpty());
    showSearch();
}

void AgentPickCleaner::updateWithSearchString(const QString &text)
{
    m_lastFilter = text;
    showSearch();
}

void AgentPickCleaner::showSearch()
{
    if (!m_view)
        return;
    if (m_lastFilter.isEmpty())
        m_view->showAll();
    else
        m_view->filter(m_lastFilter);
    // The first cleaner is selected, so Return picks it also when the list opens with a
    // heading; the top of the list stays in view.
    m_view->selectFirstCleaner(true);
}

QStringList AgentPickCleaner::cleanerList() const
{
    return m_view ? m_view->cleanerList() : QStringList();
}

QStringList AgentPickCleaner::filteredList() const
{
    return m_view ? m_view->shownTokens() : QStringList();
}

QString AgentPickCleaner::tokenAt(int row) const
{
    return m_view ? m_view->tokenAt(row) : QString();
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
    return m_view ? m_view->toolTipForRow(row, modifiers) : QString();
}

void AgentPickCleaner::select()
{
    const int row = m_view ? m_view->table()->currentRow() : -1;
    const bool selected = !tokenAt(row).isEmpty()
        && m_view->table()->selectionModel()->isRowSelected(row, QModelIndex());
    finish(selected ? tokenAt(row) : answer(), 1);
}

void AgentPickCleaner::doubleClicked(int row)
{
    const QString token = tokenAt(row);
    if (token.isEmpty())
        return;
    m_view->table()->selectRow(row);
    finish(token, 1);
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
    if (m_view && index >= 0)
        setSelectedListName(m_view->namePopup()->itemText(index));
}

void AgentPickCleaner::gotoGroups()
{
    if (m_view)
        m_view->focusGroups(Qt::ShortcutFocusReason);
}

void AgentPickCleaner::gotoCleaners()
{
    if (m_view)
        m_view->focusCleaners(Qt::ShortcutFocusReason);
}

void AgentPickCleaner::gotoFilter()
{
    if (m_view)
        m_view->focusSearch(Qt::ShortcutFocusReason);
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
