#pragma once

#include <QByteArray>
#include <QMetaType>

#include <optional>

// A group's colour in the cleaner editor: three integer channels and an offset. Archived
// (keyed) as the class "MyGroupColor" with the integer keys "gr_red", "gr_green", "gr_blue"
// and "gr_offset".
struct GroupColor {
    qint64 red = 0;
    qint64 green = 0;
    qint64 blue = 0;
    qint64 offset = 0;

    // Registers the archived class with the keyed archiver (once is enough).
    static void registerArchivedClass();
    // A keyed archive with the colour as its root object.
    QByteArray archivedData() const;
    // The colour of such an archive; nothing when the bytes hold none.
    static std::optional<GroupColor> fromArchivedData(const QByteArray &data);

    friend bool operator==(const GroupColor &, const GroupColor &) = default;
};
Q_DECLARE_METATYPE(GroupColor)
