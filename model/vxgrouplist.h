#pragma once

#include "model/observablelist.h"
#include "model/vxgroup.h"

#include <QStringList>
#include <QVariantList>

#include <memory>

class VXGroupList;
using VXGroupListPtr = std::shared_ptr<VXGroupList>;

// An ordered list of groups.
class VXGroupList : public ObservableList<VXGroupPtr>
{
    Q_OBJECT
public:
    static VXGroupListPtr defaultGroupList();
    // One group per dictionary, in order (entries that are not dictionaries are skipped).
    static VXGroupListPtr groupListFromArrayOfDictionaries(const QVariantList &dictionaries);

    // The first group whose name equals the argument without regard to case; null when none.
    VXGroupPtr groupNamed(const QString &name) const;
    // The name itself when no group has exactly that name, else the first free
    // "<name> 1", "<name> 2", ...
    QString uniqueName(const QString &name) const;

    QStringList arrayOfNames() const;
    QVariantList arrayOfDictionaries() const;
    // Empties this list and adds a duplicate of every group of the other.
    void copyContentsFrom(const VXGroupList &other);
    // By name, localised and without regard to case; ascending unless `descending`.
    void sortList(bool descending);
    void removeItemFromAllGroups(const QString &token);
};

Q_DECLARE_METATYPE(VXGroupListPtr)
