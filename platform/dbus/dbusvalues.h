#pragma once

#include <QVariant>
#include <QVariantMap>

namespace vx::dbus
{

// Turns a value as QtDBus delivers it (nested containers arrive as QDBusArgument, variants as
// QDBusVariant) into plain QVariant values: QVariantMap, QVariantList, QByteArray, QString,
// numbers and bools. Structures become lists; anything unreadable becomes a null QVariant.
QVariant plainValue(const QVariant &value);
QVariantMap plainMap(const QVariantMap &map);

// True when the value (recursively) is something an a{sv} parameter map can carry: strings,
// byte arrays, bools, integers, doubles, string lists, open files (QDBusUnixFileDescriptor),
// lists and string-keyed maps of these.
bool isTransferable(const QVariant &value);

} // namespace vx::dbus
