/*
 * Keeps lists of past finds and saved regular expressions in the user defaults and turns them into
 * menu actions. Changes go through m_list: an add reads the stored list, edits it and writes it
 * back, so the defaults stay the reference copy. The history keeps its entries oldest first and
 * shows them newest first, while the grep menu shows its patterns in stored order, followed by its
 * own commands. Each action carries its entry as data, so a handler can restore the find without
 * parsing the title.
 */
#include "widgets/find/textfinderhistory.h"

#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"

#include <QAction>

namespace
{

const QString HistoryLimitKey = QStringLiteral("SearchHistoryLimit");
// Used only while the defaults hold no limit at all.
constexpr qint64 DefaultHistoryLimit = 25;
const char *const TagProperty = "vxFindMenuTag";

// HTML escaping has to come first, or the inserted break would itself be escaped. "a<b", a newline
// and "c" become "a&lt;b<br>c".
QString escaped(const QString &text)
{
    return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

// Entries are equal key for key; numbers compare by value whatever type the store read
// them back as.
bool sameEntry(const QVariantMap &a, const QVariantMap &b)
{
    // With equal sizes, finding each key of a in b proves that the key sets are the same, so b
    // needs no pass of its own.
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        // A missing key yields an invalid variant. Without this check it would read as 0 or an
        // empty string and could match a real value.
        const QVariant other = b.value(it.key());
        if (!other.isValid())
            return false;
        // Keys beginning with "search" hold numbers, so an integer 1 equals a stored string "1";
        // the other values are compared as text.
        const bool numeric = it.key().startsWith(QStringLiteral("search"));
        if (numeric ? it.value().toLongLong() != other.toLongLong()
                    : it.value().toString() != other.toString())
            return false;
    }
    return true;
}

} // namespace

// Returns 0 both for a null item and for one that was never tagged.
int findMenuItemTag(const QAction *item)
{
    return item ? item->property(TagProperty).toInt() : 0;
}

// The tag lives in a dynamic property, which leaves the action's data free for the search entry.
// The item must not be null.
void setFindMenuItemTag(QAction *item, int tag)
{
    item->setProperty(TagProperty, tag);
}

TextFinderHistory &TextFinderHistory::shared()
{
    static TextFinderHistory history;
    return history;
}

QString TextFinderHistory::preferencesKey() const
{
    return QStringLiteral("SearchHistory");
}

// Replaces m_list outright, so a change not yet written is lost.
void TextFinderHistory::readFromPreferences()
{
    m_list = vx::UserDefaults::standard().arrayForKey(preferencesKey());
}

void TextFinderHistory::writeToPreferences() const
{
    vx::UserDefaults::standard().setObject(m_list, preferencesKey());
}

void TextFinderHistory::clearAll()
{
    m_list.clear();
    vx::UserDefaults::standard().removeObject(preferencesKey());
}

// Adds an entry at the newest end. With a limit of 25 and 25 stored entries, a new one makes 26
// and the oldest is dropped; repeating a stored entry only moves it to the end.
void TextFinderHistory::addHistoryItem(const TextFinderParams &params, bool findOnly)
{
    readFromPreferences();
    TextFinderParams copy = params;
    // Clearing the replace text lets find-only searches for the same text match each other,
    // whatever the replace field held.
    if (findOnly)
        copy.setReplaceValue(QString());
    const QVariantMap entry = copy.dictionary();
    // The old copy goes before the new one is appended; afterwards the new one would match and be
    // removed too.
    m_list.removeIf([&entry](const QVariant &item) { return sameEntry(item.toMap(), entry); });
    m_list.append(entry);

    // Asking for the object first tells a missing limit, which means the default, from a stored 0,
    // which means no trimming.
    const QVariant stored = vx::UserDefaults::standard().objectForKey(HistoryLimitKey);
    const qint64 limit = stored.isValid()
        ? vx::UserDefaults::standard().integerForKey(HistoryLimitKey)
        : DefaultHistoryLimit;
    // A limit of 0 or 1 keeps every entry.
    if (limit > 1) {
        while (m_list.size() > limit)
            m_list.removeFirst();
    }
    writeToPreferences();
}

QAction *TextFinderHistory::menuItemFromSearchInfo(const QVariantMap &info, QObject *parent) const
{
    // A menu shows no second line: a find-and-replace entry shows its replace text after an
    // arrow, so it never looks like the find-only entry of the same text. The user's "&" is
    // no mnemonic.
    const QString find = info.value(QString::fromLatin1(TextFinderParams::FindValueKey)).toString();
    const QString replace
        = info.value(QString::fromLatin1(TextFinderParams::ReplaceValueKey)).toString();
    QString title = find;
    if (!replace.isEmpty())
        title += QStringLiteral(" \u2192 ") + replace;
    // Doubling after the join covers both texts: find "a&b" with replace "c" gives "a&&b → c". The
    // data set below keeps the single "&".
    title.replace(u'&', QStringLiteral("&&"));
    auto *item = new QAction(title, parent);
    item->setData(info);
    item->setToolTip(attributedTitleForSearchInfo(info));
    return item;
}

// Walks the list backwards to put the newest find on top. The actions belong to parent; with a
// null parent the caller must delete them.
QList<QAction *> TextFinderHistory::menuItemsArray(QObject *parent)
{
    readFromPreferences();
    QList<QAction *> items;
    for (qsizetype i = m_list.size() - 1; i >= 0; --i)
        items.append(menuItemFromSearchInfo(m_list[i].toMap(), parent));
    return items;
}

QString TextFinderHistory::attributedTitleForSearchInfo(const QVariantMap &info)
{
    const QString find = info.value(QString::fromLatin1(TextFinderParams::FindValueKey)).toString();
    const QString replace
        = info.value(QString::fromLatin1(TextFinderParams::ReplaceValueKey)).toString();
    QString html = QStringLiteral("<div style=\"font-size:4pt\"><b>&nbsp;</b></div>");
    // The three-argument arg() fills all places in one pass, so a "%3" typed by the user stays as
    // text.
    html += QStringLiteral("<span style=\"font-size:10pt\"><b>%1</b>%2<br><b>%3</b>")
                .arg(escaped(vx::localized(QStringLiteral("Search: "))), escaped(find),
                    escaped(vx::localized(QStringLiteral("Replace: "))));
    if (replace.isEmpty())
        html += QStringLiteral("<span style=\"color:#AAAAAA\">%1</span>")
                    .arg(escaped(vx::localized(QStringLiteral("nothing"))));
    else
        html += escaped(replace);
    html += QStringLiteral("</span>");
    return html;
}

TextFinderGrepMenu &TextFinderGrepMenu::shared()
{
    static TextFinderGrepMenu menu;
    return menu;
}

QString TextFinderGrepMenu::preferencesKey() const
{
    return QStringLiteral("SearchRegexMenu");
}

// Appends without looking for duplicates or applying the history limit, so a pattern saved twice
// is listed twice.
void TextFinderGrepMenu::addGrepString(const QString &findValue, const QString &title)
{
    readFromPreferences();
    m_list.append(GrepItem { title, findValue }.dictionary());
    writeToPreferences();
}

// Does nothing but log: a pattern needs a title, which only addGrepString() takes.
void TextFinderGrepMenu::addHistoryItem(const TextFinderParams &, bool)
{
    vx::log("Warning: Cannot call addHistoryItem:findOnly: on GrepMenu object");
}

// The round trip through GrepItem leaves just the title and find value in the action's data, with
// empty strings for missing keys.
QAction *TextFinderGrepMenu::menuItemFromSearchInfo(const QVariantMap &info, QObject *parent) const
{
    const GrepItem grep = GrepItem::itemFromDictionary(info);
    auto *item = new QAction(grep.title, parent);
    item->setData(grep.dictionary());
    return item;
}

QList<QAction *> TextFinderGrepMenu::menuItemsArray(QObject *parent)
{
    readFromPreferences();
    QList<QAction *> items;
    for (const QVariant &entry : std::as_const(m_list))
        items.append(menuItemFromSearchInfo(entry.toMap(), parent));
    // The separator divides patterns from commands, so an empty list gets none.
    if (!items.isEmpty()) {
        auto *separator = new QAction(parent);
        separator->setSeparator(true);
        items.append(separator);
    }
    auto *save = new QAction(vx::localized(QStringLiteral("Save...")), parent);
    // Patterns stay untagged, so a handler can recognize the two commands by tag, even when their
    // captions are translated.
    setFindMenuItemTag(save, SaveTag);
    auto *clear = new QAction(vx::localized(QStringLiteral("Clear")), parent);
    setFindMenuItemTag(clear, ClearTag);
    items << save << clear;
    return items;
}

QVariantMap GrepItem::dictionary() const
{
    return { { QStringLiteral("title"), title }, { QStringLiteral("findValue"), findValue } };
}

// Overwrites both fields; a missing key empties its field instead of keeping the old value.
void GrepItem::setWithDictionary(const QVariantMap &dictionary)
{
    title = dictionary.value(QStringLiteral("title")).toString();
    findValue = dictionary.value(QStringLiteral("findValue")).toString();
}

GrepItem GrepItem::itemFromDictionary(const QVariantMap &dictionary)
{
    GrepItem item;
    item.setWithDictionary(dictionary);
    return item;
}
