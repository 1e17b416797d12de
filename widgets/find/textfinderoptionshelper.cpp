/*
 * Links a find-type popup, an options menu and a summary label to a delegate that holds the actual
 * find settings. A user's choice is written to the delegate, which is then notified, and the label
 * is rebuilt from the delegate's values. Menu check marks are recomputed each time the menu is
 * about to open, so they need no upkeep in between. In the other direction, updateControls()
 * brings the popup and label in line with the delegate.
 */
#include "widgets/find/textfinderoptionshelper.h"

#include "widgets/find/textfinderhistory.h"

#include "common/foundation/findtype.h"
#include "common/foundation/textfinderparams.h"
#include "platform/core/stringstable.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>

namespace
{

// One row ties a menu tag to its regex flag, caption and label letter, and feeds the menu, the
// toggling and the label. A new row also needs a tag between MultilineTag and NoFlagTag for
// validateMenuItem(), and its flag in the mask with which optionsLabelText() decides on "none".
struct FlagItem {
    int tag;
    quint64 flag;
    const char *title;
    const char *letter;
};

// In the order the label lists them.
constexpr FlagItem FlagItems[] = {
    { TextFinderOptionsHelper::MultilineTag, TextFinderRegexMultiline, "Multi-line Anchors (^ $)",
        "m" },
    { TextFinderOptionsHelper::DotAllTag, TextFinderRegexDotAll, "Dot Matches All", "s" },
    { TextFinderOptionsHelper::UnicodeWordsTag, TextFinderRegexUnicodeWordBoundaries,
        "Unicode Word Boundaries", "w" },
    { TextFinderOptionsHelper::CommentsTag, TextFinderRegexComments, "Allow Comments", "x" },
};

// Returns 0 for a tag without a row, which callers take as "not a regex option".
quint64 flagForTag(int tag)
{
    for (const FlagItem &item : FlagItems)
        if (item.tag == tag)
            return item.flag;
    return 0;
}

} // namespace

// The options button should have its menu by now, because finishSetup() connects only the menu it
// finds at that moment. Null widgets and a null delegate are tolerated.
TextFinderOptionsHelper::TextFinderOptionsHelper(QComboBox *typePopup, QToolButton *optionsPopup,
    QLabel *optionsLabel, TextFinderOptionsHelperDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_typePopup(typePopup)
    , m_optionsPopup(optionsPopup)
    , m_optionsLabel(optionsLabel)
    , m_delegate(delegate)
{
    finishSetup();
}

// Row order matters: changeType() passes the row index on as the find type, and updateControls()
// selects the row by that number.
void TextFinderOptionsHelper::populateTypePopup(QComboBox *popup)
{
    popup->addItem(vx::localized(QStringLiteral("Text")));
    popup->addItem(vx::localized(QStringLiteral("Regular Expression")));
}

void TextFinderOptionsHelper::populateOptionsMenu(QMenu *menu)
{
    auto add = [menu](const char *title, int tag) {
        QAction *item = menu->addAction(vx::localized(QString::fromUtf8(title)));
        item->setCheckable(true);
        setFindMenuItemTag(item, tag);
    };
    add("Ignore Case", IgnoreCaseTag);
    menu->addSeparator();
    // The granularity is added to a base tag, so changeFindOptions() gets it back by subtracting
    // GranularityTag.
    add("Contains", GranularityTag + int(TextFinderGranularityAnywhere));
    add("Starts With", GranularityTag + int(TextFinderGranularityStartsWord));
    add("Full Word", GranularityTag + int(TextFinderGranularityWholeWord));
    add("Ends With", GranularityTag + int(TextFinderGranularityEndsWord));
    menu->addSeparator();
    for (const FlagItem &item : FlagItems)
        add(item.title, item.tag);
}

void TextFinderOptionsHelper::finishSetup()
{
    // activated is emitted for user choices only, so selecting a row from code does not come back
    // through changeType().
    if (m_typePopup)
        connect(m_typePopup, &QComboBox::activated, this, &TextFinderOptionsHelper::changeType);
    if (m_optionsPopup) {
        if (QMenu *menu = m_optionsPopup->menu()) {
            connect(menu, &QMenu::triggered, this, &TextFinderOptionsHelper::changeFindOptions);
            connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                for (QAction *item : menu->actions())
                    if (!item->isSeparator())
                        validateMenuItem(item);
            });
        }
    }
    updateControls();
}

// Choosing the current type again skips the setter but still notifies the delegate and refreshes
// the label.
void TextFinderOptionsHelper::changeType(int index)
{
    if (!m_delegate || m_updating)
        return;
    if (index >= 0 && index != m_delegate->findType())
        m_delegate->setFindType(index);
    m_delegate->typeChangedNotification();
    updateOptionsLabel();
}

// Works from the delegate's values, not the action's check mark, which Qt has already flipped by
// the time this runs.
void TextFinderOptionsHelper::changeFindOptions(QAction *item)
{
    if (!m_delegate || !item)
        return;
    const int tag = findMenuItemTag(item);
    // Ignore Case is inverted, a granularity replaces the previous one, and a regex flag is
    // flipped by XOR: flags 5 with flag 4 give 1, leaving the other bits alone. An unknown tag
    // changes nothing, yet the notification is still sent.
    if (tag == IgnoreCaseTag)
        m_delegate->setIgnoreCase(!m_delegate->ignoreCase());
    else if (tag >= GranularityTag && tag <= GranularityTag + 4)
        m_delegate->setGranularity(tag - GranularityTag);
    else if (const quint64 flag = flagForTag(tag))
        m_delegate->setRegexFlags(m_delegate->regexFlags() ^ flag);
    m_delegate->optionsChangedNotification();
    updateOptionsLabel();
}

void TextFinderOptionsHelper::validateMenuItem(QAction *item) const
{
    // Unchecking first leaves items clear when there is no delegate or no branch sets a mark.
    item->setChecked(false);
    if (!m_delegate)
        return;
    const int tag = findMenuItemTag(item);
    const qint64 type = m_delegate->findType();
    if (tag == IgnoreCaseTag) {
        item->setChecked(m_delegate->ignoreCase());
        item->setEnabled(true);
    } else if (tag >= GranularityTag && tag <= GranularityTag + 4) {
        // A granularity keeps its check mark while disabled for regular expressions, so the choice
        // is still visible.
        item->setChecked(tag == m_delegate->granularity() + GranularityTag);
        item->setEnabled(isPlainTextType(type));
    } else if (tag >= MultilineTag && tag <= NoFlagTag) {
        // A tag in this range without a table row gives flag 0 and is never checked.
        const quint64 flag = flagForTag(tag);
        item->setChecked(flag && (m_delegate->regexFlags() & flag));
        item->setEnabled(isRegularExpressionType(type));
    } else {
        item->setEnabled(tag != -1);
    }
}

// Builds the summary, for example "i, s" for a regular expression with Ignore Case and Dot Matches
// All, before translation. A type that is neither plain text nor a regular expression gives an
// empty string.
QString TextFinderOptionsHelper::optionsLabelText() const
{
    if (!m_delegate)
        return {};
    QStringList parts;
    const qint64 type = m_delegate->findType();
    if (isRegularExpressionType(type)) {
        if (m_delegate->ignoreCase())
            parts << vx::localized(QStringLiteral("i"));
        const quint64 flags = m_delegate->regexFlags();
        for (const FlagItem &item : FlagItems)
            if (flags & item.flag)
                parts << vx::localized(QString::fromLatin1(item.letter));
        // Only the four flags count here, so Ignore Case on its own reads "i, none".
        if (!(flags
                & (TextFinderRegexMultiline | TextFinderRegexDotAll
                    | TextFinderRegexUnicodeWordBoundaries | TextFinderRegexComments)))
            parts << vx::localized(QStringLiteral("none"));
    } else if (isPlainTextType(type)) {
        if (m_delegate->ignoreCase())
            parts << vx::localized(QStringLiteral("ignore case"));
        if (m_optionsPopup && m_optionsPopup->menu()) {
            // The wording is borrowed from the matching menu item, so "Full Word" appears as "full
            // word" in the menu's language. Without a menu this part is left out.
            const int wanted = int(m_delegate->granularity()) + GranularityTag;
            for (QAction *item : m_optionsPopup->menu()->actions())
                if (!item->isSeparator() && findMenuItemTag(item) == wanted) {
                    parts << item->text().toLower();
                    break;
                }
        }
    }
    return parts.join(QStringLiteral(", "));
}

void TextFinderOptionsHelper::updateOptionsLabel()
{
    if (m_optionsLabel)
        m_optionsLabel->setText(optionsLabelText());
}

void TextFinderOptionsHelper::updateControls()
{
    if (m_typePopup && m_delegate) {
        // Keeps the popup's listeners from taking this synchronization for a change; signals
        // resume at the end of the block.
        const QSignalBlocker blocker(m_typePopup);
        m_typePopup->setCurrentIndex(int(m_delegate->findType()));
    }
    updateOptionsLabel();
}
