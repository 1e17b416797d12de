/*
 * Runs the modal cleaner picker, a panel around a CleanerPickerView that is fed by a catalogue of
 * callbacks. Choosing a group or typing a search changes the rows, and key presses pass through
 * the panel's handleKey() to the window's actions. select() and cancel() end the run with a dialog
 * result, after which selectedCleaner() reads the token from the table. runModal() restores
 * nothing itself, so restorePickerInfo() has to come first for the remembered frame and group to
 * show.
 */
#include "src/app/cleanerpickerwindow.h"

#include "common/foundation/shareddefaults.h"
#include "model/clientcleanerlibrary.h"
#include "model/groupmanager.h"
#include "model/modeltext.h"
#include "model/vxgroupitem.h"
#include "platform/core/hexcolor.h"
#include "platform/gui/windowframe.h"
#include "platform/x11/activewindow.h"
#include "src/engine/server/scriptingcommands.h"
#include "widgets/windowplacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

PickerCatalogue PickerCatalogue::fromLibrary()
{
    // Each callback asks the shared instance when it is called, so a group changed while the
    // picker exists is seen at the next call.
    PickerCatalogue catalogue;
    catalogue.builtinGroupNames = [] { return GroupManager::sharedManager().builtinGroupNames(); };
    catalogue.userGroupNames = [] { return GroupManager::sharedManager().userCreatedGroupNames(); };
    catalogue.hasGroup
        = [](const QString &name) { return bool(GroupManager::sharedManager().namedGroup(name)); };
    catalogue.tokensOfGroup
        = [](const QString &name) { return GroupManager::sharedManager().namedList(name); };
    catalogue.nameForToken = [](const QString &token) {
        return ClientCleanerLibrary::sharedInstance().nameForToken(token);
    };
    catalogue.descriptionForToken = [](const QString &token) {
        return ClientCleanerLibrary::sharedInstance().descriptionForToken(token);
    };
    catalogue.colorOfToken = [](const QString &groupName, const QString &token) {
        // The colour belongs to the entry in this group, not to the token alone. The first item
        // with the token decides; an unknown group or token gives black.
        if (const VXGroupPtr group = GroupManager::sharedManager().namedGroup(groupName))
            for (const VXGroupItemPtr &item : group->items())
                if (item->token() == token)
                    return QColor(vx::hexColor(item->color()));
        return QColor(Qt::black);
    };
    return catalogue;
}

CleanerPickerPanel::CleanerPickerPanel(CleanerPickerWindow *handler)
    : m_handler(handler)
{
    setObjectName(QStringLiteral("PickCleanerAlt"));
    setWindowTitle(QObject::tr("Choose a Cleaner"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(true);
}

bool CleanerPickerPanel::handleKey(QKeyEvent *event)
{
    // Only the Ctrl bit is tested, so Ctrl+Shift+W closes as Ctrl+W does. Other Ctrl combinations
    // answer false and go on to the focused control, which keeps copy and paste working in the
    // search field.
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_1:
            m_handler->gotoGroups();
            return true;
        case Qt::Key_2:
            m_handler->gotoCleaners();
            return true;
        case Qt::Key_3:
            m_handler->gotoFilter();
            return true;
        case Qt::Key_W:
            m_handler->closePanel();
            return true;
        default:
            return false;
        }
    }
    // Escape neither cancels nor reaches the controls: a stray Escape must not lose the
    // request that is waiting for an answer.
    return event->key() == Qt::Key_Escape;
}

void CleanerPickerPanel::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QDialog::keyPressEvent(event);
}

void CleanerPickerPanel::closeEvent(QCloseEvent *event)
{
    // A close request from the window manager is refused, and the modal run goes on until select()
    // or cancel() calls done().
    event->ignore();
}

bool CleanerPickerPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The controls see keys first; the panel's commands come before theirs.
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    // Accepting the override makes Qt deliver the key as an ordinary press instead of triggering a
    // shortcut bound to it, and that press then meets the branch above.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & Qt::ControlModifier) || key->key() == Qt::Key_Escape) {
            event->accept();
            return false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

CleanerPickerWindow::CleanerPickerWindow(PickerCatalogue catalogue)
    : m_selectedListName(VXModelText::localized("Library"))
{
    m_panel = new CleanerPickerPanel(this);
    // The view's usual look: the search field under the group pop-up, bold headings and each
    // row's tip set on it.
    m_view = new CleanerPickerView(std::move(catalogue), CleanerPickerView::Look(), m_panel);

    // Made inside the dialog: a button is the dialog's default only when it is set so there.
    auto *buttons = new QDialogButtonBox(m_view);
    QPushButton *selectButton = buttons->addButton(tr("Select"), QDialogButtonBox::AcceptRole);
    selectButton->setObjectName(QStringLiteral("selectButton"));
    selectButton->setDefault(true);
    QPushButton *cancelButton = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // An auto-default button becomes the default while it has the focus. With that off, Return
    // still means Select when the focus is on Cancel.
    cancelButton->setAutoDefault(false);
    connect(selectButton, &QPushButton::clicked, this, &CleanerPickerWindow::select);
    connect(cancelButton, &QPushButton::clicked, this, &CleanerPickerWindow::cancel);
    m_view->setButtons(buttons);

    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_panel->resize(340, 420);
    // Its frame is kept with its group (savePickerInfo); without one, a free place.
    WindowPlacement::keep(m_panel);

    // findChildren() sees just the widgets that exist now, so this follows the building of the
    // view and buttons; a control added later needs the filter installed too.
    for (QWidget *child : m_panel->findChildren<QWidget *>())
        child->installEventFilter(m_panel);

    connect(
        m_view, &CleanerPickerView::groupChosen, this, &CleanerPickerWindow::setSelectedListName);
    connect(m_view->searchField(), &QLineEdit::textChanged, this,
        &CleanerPickerWindow::updateWithSearchString);
    connect(m_view->table(), &QTableWidget::cellDoubleClicked, this, [this](int row) {
        if (row >= 0 && row < activeSet().size())
            select();
    });
    // Groups are edited in the cleaner editor: the picker gives way (as a cancel) and the
    // editor comes up once the modal run has ended.
    connect(m_view->editGroupButton(), &QPushButton::clicked, this, [this] {
        if (!m_editGroups)
            return;
        // The timer holds its own copy of the action and is tied to the application object, so it
        // does not depend on the picker. It cannot fire before this slot returns, and by then
        // cancel() has ended the run.
        QTimer::singleShot(0, qApp, m_editGroups);
        savePickerInfo();
        cancel();
    });
    updateCleanerList();
}

CleanerPickerWindow::~CleanerPickerWindow()
{
    // The panel is made without a parent, so it is deleted here, and the view and buttons inside
    // it go with it.
    delete m_panel;
}

void CleanerPickerWindow::restorePickerInfo()
{
    const SharedUserDefaults defaults(DefaultsDomain);
    if (const auto frame = defaults.stringForKey(frameKey()))
        if (const auto rect = vx::WindowFrame::fromString(*frame))
            m_panel->setGeometry(*rect);
    // A frame kept on a larger or another screen still opens wholly on this one.
    vx::WindowFrame::fitOnScreen(m_panel);
    // Going through setSelectedListName() makes a remembered group that no longer exists open as
    // ":Standard". With nothing stored, the current group stays.
    if (const auto group = defaults.stringForKey(groupKey()))
        setSelectedListName(*group);
}

void CleanerPickerWindow::savePickerInfo()
{
    SharedUserDefaults defaults(DefaultsDomain);
    defaults.setObject(vx::WindowFrame::toString(m_panel->geometry()), frameKey());
    if (!m_selectedListName.isEmpty())
        defaults.setObject(m_selectedListName, groupKey());
    defaults.synchronize();
}

void CleanerPickerWindow::setSelectedListName(const QString &name)
{
    // A null name means reload the current group. An empty but non-null name is looked up like any
    // other and gives way to FallbackGroup when no group has it.
    if (!name.isNull()) {
        m_selectedListName = m_view->catalogue().hasGroup(name) ? name : FallbackGroup;
        // Without the blocker, clearing the field would run updateWithSearchString() on the old
        // group's rows, just before the reload below replaces them.
        const QSignalBlocker blocker(m_view->searchField());
        m_view->searchField()->clear();
    }
    updateCleanerList();
}

int CleanerPickerWindow::runModal()
{
    // Minimised, a script's pick would wait out of sight. Qt writes the window's type anew
    // as it shows it, so ours goes back on every pick.
    const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
    // winId() creates the native window if there is none yet, so there is one to set even before
    // show().
    if (onX11)
        vx::WindowManager::offerNeitherMinimizeNorMaximize(quint32(m_panel->winId()));
    m_panel->show();
    if (onX11)
        vx::WindowManager::offerNeitherMinimizeNorMaximize(quint32(m_panel->winId()));
    m_panel->raise();
    m_panel->activateWindow();
    m_view->focusCleaners(Qt::OtherFocusReason);
    const int result = m_panel->exec();
    m_panel->hide();
    return result;
}

QString CleanerPickerWindow::selectedCleaner() const
{
    // The row counts within the shown tokens, not the whole group: when a search leaves three of
    // twenty cleaners, row 1 is the second of those three. A row can still be selected after a
    // cancelled run, so the result of runModal() has to be checked as well.
    const QList<QTableWidgetSelectionRange> ranges = m_view->table()->selectedRanges();
    if (ranges.isEmpty())
        return ::CancelToken;
    const int row = ranges.first().topRow();
    const QStringList &set = activeSet();
    if (row < 0 || row >= set.size())
        return ::CancelToken;
    return set.at(row);
}

void CleanerPickerWindow::updateCleanerList()
{
    // Both conditions are read anew here and each setter ends in this method, so the setters may
    // be called in any order.
    m_view->editGroupButton()->setVisible(!m_hideEditOption && bool(m_editGroups));
    m_view->fillGroups(m_selectedListName, !m_hideUserLists);
    m_view->loadGroup(m_selectedListName, m_view->catalogue().hasGroup(m_selectedListName));
    m_view->selectFirstCleaner(false);
}

void CleanerPickerWindow::updateWithSearchString(const QString &text)
{
    // An empty search shows the whole group again and keeps the selection.
    if (text.isEmpty()) {
        m_view->showAll();
        return;
    }
    // Filtering comes first so that the selection lands on the first match, which Return then
    // picks.
    m_view->filter(text);
    m_view->selectFirstCleaner(false);
}

void CleanerPickerWindow::setHideEditOption(bool hide)
{
    m_hideEditOption = hide;
    updateCleanerList();
}

void CleanerPickerWindow::setHideUserLists(bool hide)
{
    m_hideUserLists = hide;
    updateCleanerList();
}

void CleanerPickerWindow::setEditGroupsAction(std::function<void()> action)
{
    m_editGroups = std::move(action);
    updateCleanerList();
}

void CleanerPickerWindow::cancel()
{
    m_panel->done(0);
}

void CleanerPickerWindow::select()
{
    m_panel->done(CleanerPicker::ChoseCleaner);
}

void CleanerPickerWindow::gotoGroups()
{
    m_view->focusGroups(Qt::ShortcutFocusReason);
}

void CleanerPickerWindow::gotoCleaners()
{
    m_view->focusCleaners(Qt::ShortcutFocusReason);
}

void CleanerPickerWindow::gotoFilter()
{
    m_view->focusSearch(Qt::ShortcutFocusReason);
}

void CleanerPickerWindow::closePanel()
{
    // The Cancel button ends the run without storing anything; this path stores the frame and
    // group first.
    savePickerInfo();
    cancel();
}
