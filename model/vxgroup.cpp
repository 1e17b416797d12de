/*
 * Converts a group between its live form, a name plus observable entries, and the dictionary that
 * is stored. Every way of building a group ends in the same two steps, setting the name and
 * appending entries in one batch, so observers are not told of each entry singly. Loading appends
 * to what the group already holds, so running it twice on one group doubles the entries. Writing
 * puts out both a plain token list and a list with colours; reading prefers the latter.
 */
#include "model/vxgroup.h"

#include "model/plistvalue.h"
#include "platform/core/format.h"
#include "platform/core/hexcolor.h"
#include "platform/core/log.h"
#include "platform/core/typedstream.h"

namespace
{

const QString NameKey = QStringLiteral("name");
const QString ListKey = QStringLiteral("list");
const QString RichListKey = QStringLiteral("richlist");
const QString TokenKey = QStringLiteral("token");
const QString HexColorKey = QStringLiteral("hexColor");
const QString ArchivedColorKey = QStringLiteral("color");

// The mere presence of "hexColor" decides: the archived colour is not tried even if the
// hexadecimal text is unusable. An archived colour that cannot be decoded is logged and becomes
// black, so the entry itself survives.
vx::Color entryColor(const QVariantMap &entry)
{
    const auto hex = entry.constFind(HexColorKey);
    if (hex != entry.cend())
        return vx::colorWithHexString(hex->toString());
    const auto archived = entry.constFind(ArchivedColorKey);
    if (archived != entry.cend()) {
        vx::Error error;
        if (auto color = vx::TypedStream::readColor(archived->toByteArray(), &error))
            return *color;
        vx::log("Could not read the archived colour of %@: %@", entry.value(TokenKey), error);
    }
    return vx::Color::black();
}

} // namespace

VXGroup::VXGroup(const QVariantMap &dictionary)
{
    updateFromDictionary(dictionary);
}

VXGroupPtr VXGroup::group()
{
    return std::make_shared<VXGroup>();
}

VXGroupPtr VXGroup::groupWithDictionary(const QVariantMap &dictionary)
{
    return std::make_shared<VXGroup>(dictionary);
}

VXGroupPtr VXGroup::groupNamedUsingTokenList(const QString &name, const QStringList &tokens)
{
    VXGroupPtr result = group();
    result->setGroupName(name);
    result->appendTokenArray(tokens);
    return result;
}

void VXGroup::appendTokenArray(const QStringList &tokens)
{
    QList<VXGroupItemPtr> entries;
    entries.reserve(tokens.size());
    for (const QString &token : tokens)
        entries.append(VXGroupItem::itemWithToken(token));
    addObjectsFromArray(entries);
}

QStringList VXGroup::tokenList() const
{
    return mapped<QStringList>([](const VXGroupItemPtr &entry) { return entry->token(); });
}

QVariantList VXGroup::richList() const
{
    return mapped<QVariantList>([](const VXGroupItemPtr &entry) {
        return QVariantMap { { TokenKey, entry->token() },
            { HexColorKey, vx::hexColor(entry->color()) } };
    });
}

// "list" repeats the tokens of "richlist" in the same order but without colours.
QVariantMap VXGroup::dictionary() const
{
    QVariantList tokens;
    for (const VXGroupItemPtr &entry : items())
        tokens.append(entry->token());
    return { { NameKey, m_groupName }, { ListKey, tokens }, { RichListKey, richList() } };
}

void VXGroup::updateFromDictionary(const QVariantMap &dictionary)
{
    // Without a usable name in the dictionary the group keeps its current one.
    if (auto name = VXPlistValue::string(dictionary, NameKey))
        setGroupName(*name);
    // What counts is whether the array is there, not what it holds: an empty "richlist" beside a
    // "list" of two tokens adds no entries.
    const std::optional<QVariantList> richList = VXPlistValue::array(dictionary, RichListKey);
    QList<VXGroupItemPtr> added;
    if (!richList) {
        // A group written with tokens only (by hand, or by an older writer) keeps its tokens,
        // in black; read as empty it would be stored empty at the next write.
        for (const QVariant &token :
            VXPlistValue::array(dictionary, ListKey).value_or(QVariantList()))
            if (token.typeId() == QMetaType::QString)
                added.append(VXGroupItem::itemWithToken(token.toString()));
        if (!added.isEmpty())
            addObjectsFromArray(added);
        return;
    }
    const QVariantList &entries = *richList;
    added.reserve(entries.size());
    for (const QVariant &value : entries) {
        // An element that is not a dictionary is skipped, so the group can end up with fewer
        // entries than the array has.
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = value.toMap();
        // A missing token leaves the entry without one.
        added.append(VXGroupItem::itemWithToken(
            VXPlistValue::string(entry, TokenKey).value_or(QString()), entryColor(entry)));
    }
    // With nothing to add the call is left out, so observers hear of no change to the entries.
    if (!added.isEmpty())
        addObjectsFromArray(added);
}

// Going through the dictionary builds new entries; copying the list would share the entry pointers
// between both groups.
VXGroupPtr VXGroup::duplicate() const
{
    return groupWithDictionary(dictionary());
}

void VXGroup::setGroupName(const QString &name)
{
    // Assigned before the notification, so that observers asking for the name get the new one.
    // Setting the same name again is announced too.
    m_groupName = name;
    notifyObjectChanged(QStringLiteral("groupName"));
}

void VXGroup::removeItemWithUUID(const QString &token)
{
    // Indexes are collected first and removed in one call, because removing inside the loop would
    // shift the entries behind each match. With tokens "a", "B", "A", the argument "a" collects 0
    // and 2.
    RQIndexSet matches;
    for (qsizetype i = count() - 1; i >= 0; --i) {
        if (objectAtIndex(i)->token().compare(token, Qt::CaseInsensitive) == 0)
            matches.insert(i);
    }
    if (!matches.empty())
        removeObjectsAtIndexes(matches);
}

QString VXGroup::description() const
{
    QStringList lines;
    for (const VXGroupItemPtr &entry : items())
        lines.append(QStringLiteral("    ") + entry->description());
    // An empty group prints as "(" and ")" on separate lines; otherwise each entry has its own
    // indented line, with a comma after all but the last.
    const QString entries = lines.isEmpty()
        ? QStringLiteral("(\n)")
        : QStringLiteral("(\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
    return vx::format("%@\n%@", m_groupName, entries);
}
