/*
 * Reads and writes typed values in a QVariantMap. The plain readers pass on whatever value()
 * returns, an invalid variant for an absent key, so the converters decide the result for absent
 * and unsuitable values alike. The overloads with a default test contains() first and then call
 * the plain reader, so the default covers an absent key only: a value that is there but does not
 * convert still gives the plain reader's answer.
 */
#include "common/foundation/dictionaryutilities.h"

#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/typedstream.h"
#include "platform/core/valueconversion.h"

#include <limits>

namespace DictionaryUtilities
{

namespace
{

    using vx::ValueConversion::isNumber;

    double toDouble(const QVariant &v)
    {
        return vx::ValueConversion::doubleValue(v);
    }

    qint64 toInteger(const QVariant &v)
    {
        return vx::ValueConversion::integerValue(v);
    }

    quint64 toUnsigned(const QVariant &v)
    {
        // A value stored as unsigned is returned directly and keeps the range above the signed
        // maximum. Other kinds go through toInteger(), where a negative result wraps: -1 becomes
        // 18446744073709551615.
        if (v.typeId() == QMetaType::ULongLong)
            return v.toULongLong();
        return quint64(toInteger(v));
    }

    bool toBool(const QVariant &v)
    {
        if (v.typeId() == QMetaType::QString) {
            // As the platform reads text: after white space, a sign and leading zeros, true
            // when it goes on with Y, T (either case) or a digit 1 to 9 ("YES", "true", "007").
            const QString t = v.toString().trimmed();
            qsizetype i = 0;
            if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
                ++i;
            // After the zeros only the next character counts: "0.5" stops at the full stop and is
            // false, while a stored double 0.5 is true by the test further down.
            while (i < t.size() && t[i] == u'0')
                ++i;
            if (i == t.size())
                return false;
            const char16_t c = t[i].unicode();
            return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
        }
        // Reals are tested as doubles because toLongLong() would round 0.25 to 0 and make it
        // false.
        if (vx::ValueConversion::isReal(v))
            return v.toDouble() != 0.0;
        return isNumber(v) && v.toLongLong() != 0;
    }

} // namespace

quint64 unsignedIntegerForKey(const QVariantMap &dictionary, const QString &key)
{
    return toUnsigned(dictionary.value(key));
}

qint64 integerForKey(const QVariantMap &dictionary, const QString &key)
{
    return toInteger(dictionary.value(key));
}

float floatForKey(const QVariantMap &dictionary, const QString &key)
{
    return float(toDouble(dictionary.value(key)));
}

double doubleForKey(const QVariantMap &dictionary, const QString &key)
{
    return toDouble(dictionary.value(key));
}

bool boolForKey(const QVariantMap &dictionary, const QString &key)
{
    return toBool(dictionary.value(key));
}

QString stringForKey(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // Booleans come before the number test because QVariant would spell them "true" and "false".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isNumber(value))
        return value.toString();
    return QStringLiteral("");
}

vx::Color colorForKey(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return vx::Color::black();
    return vx::TypedStream::readColor(value.toByteArray()).value_or(vx::Color::black());
}

bool containsKey(const QVariantMap &dictionary, const QString &key)
{
    return dictionary.contains(key);
}

QVariantMap dictionaryWithKeyArray(const QVariantMap &dictionary, const QStringList &keys)
{
    QVariantMap out;
    for (const QString &key : keys) {
        const auto it = dictionary.constFind(key);
        // Presence decides, not content: a key holding an invalid value is still copied, and a key
        // listed twice just stores the same value again.
        if (it != dictionary.constEnd())
            out.insert(key, it.value());
    }
    return out;
}

std::optional<QVariantMap> dictionaryFromData(const QByteArray &data)
{
    // Only null data takes this way out; empty data that is not null goes on to the parser.
    if (data.isNull())
        return QVariantMap();
    vx::Error error;
    const QVariant value = vx::PropertyList::read(data, &error);
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    // A property list whose root is an array or a string can parse without an error, so one is
    // built here to give the log line a description.
    if (!error)
        error = vx::Error(QStringLiteral("NSCocoaErrorDomain"), 3840,
            QStringLiteral("The property list is not a dictionary."));
    vx::log("+ dictionaryFromData Error: %@", error.localizedDescription());
    return std::nullopt;
}

qint64 integerForKey(const QVariantMap &dictionary, const QString &key, qint64 defaultValue)
{
    return dictionary.contains(key) ? integerForKey(dictionary, key) : defaultValue;
}

float floatForKey(const QVariantMap &dictionary, const QString &key, float defaultValue)
{
    return dictionary.contains(key) ? floatForKey(dictionary, key) : defaultValue;
}

double doubleForKey(const QVariantMap &dictionary, const QString &key, double defaultValue)
{
    return dictionary.contains(key) ? doubleForKey(dictionary, key) : defaultValue;
}

bool boolForKey(const QVariantMap &dictionary, const QString &key, bool defaultValue)
{
    return dictionary.contains(key) ? boolForKey(dictionary, key) : defaultValue;
}

// 9223372036854775807 is stored signed and 9223372036854775808 unsigned; unsignedIntegerForKey()
// has a path for each kind.
void setUnsignedInteger(QVariantMap &dictionary, quint64 value, const QString &key)
{
    // Property lists hold unsigned values as unsigned only above the signed range.
    if (value > quint64(std::numeric_limits<qint64>::max()))
        dictionary.insert(key, value);
    else
        dictionary.insert(key, qint64(value));
}

void setInteger(QVariantMap &dictionary, qint64 value, const QString &key)
{
    dictionary.insert(key, value);
}

void setFloat(QVariantMap &dictionary, float value, const QString &key)
{
    // Widening to double is exact, so narrowing it again in floatForKey() returns the same float.
    dictionary.insert(key, double(value));
}

void setDouble(QVariantMap &dictionary, double value, const QString &key)
{
    dictionary.insert(key, value);
}

void setBool(QVariantMap &dictionary, bool value, const QString &key)
{
    dictionary.insert(key, value);
}

void setString(QVariantMap &dictionary, const QString &value, const QString &key)
{
    dictionary.insert(key, value.isNull() ? QStringLiteral("") : value);
}

void setColor(QVariantMap &dictionary, const vx::Color &color, const QString &key)
{
    dictionary.insert(key, vx::TypedStream::writeColor(color));
}

} // namespace DictionaryUtilities
