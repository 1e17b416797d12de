/*
 * Turns a GroupColor into keyed-archive bytes and back. Both directions register the same encoder
 * and decoder first, so a caller needs no set-up before archiving or reading. The key strings of
 * the two lambdas must stay identical, or a channel would not survive the round trip.
 */
#include "clients/hotkeys/groupcolor.h"

#include "platform/core/keyedarchiver.h"

using namespace vx;

void GroupColor::registerArchivedClass()
{
    KeyedArchiver::registerClass<GroupColor>(
        QStringLiteral("MyGroupColor"), { QStringLiteral("NSObject") },
        [](const GroupColor &color, KeyedArchiver &archiver) {
            archiver.encodeInt64(color.red, QStringLiteral("gr_red"));
            archiver.encodeInt64(color.green, QStringLiteral("gr_green"));
            archiver.encodeInt64(color.blue, QStringLiteral("gr_blue"));
            archiver.encodeInt64(color.offset, QStringLiteral("gr_offset"));
        },
        [](KeyedUnarchiver &unarchiver) -> std::optional<GroupColor> {
            GroupColor color;
            color.red = unarchiver.decodeInt64(QStringLiteral("gr_red"));
            color.green = unarchiver.decodeInt64(QStringLiteral("gr_green"));
            color.blue = unarchiver.decodeInt64(QStringLiteral("gr_blue"));
            color.offset = unarchiver.decodeInt64(QStringLiteral("gr_offset"));
            return color;
        });
}

QByteArray GroupColor::archivedData() const
{
    registerArchivedClass();
    return KeyedArchiver::archivedData(QVariant::fromValue(*this));
}

std::optional<GroupColor> GroupColor::fromArchivedData(const QByteArray &data)
{
    registerArchivedClass();
    const QVariant value = KeyedUnarchiver::unarchivedObject(data);
    // The type is compared exactly as well, since canConvert also accepts other types that can be
    // converted to GroupColor. An invalid value, or a different root object, gives nullopt.
    if (!value.canConvert<GroupColor>() || value.metaType() != QMetaType::fromType<GroupColor>())
        return std::nullopt;
    return value.value<GroupColor>();
}
