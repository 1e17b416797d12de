/*
 * Turns a cleaner or a group into a plain row of three strings, which does not follow later
 * changes of its source.
 */
#include "model/vxlistitem.h"

#include "model/vxcleaner.h"
#include "model/vxgroup.h"
#include "platform/core/format.h"

VXListItem::VXListItem(QString uuid, QString name, QString description)
    : m_uuid(std::move(uuid))
    , m_name(std::move(name))
    , m_description(std::move(description))
{
}

VXListItem VXListItem::itemFromCleaner(const VXCleaner &cleaner)
{
    return { cleaner.uuid(), cleaner.name(), cleaner.userDescription() };
}

VXListItem VXListItem::itemFromGroup(const VXGroup &group)
{
    // A group is identified by its name here, so a row made before a rename keeps the old
    // identifier.
    return { group.groupName(), group.groupName(), QString() };
}

QString VXListItem::printableDescription() const
{
    return vx::format("uuid: %@\nname:%@\ndesc:%@", m_uuid, m_name, m_description);
}
