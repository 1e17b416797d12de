/*
 * Unwraps values received over D-Bus into plain variants, and tests whether values can be sent
 * over it. plainValue removes one wrapper and recurses; a QDBusArgument goes to readArgument,
 * which walks its content and returns to plainValue for basic and variant items, so wrappers are
 * resolved at any depth. isTransferable descends through lists and maps in the same way but
 * changes nothing.
 */
#include "platform/dbus/dbusvalues.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QStringList>

#include <algorithm>

namespace vx::dbus
{

namespace
{

    // Reading moves the argument's cursor, so elements must be taken once and in order, and each
    // begin call needs its matching end call.
    QVariant readArgument(const QDBusArgument &arg)
    {
        switch (arg.currentType()) {
        case QDBusArgument::BasicType:
            // Goes through plainValue because a basic value can still be an object path or a
            // signature, which become strings there.
            return plainValue(arg.asVariant());
        case QDBusArgument::VariantType: {
            QDBusVariant v;
            arg >> v;
            return plainValue(v.variant());
        }
        case QDBusArgument::ArrayType: {
            // Has to be decided before beginArray(); the loop below would give a list with one
            // number per byte.
            if (arg.currentSignature() == QLatin1String("ay")) {
                QByteArray bytes;
                arg >> bytes;
                return bytes;
            }
            QVariantList list;
            arg.beginArray();
            while (!arg.atEnd())
                list.append(readArgument(arg));
            arg.endArray();
            return list;
        }
        case QDBusArgument::MapType: {
            QVariantMap map;
            arg.beginMap();
            while (!arg.atEnd()) {
                arg.beginMapEntry();
                const QVariant key = readArgument(arg);
                const QVariant value = readArgument(arg);
                arg.endMapEntry();
                // Keys of other types are turned into text: an entry with the integer key 5 is
                // found under "5".
                map.insert(key.toString(), value);
            }
            arg.endMap();
            return map;
        }
        case QDBusArgument::StructureType: {
            QVariantList fields;
            arg.beginStructure();
            while (!arg.atEnd())
                fields.append(readArgument(arg));
            arg.endStructure();
            return fields;
        }
        // Map entries are consumed inside the map case, so one met here has no map around it and
        // gives a null variant.
        case QDBusArgument::MapEntryType:
        case QDBusArgument::UnknownType:
            break;
        }
        return {};
    }

} // namespace

QVariant plainValue(const QVariant &value)
{
    const int type = value.userType();
    if (type == qMetaTypeId<QDBusArgument>())
        return readArgument(value.value<QDBusArgument>());
    if (type == qMetaTypeId<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant());
    if (type == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (type == qMetaTypeId<QDBusSignature>())
        return value.value<QDBusSignature>().signature();
    if (type == QMetaType::QVariantMap)
        return plainMap(value.toMap());
    // A list that is already plain on the outside can still hold wrapped items.
    if (type == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = plainValue(item);
        return list;
    }
    return value;
}

QVariantMap plainMap(const QVariantMap &map)
{
    QVariantMap result;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result.insert(it.key(), plainValue(it.value()));
    return result;
}

bool isTransferable(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        // An empty list passes, and a single unsuitable item at any depth refuses the whole value.
        return std::all_of(list.cbegin(), list.cend(), isTransferable);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(), isTransferable);
    }
    // The descriptor's type id is known only at run time, so it cannot be a case label. Types not
    // listed above, such as Float or a null variant, also arrive here and are refused.
    default:
        // An open file travels too, as long as it is one.
        return value.userType() == qMetaTypeId<QDBusUnixFileDescriptor>()
            && value.value<QDBusUnixFileDescriptor>().isValid();
    }
}

} // namespace vx::dbus
