#pragma once

#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Reads of property-list values with the platform's number and boolean conversions. The
// optional readers answer nothing when the key is missing or holds a value of an unusable
// type, so a reader can keep its default for both.
namespace VXPlistValue
{

bool isNumber(const QVariant &value); // integer, real or boolean

// Booleans: a number is true when non-zero; a string when it starts (after blanks) with
// Y, y, T, t or a digit 1-9.
bool toBool(const QVariant &value);
// Integers: numbers (reals truncated), or the leading decimal integer of a string; else 0.
qint64 toInteger(const QVariant &value);

std::optional<QString> string(const QVariantMap &map, const QString &key);
std::optional<bool> boolean(const QVariantMap &map, const QString &key);
std::optional<qint64> integer(const QVariantMap &map, const QString &key);
std::optional<double> real(const QVariantMap &map, const QString &key);
std::optional<QVariantMap> dictionary(const QVariantMap &map, const QString &key);
std::optional<QVariantList> array(const QVariantMap &map, const QString &key);

} // namespace VXPlistValue
