#pragma once

#include "model/observablelist.h"
#include "model/vxgroupitem.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>

class VXGroup;
using VXGroupPtr = std::shared_ptr<VXGroup>;

// A named, ordered list of cleaner tokens with their colours. A change of the name is
// announced under "groupName", a change of the entries under "rqItems".
class VXGroup : public ObservableList<VXGroupItemPtr>
{
    Q_OBJECT
public:
    VXGroup() = default;
    explicit VXGroup(const QVariantMap &dictionary);

    static VXGroupPtr group();
    static VXGroupPtr groupWithDictionary(const QVariantMap &dictionary);
    // One black entry per token.
    static VXGroupPtr groupNamedUsingTokenList(const QString &name, const QStringList &tokens);

    // Appends one black entry per token, announced as one change.
    void appendTokenArray(const QStringList &tokens);

    QStringList tokenList() const;
    // [{"token", "hexColor"}] in order.
    QVariantList richList() const;
    // {"name", "list", "richlist"}.
    QVariantMap dictionary() const;
    // Appends the entries of a group dictionary's "richlist" (its "list" is not read) and
    // takes its "name" when present. An entry's colour comes from "hexColor", else from the
    // older archived "color", else black.
    void updateFromDictionary(const QVariantMap &dictionary);
    // A new group from this group's dictionary (colours pass through their hexadecimal form).
    VXGroupPtr duplicate() const;

    const QString &groupName() const { return m_groupName; }
    void setGroupName(const QString &name);
    QString groupNameNoCase() const { return m_groupName.toLower(); }

    // Removes every entry whose token equals the argument without regard to case.
    void removeItemWithUUID(const QString &token);

    // "<name>\n<description of the entries>"
    QString description() const;

private:
    QString m_groupName;
};

Q_DECLARE_METATYPE(VXGroupPtr)
