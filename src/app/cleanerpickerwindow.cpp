#include "src/app/cleanerpickerwindow.h"

#include "common/foundation/shareddefaults.h"
#include "model/clientcleanerlibrary.h"
#include "model/groupmanager.h"
#include "model/modeltext.h"
#include "model/sharedlistfile.h"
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
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

bool isSpacer(const QString &token)
{
    return token == VXSharedListFile::SpacerToken;
}

bool isLabel(const QString &token)
{
    return token.startsWith(VXSharedListFile::LabelPrefix);
}

} // namespace

PickerCatalogue PickerCatalogue::fromLibrary()
{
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
    event->ignore();
}

bool CleanerPickerPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The controls see keys first; the panel's commands come before theirs.
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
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
    : m_catalogue(std::move(catalogue))
    , m_selectedListName(VXModelText::localized("Library"))
{
    m_panel = new CleanerPickerPanel(this);

    m_namePopup = new QComboBox(m_panel);
    m_namePopup->setObjectName(QStringLiteral("namePopup"));
    m_editGroupButton = new QPushButton(tr("Edit Groups…"), m_panel);
    m_editGroupButton->setObjectName(QStringLiteral("editGroupButton"));
    m_searchField = new QLineEdit(m_panel);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setClearButtonEnabled(true);
    m_table = new QTableWidget(0, 1, m_panel);
    m_table->setObjectName(QStringLiteral("cleanerListTableView"));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    // Separator rows are a third of a row high.
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setTabKeyNavigation(false);

    auto *buttons = new QDialogButtonBox(m_panel);
    QPushButton *selectButton = buttons->addButton(tr("Select"), QDialogButtonBox::AcceptRole);
    selectButton->setObjectName(QStringLiteral("selectButton"));
    selectButton->setDefault(true);
    QPushButton *cancelButton = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAutoDefault(false);
    connect(selectButton, &QPushButton::clicked, this, &CleanerPickerWindow::select);
    connect(cancelButton, &QPushButton::clicked, this, &CleanerPickerWindow::cancel);

    auto *top = new QHBoxLayout;
    auto *groupLabel = new QLabel(tr("&Group:"), m_panel);
    groupLabel->setBuddy(m_namePopup);
    top->addWidget(groupLabel);
    top->addWidget(m_namePopup, 1);
    top->addWidget(m_editGroupButton);
    auto *layout = new QVBoxLayout(m_panel);
    layout->addLayout(top);
    layout->addWidget(m_searchField);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);
    m_panel->resize(340, 420);
    // Its frame is kept with its group (savePickerInfo); without one, a free place.
    WindowPlacement::keep(m_panel);

    for (QWidget *child : m_panel->findChildren<QWidget *>())
        child->installEventFilter(m_panel);

    connect(m_namePopup, &QComboBox::activated, this, [this](int index) {
        if (!m_rebuildingPopup)
            setSelectedListName(m_namePopup->itemText(index));
    });
    connect(
        m_searchField, &QLineEdit::textChanged, this, &CleanerPickerWindow::updateWithSearchString);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        if (row >= 0 && row < activeSet().size())
            select();
    });
    // Groups are edited in the cleaner editor: the picker gives way (as a cancel) and the
    // editor comes up once the modal run has ended.
    connect(m_editGroupButton, &QPushButton::clicked, this, [this] {
        if (!m_editGroups)
            return;
        QTimer::singleShot(0, qApp, m_editGroups);
        savePickerInfo();
        cancel();
    });
    updateCleanerList();
}

CleanerPickerWindow::~CleanerPickerWindow()
{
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
    if (!name.isNull()) {
        m_selectedListName = m_catalogue.hasGroup(name) ? name : FallbackGroup;
        const QSignalBlocker blocker(m_searchField);
        m_searchField->clear();
        m_filtered = false;
        m_subsetList.clear();
    }
    updateCleanerList();
}

int CleanerPickerWindow::runModal()
{
    // Minimised, a script's pick would wait out of sight. Qt writes the window's type anew
    // as it shows it, so ours goes back on every pick.
    const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (onX11)
        vx::WindowManager::offerNeitherMinimizeNorMaximize(quint32(m_panel->winId()));
    m_panel->show();
    if (onX11)
        vx::WindowManager::offerNeitherMinimizeNorMaximize(quint32(m_panel->winId()));
    m_panel->raise();
    m_panel->activateWindow();
    m_table->setFocus();
    const int result = m_panel->exec();
    m_panel->hide();
    return result;
}

QString CleanerPickerWindow::selectedCleaner() const
{
    const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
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
    m_editGroupButton->setVisible(!m_hideEditOption && bool(m_editGroups));

    m_rebuildingPopup = true;
    m_namePopup->clear();
    m_namePopup->addItems(m_catalogue.builtinGroupNames());
    if (!m_hideUserLists) {
        const QStringList userGroups = m_catalogue.userGroupNames();
        if (!userGroups.isEmpty()) {
            m_namePopup->insertSeparator(m_namePopup->count());
            m_namePopup->addItems(userGroups);
        }
    }
    const int shown = m_namePopup->findText(m_selectedListName);
    if (shown >= 0)
        m_namePopup->setCurrentIndex(shown);
    m_rebuildingPopup = false;

    m_cleanerList = m_catalogue.tokensOfGroup(m_selectedListName);
    m_filtered = false;
    reloadTable();
    selectFirstRow();
}

QStringList CleanerPickerWindow::filterTokens(const QStringList &tokens, const QString &searchText,
    const std::function<QString(const QString &)> &nameForToken)
{
    const QStringList words = searchText.toLower().split(QLatin1Char(' '));
    QStringList found;
    for (const QString &token : tokens) {
        const QString name = nameForToken(token).toLower();
        for (const QString &word : words)
            if (!word.isEmpty() && name.contains(word)) {
                found.append(token);
                break;
            }
    }
    return found;
}

void CleanerPickerWindow::updateWithSearchString(const QString &text)
{
    if (text.isEmpty()) {
        m_filtered = false;
        reloadTable();
        return;
    }
    m_subsetList = filterTokens(m_cleanerList, text, m_catalogue.nameForToken);
    m_filtered = true;
    reloadTable();
    selectFirstRow();
}

void CleanerPickerWindow::reloadTable()
{
    const QStringList &set = activeSet();
    m_table->clearContents();
    m_table->setRowCount(int(set.size()));
    const int rowHeight = m_table->verticalHeader()->defaultSectionSize();
    const bool grouped = m_catalogue.hasGroup(m_selectedListName);
    for (int row = 0; row < set.size(); ++row) {
        const QString &token = set.at(row);
        auto *item = new QTableWidgetItem;
        if (isSpacer(token)) {
            item->setText(QStringLiteral(" "));
            item->setFlags(Qt::ItemIsEnabled);
            m_table->setRowHeight(row, rowHeight / 3);
        } else {
            if (isLabel(token)) {
                item->setText(token.mid(VXSharedListFile::LabelPrefix.size()));
                QFont font = m_table->font();
                font.setPointSizeF(font.pointSizeF() * 10.0 / 11.0);
                font.setBold(true);
                item->setFont(font);
                item->setFlags(Qt::ItemIsEnabled);
            } else {
                item->setText(m_catalogue.nameForToken(token));
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                // The name, and what the cleaner does when it says.
                const QString description = m_catalogue.descriptionForToken(token).trimmed();
                item->setToolTip(description.isEmpty()
                        ? item->text()
                        : QStringLiteral("<p><b>%1</b></p><p>%2</p>")
                              .arg(item->text().toHtmlEscaped(), description.toHtmlEscaped()));
            }
            if (grouped)
                item->setForeground(m_catalogue.colorOfToken(m_selectedListName, token));
            m_table->setRowHeight(row, rowHeight);
        }
        m_table->setItem(row, 0, item);
    }
}

void CleanerPickerWindow::selectFirstRow()
{
    // Headings and separators cannot be chosen: the first row that can is selected.
    m_table->clearSelection();
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (m_table->item(row, 0)->flags() & Qt::ItemIsSelectable) {
            m_table->setCurrentCell(row, 0);
            m_table->scrollToItem(m_table->item(row, 0));
            return;
        }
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
    m_namePopup->setFocus();
}

void CleanerPickerWindow::gotoCleaners()
{
    m_table->setFocus();
}

void CleanerPickerWindow::gotoFilter()
{
    m_searchField->setFocus();
}

void CleanerPickerWindow::closePanel()
{
    savePickerInfo();
    cancel();
}
