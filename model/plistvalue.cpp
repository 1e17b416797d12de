/*
 * Reads typed values out of property-list maps, answering nothing for a missing key or an
 * unsuitable type. Strings, dictionaries and arrays must have exactly the expected type, while
 * scalars accept numbers, booleans and text and leave the conversion to DictionaryUtilities. The
 * read() overloads hand these answers to assignIfPresent(), which touches the field only when
 * there is a value.
 */
#include "model/plistvalue.h"

#include "common/foundation/dictionaryutilities.h"
#include "platform/core/valueconversion.h"

namespace VXPlistValue
{

namespace
{

    bool isString(const QVariant &value)
    {
        return value.typeId() == QMetaType::QString;
    }

    // Present and of a type that reads as a number or a boolean.
    bool holdsScalar(const QVariantMap &map, const QString &key)
    {
        // Only the type is checked: text passes whatever it says, and converting it is left to the
        // caller.
        const auto it = map.constFind(key);
        return it != map.cend() && (isNumber(*it) || isString(*it));
    }

    template <typename T> void assignIfPresent(T &field, std::optional<T> value)
    {
        if (value)
            field = std::move(*value);
    }

} // namespace

bool isNumber(const QVariant &value)
{
    return vx::ValueConversion::isNumber(value);
}

std::optional<QString> string(const QVariantMap &map, const QString &key)
{
    // Nothing is converted here: a stored number 5 gives nothing, although integer() does accept
    // the text "5".
    const auto it = map.constFind(key);
    if (it == map.cend() || !isString(*it))
        return std::nullopt;
    return it->toString();
}

std::optional<bool> boolean(const QVariantMap &map, const QString &key)
{
    // Tested before converting, so that a missing key gives nothing while a stored false still
    // comes back as a value.
    if (!holdsScalar(map, key))
        return std::nullopt;
    return DictionaryUtilities::boolForKey(map, key);
}

std::optional<qint64> integer(const QVariantMap &map, const QString &key)
{
    if (!holdsScalar(map, key))
        return std::nullopt;
    return DictionaryUtilities::integerForKey(map, key);
}

std::optional<double> real(const QVariantMap &map, const QString &key)
{
    if (!holdsScalar(map, key))
        return std::nullopt;
    return DictionaryUtilities::doubleForKey(map, key);
}

std::optional<QVariantMap> dictionary(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.cend() || it->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return it->toMap();
}

std::optional<QVariantList> array(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    // A QStringList has its own type id, so it counts as unusable here.
    if (it == map.cend() || it->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return it->toList();
}

void read(const QVariantMap &map, const QString &key, QString &field)
{
    assignIfPresent(field, string(map, key));
}

void read(const QVariantMap &map, const QString &key, bool &field)
{
    assignIfPresent(field, boolean(map, key));
}

void read(const QVariantMap &map, const QString &key, double &field)
{
    assignIfPresent(field, real(map, key));
}

void read(const QVariantMap &map, const QString &key, QVariantMap &field)
{
    assignIfPresent(field, dictionary(map, key));
}

} // namespace VXPlistValue
