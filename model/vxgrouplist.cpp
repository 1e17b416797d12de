/*
 * Builds, searches, names, sorts and copies an ordered list of groups. Dictionaries come in
 * through groupListFromArrayOfDictionaries() and go out through arrayOfDictionaries(), both in
 * list order. Lookup by groupNamed() ignores case, while uniqueName() compares exactly, so "Work"
 * and "work" count as two free names there.
 */
#include "model/vxgrouplist.h"

#include "platform/core/format.h"

#include <QCollator>

VXGroupListPtr VXGroupList::defaultGroupList()
{
    return std::make_shared<VXGroupList>();
}

VXGroupListPtr VXGroupList::groupListFromArrayOfDictionaries(const QVariantList &dictionaries)
{
    VXGroupListPtr list = defaultGroupList();
    QList<VXGroupPtr> groups;
    groups.reserve(dictionaries.size());
    for (const QVariant &value : dictionaries) {
        if (value.typeId() == QMetaType::QVariantMap)
            groups.append(VXGroup::groupWithDictionary(value.toMap()));
    }
    list->addObjectsFromArray(groups);
    return list;
}

VXGroupPtr VXGroupList::groupNamed(const QString &name) const
{
    for (const VXGroupPtr &group : items()) {
        if (group->groupName().compare(name, Qt::CaseInsensitive) == 0)
            return group;
    }
    return nullptr;
}

QString VXGroupList::uniqueName(const QString &name) const
{
    const QStringList names = arrayOfNames();
    QString candidate = name;
    // The number is added to the original name, not to the last candidate, so suffixes don't pile
    // up: with "A" and "A 1" taken, n = 1 gives "A 1", n = 2 gives "A 2", and that is returned.
    for (qint64 n = 1; names.contains(candidate); ++n)
        candidate = vx::format("%@ %ld", name, n);
    return candidate;
}

QStringList VXGroupList::arrayOfNames() const
{
    return mapped<QStringList>([](const VXGroupPtr &group) { return group->groupName(); });
}

QVariantList VXGroupList::arrayOfDictionaries() const
{
    return mapped<QVariantList>([](const VXGroupPtr &group) { return group->dictionary(); });
}

void VXGroupList::copyContentsFrom(const VXGroupList &other)
{
    QList<VXGroupPtr> copies;
    copies.reserve(other.count());
    for (const VXGroupPtr &group : other.items())
        copies.append(group->duplicate());
    // The duplicates are complete before this list changes, so passing the list itself as `other`
    // works too.
    replaceObjectsInRange({ 0, count() }, copies);
}

void VXGroupList::sortList(bool descending)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    sortItems([&](const VXGroupPtr &a, const VXGroupPtr &b) {
        const int order = collator.compare(a->groupName(), b->groupName());
        // Equal names answer false in both directions, as a sort comparison must.
        return descending ? order > 0 : order < 0;
    });
}

void VXGroupList::removeItemFromAllGroups(const QString &token)
{
    for (const VXGroupPtr &group : items())
        group->removeItemWithUUID(token);
}
