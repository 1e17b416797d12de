#pragma once

#include <QString>

class VXCleaner;
class VXGroup;

// The flat row that lists of cleaners and groups show: copies taken when it is made.
class VXListItem
{
public:
    VXListItem() = default;
    VXListItem(QString uuid, QString name, QString description);

    // The cleaner's uuid, name and description.
    static VXListItem itemFromCleaner(const VXCleaner &cleaner);
    // The group's name as uuid and name, no description.
    static VXListItem itemFromGroup(const VXGroup &group);

    const QString &uuid() const { return m_uuid; }
    const QString &name() const { return m_name; }
    const QString &description() const { return m_description; }
    // "uuid: <uuid>\nname:<name>\ndesc:<description>"
    QString printableDescription() const;

    friend bool operator==(const VXListItem &, const VXListItem &) = default;

private:
    QString m_uuid;
    QString m_name;
    QString m_description;
};
