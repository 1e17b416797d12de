#pragma once

#include "platform/core/error.h"
#include "platform/core/propertylist.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace vx
{

class KeyedArchiver;
class KeyedUnarchiver;

// How one of our own value types is archived: its class name, its superclass chain (the
// "$classes" list after the name, usually ending in "NSObject"), and the functions that write
// and read its keys. Registered once per process, before archives that hold it are read.
struct ArchivedClass {
    QString className;
    QStringList superclasses;
    QMetaType type;
    std::function<void(const QVariant &value, KeyedArchiver &archiver)> encode;
    // Gives a null QVariant when the object cannot be made from what the archive holds.
    std::function<QVariant(KeyedUnarchiver &unarchiver)> decode;
};

// Writes a keyed archive: a property list {"$archiver" = "NSKeyedArchiver", "$version" =
// 100000, "$top" = {key = reference}, "$objects" = ["$null", ...]} in which objects refer to
// each other by UID and each object names its class through a shared class dictionary
// ({"$classname", "$classes"}).
//
// Values are QVariants: strings, numbers, booleans, QByteArray, QDateTime, QVariantList,
// QVariantMap, vx::Color and registered classes. A null QVariant is written as "$null".
// Encode functions of registered classes call the encode* members for their own keys.
class KeyedArchiver
{
public:
    KeyedArchiver();
    KeyedArchiver(const KeyedArchiver &) = delete;
    KeyedArchiver &operator=(const KeyedArchiver &) = delete;

    // The whole archive with `root` under the key "root". A value that cannot be archived
    // gives empty bytes and *error.
    static QByteArray archivedData(const QVariant &root,
        PropertyList::Format format = PropertyList::Format::Binary, Error *error = nullptr);

    // Registers one of our own classes (see ArchivedClass); a later registration of the same
    // class name or type replaces the earlier one.
    static void registerClass(const ArchivedClass &archivedClass);
    template <typename T>
    static void registerClass(const QString &className, const QStringList &superclasses,
        std::function<void(const T &, KeyedArchiver &)> encode,
        std::function<std::optional<T>(KeyedUnarchiver &)> decode);

    void encodeObject(const QVariant &value, const QString &key);
    void encodeBool(bool value, const QString &key);
    void encodeInt32(qint32 value, const QString &key);
    void encodeInt64(qint64 value, const QString &key);
    void encodeDouble(double value, const QString &key);

    // The archive so far, as a property list and as bytes.
    QVariantMap propertyList() const;
    QByteArray encodedData(PropertyList::Format format = PropertyList::Format::Binary) const;

    // The first value that could not be archived; null when all went well.
    const Error &error() const { return m_error; }

private:
    PropertyList::Uid add(const QVariant &value);
    PropertyList::Uid addObject(const QString &className, const QStringList &superclasses,
        const std::function<void()> &encodeKeys);
    PropertyList::Uid classReference(const QString &className, const QStringList &superclasses);

    QVariantList m_objects;
    QVariantMap m_top;
    QVariantMap *m_current;
    QHash<QString, PropertyList::Uid> m_classes;
    Error m_error;
};

// Reads a keyed archive. A damaged archive (not a property list, missing "$objects" or
// "$top", a reference outside "$objects", a cycle, nesting too deep, more than
// a million objects once shared ones are counted) sets error() and
// decodes to null values; it never crashes. Objects of unknown classes decode to nothing
// and are logged, unless the delegate names a class to decode them as.
class KeyedUnarchiver
{
public:
    // Asked for a class name the unarchiver cannot decode: the archived name and its
    // "$classes" chain. Answers the name of a class to decode the object as, or an empty
    // string for nothing.
    using Delegate = std::function<QString(const QString &className, const QStringList &classes)>;

    explicit KeyedUnarchiver(const QByteArray &data);
    explicit KeyedUnarchiver(const QVariant &propertyList);
    KeyedUnarchiver(const KeyedUnarchiver &) = delete;
    KeyedUnarchiver &operator=(const KeyedUnarchiver &) = delete;

    // The object under "root" of the archive; null with *error on damaged data.
    static QVariant unarchivedObject(const QByteArray &data, Error *error = nullptr);

    // Decodes objects archived under `archivedName` with the class `className`.
    void setClassName(const QString &className, const QString &archivedName);
    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }

    // Keys of the object being decoded (or of "$top" outside any object).
    bool containsValue(const QString &key) const;
    QVariant decodeObject(const QString &key);
    bool decodeBool(const QString &key) const;
    qint32 decodeInt32(const QString &key) const;
    qint64 decodeInt64(const QString &key) const;
    double decodeDouble(const QString &key) const;

    // The archived class name of the object being decoded.
    const QString &currentClassName() const { return m_currentClassName; }

    bool hasError() const { return !m_error.isNull(); }
    const Error &error() const { return m_error; }

private:
    void load(const QVariant &propertyList);
    QVariant decodeReference(const QVariant &reference, int depth);
    QVariant decodeDictionaryObject(quint64 uid, const QVariantMap &object, int depth);
    QVariant decodeBuiltIn(
        const QString &className, const QVariantMap &object, int depth, bool *known);
    QVariantList decodeReferenceList(const QVariant &list, int depth);
    void fail(const QString &message);
    bool countValues(quint64 values);

    QVariantList m_objects;
    QVariantMap m_top;
    const QVariantMap *m_current;
    QString m_currentClassName;
    int m_depth = 0;
    QHash<QString, QString> m_classNames;
    Delegate m_delegate;
    std::set<quint64> m_inProgress;
    QHash<quint64, QVariant> m_decoded;
    // Per decoded object: the values it stands for (itself and all it refers to).
    QHash<quint64, quint64> m_weight;
    quint64 m_expanded = 0;
    Error m_error;
};

template <typename T>
void KeyedArchiver::registerClass(const QString &className, const QStringList &superclasses,
    std::function<void(const T &, KeyedArchiver &)> encode,
    std::function<std::optional<T>(KeyedUnarchiver &)> decode)
{
    registerClass(ArchivedClass { className, superclasses, QMetaType::fromType<T>(),
        [encode](
            const QVariant &value, KeyedArchiver &archiver) { encode(value.value<T>(), archiver); },
        [decode](KeyedUnarchiver &unarchiver) -> QVariant {
            if (std::optional<T> value = decode(unarchiver))
                return QVariant::fromValue(std::move(*value));
            return {};
        } });
}

} // namespace vx
