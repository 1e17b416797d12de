/*
 * Shows the cleaners of one group in a one-column table, with a group popup, a search field and
 * room for dialog buttons. Loading a group fetches its tokens; showing all or filtering then
 * copies from them into two parallel lists, the shown tokens and their places in the group, and
 * the table is rebuilt from these. Choosing a group in the popup emits a signal and loads nothing
 * by itself. The look given at construction decides the arrangement, the search rule and how tips
 * and typing behave.
 */
#include "widgets/cleanerpickerview.h"

#include "common/foundation/stringutilities.h"
#include "model/sharedlistfile.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

CleanerPickerView::CleanerPickerView(CleanerCatalogue catalogue, const Look &look, QWidget *parent)
    : QWidget(parent)
    , m_catalogue(std::move(catalogue))
    , m_look(look)
{
    setObjectName(QStringLiteral("view"));
    build();
}

void CleanerPickerView::build()
{
    m_namePopup = new QComboBox(this);
    m_namePopup->setObjectName(QStringLiteral("namePopup"));
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setClearButtonEnabled(true);
    m_table = new QTableWidget(0, 1, this);
    m_table->setObjectName(QStringLiteral("cleanerListTableView"));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    // Spacer rows are a third of a row high.
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    // Tab goes between the controls, not along the rows.
    m_table->setTabKeyNavigation(false);
    // Help events reach the viewport and key presses the table itself, so the two filters sit on
    // different objects.
    if (!m_look.tipsOnRows)
        m_table->viewport()->installEventFilter(this);
    if (m_look.typingInTableSearches)
        m_table->installEventFilter(this);
    m_editGroupButton = new QPushButton(tr("Edit Groups…"), this);
    m_editGroupButton->setObjectName(QStringLiteral("editGroupButton"));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    if (m_look.arrangement == Arrangement::SearchBesideGroups) {
        top->addWidget(m_namePopup, 1);
        top->addWidget(m_searchField, 1);
        layout->addLayout(top);
        layout->addWidget(m_table, 1);
        auto *bottom = new QHBoxLayout;
        bottom->addWidget(m_editGroupButton);
        bottom->addStretch(1);
        layout->addLayout(bottom);
        // setButtons adds to this layout: beside the edit button here, under the table in the
        // other arrangement.
        m_buttonRow = bottom;
    } else {
        auto *groupLabel = new QLabel(tr("&Group:"), this);
        groupLabel->setBuddy(m_namePopup);
        top->addWidget(groupLabel);
        top->addWidget(m_namePopup, 1);
        top->addWidget(m_editGroupButton);
        layout->addLayout(top);
        layout->addWidget(m_searchField);
        layout->addWidget(m_table, 1);
        m_buttonRow = layout;
    }

    // activated comes from the user's choice alone, so setting the popup by code does not ask for
    // a group.
    connect(m_namePopup, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            Q_EMIT groupChosen(m_namePopup->itemText(index));
    });
}

void CleanerPickerView::setButtons(QDialogButtonBox *buttons)
{
    buttons->setParent(this);
    m_buttonRow->addWidget(buttons);
}

void CleanerPickerView::fillGroups(const QString &shownGroup, bool withUserGroups)
{
    // Clearing and refilling would otherwise report index changes to listeners.
    const QSignalBlocker blocker(m_namePopup);
    m_namePopup->clear();
    m_namePopup->addItems(m_catalogue.builtinGroupNames());
    if (withUserGroups) {
        const QStringList userGroups = m_catalogue.userGroupNames();
        if (!userGroups.isEmpty()) {
            m_namePopup->insertSeparator(m_namePopup->count());
            m_namePopup->addItems(userGroups);
        }
    }
    // findText gives -1 for a name not in the list, which leaves no group selected.
    m_namePopup->setCurrentIndex(m_namePopup->findText(shownGroup));
}

void CleanerPickerView::loadGroup(const QString &group, bool coloured)
{
    m_group = group;
    m_coloured = coloured;
    // An earlier filter is dropped, as the whole group is shown, while the search field keeps its
    // text.
    m_cleanerList = m_catalogue.tokensOfGroup(group);
    showAll();
}

void CleanerPickerView::showAll()
{
    m_shown = m_cleanerList;
    m_shownIndexes.clear();
    for (qsizetype i = 0; i < m_cleanerList.size(); ++i)
        m_shownIndexes.append(i);
    reload();
}

bool CleanerPickerView::nameMatches(const QString &name, const QString &searchText, SearchRule rule)
{
    // Splitting keeps empty parts, so a word with a space after it yields that word and an empty
    // one, and an empty search yields one empty word; they reach the string helpers as they are.
    const QStringList words = searchText.toLower().split(QLatin1Char(' '));
    const QString lowered = name.toLower();
    return rule == SearchRule::EveryWord
        ? StringUtilities::stringContainsAllValuesFromArray(lowered, words)
        : StringUtilities::stringContainsValueFromArray(lowered, words);
}

void CleanerPickerView::filter(const QString &searchText)
{
    m_shown.clear();
    m_shownIndexes.clear();
    for (qsizetype i = 0; i < m_cleanerList.size(); ++i) {
        const QString &token = m_cleanerList.at(i);
        if (nameMatches(m_catalogue.nameForToken(token), searchText, m_look.search)) {
            m_shown.append(token);
            // With matches at places 2 and 5, row 1 holds 5, by which colorOfRow finds the colour
            // that cleaner has in the unfiltered list.
            m_shownIndexes.append(i);
        }
    }
    reload();
}

QString CleanerPickerView::tokenAt(int row) const
{
    return row >= 0 && row < m_shown.size() ? m_shown.at(row) : QString();
}

bool CleanerPickerView::isSpacer(const QString &token)
{
    return token == VXSharedListFile::SpacerToken;
}

// A spacer equals its token exactly, while a heading starts with its prefix and carries its title
// after it.
bool CleanerPickerView::isLabel(const QString &token)
{
    return token.startsWith(VXSharedListFile::LabelPrefix);
}

QColor CleanerPickerView::colorOfRow(int row) const
{
    // The row must be a shown one, as it is not checked here. A colour by place can tell apart two
    // equal tokens in one group, which a colour by token cannot, so it is preferred when the
    // catalogue offers it.
    if (m_catalogue.colorAtIndex)
        return m_catalogue.colorAtIndex(m_group, m_shownIndexes.at(row));
    return m_catalogue.colorOfToken(m_group, m_shown.at(row));
}

void CleanerPickerView::reload()
{
    m_table->clearContents();
    m_table->setRowCount(int(m_shown.size()));
    const int rowHeight = m_table->verticalHeader()->defaultSectionSize();
    for (int row = 0; row < m_shown.size(); ++row) {
        const QString &token = m_shown.at(row);
        auto *item = new QTableWidgetItem;
        // Headings and spacers keep these flags without selection, which is what
        // selectFirstCleaner tests.
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        if (isSpacer(token)) {
            item->setText(QStringLiteral(" "));
            m_table->setRowHeight(row, rowHeight / 3);
        } else {
            // Rows are reused from one list to the next, so a row that held a spacer before would
            // otherwise stay low.
            m_table->setRowHeight(row, rowHeight);
            if (isLabel(token)) {
                item->setText(token.mid(VXSharedListFile::LabelPrefix.size()));
                // Scaled from the table's font each time, so repeated reloads do not enlarge a
                // heading further.
                QFont font = m_table->font();
                font.setPointSizeF(font.pointSizeF() * m_look.headingScale);
                font.setBold(m_look.boldHeadings);
                item->setFont(font);
                // Colours belong to the row's place in the group, which a search does not
                // change.
                item->setForeground(colorOfRow(row));
            } else {
                flags |= Qt::ItemIsSelectable;
                item->setText(m_catalogue.nameForToken(token));
                if (m_coloured)
                    item->setForeground(colorOfRow(row));
                if (m_look.tipsOnRows) {
                    // The name, and what the cleaner does when it says.
                    const QString description = m_catalogue.descriptionForToken(token).trimmed();
                    // This tip is rich text, so both parts are escaped to show characters such as
                    // an ampersand as written. Passing both values in one arg call also keeps a %2
                    // inside a name from being replaced.
                    item->setToolTip(description.isEmpty()
                            ? item->text()
                            : QStringLiteral("<p><b>%1</b></p><p>%2</p>")
                                  .arg(item->text().toHtmlEscaped(), description.toHtmlEscaped()));
                }
            }
        }
        item->setFlags(flags);
        m_table->setItem(row, 0, item);
    }
}

void CleanerPickerView::selectFirstCleaner(bool scrollToTop)
{
    // Headings and spacers cannot be chosen: the first row that can is selected, so Return
    // picks it also when the list opens with a heading.
    m_table->clearSelection();
    // Without a selectable row the loop ends with nothing selected.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 0)->flags() & Qt::ItemIsSelectable) {
            m_table->setCurrentCell(row, 0);
            // Scrolling to row 0 keeps a heading above the first cleaner in sight.
            m_table->scrollToItem(m_table->item(scrollToTop ? 0 : row, 0));
            return;
        }
    }
}

// Empty for spacers, headings and rows outside the list, which eventFilter takes as the cue to
// hide the tip.
QString CleanerPickerView::toolTipForRow(int row, Qt::KeyboardModifiers modifiers) const
{
    const QString token = tokenAt(row);
    if (token.isEmpty() || isSpacer(token) || isLabel(token))
        return {};
    return (modifiers & Qt::ControlModifier) ? m_catalogue.descriptionForToken(token)
                                             : m_catalogue.nameForToken(token);
}

void CleanerPickerView::focusGroups(Qt::FocusReason reason)
{
    m_namePopup->setFocus(reason);
}

void CleanerPickerView::focusCleaners(Qt::FocusReason reason)
{
    m_table->setFocus(reason);
}

void CleanerPickerView::focusSearch(Qt::FocusReason reason)
{
    m_searchField->setFocus(reason);
}

bool CleanerPickerView::eventFilter(QObject *watched, QEvent *event)
{
    // A row's tip is made when it is asked for, so Ctrl held at that moment shows the
    // description.
    if (watched == m_table->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The event's position is in viewport coordinates, as rowAt expects; below the last row
        // rowAt gives -1, for which the tip is empty.
        const QString tip = toolTipForRow(
            m_table->rowAt(help->pos().y()), QGuiApplication::queryKeyboardModifiers());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, m_table->viewport());
        // Taken in either case, so the table does not handle the tip as well.
        return true;
    }
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Arrows have no text and Return's is not printable, so they still work in the table;
        // Shift is let through for capitals.
        const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typed) {
            m_searchField->setFocus(Qt::OtherFocusReason);
            // The same event goes on to the field, so the first character typed is not lost, and
            // returning true keeps it from the table's own keyboard search.
            QCoreApplication::sendEvent(m_searchField, event);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
