#pragma once

#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Reads of stored values that tell a missing key from a present one: each answers nothing when
// the key is missing or holds a value of an unusable type, so a reader can keep its default
// for both. Numbers and booleans convert as the dictionary utilities convert them.
namespace VXPlistValue
{

bool isNumber(const QVariant &value); // integer, real or boolean

std::optional<QString> string(const QVariantMap &map, const QString &key);
std::optional<bool> boolean(const QVariantMap &map, const QString &key);
std::optional<qint64> integer(const QVariantMap &map, const QString &key);
std::optional<double> real(const QVariantMap &map, const QString &key);
std::optional<QVariantMap> dictionary(const QVariantMap &map, const QString &key);
std::optional<QVariantList> array(const QVariantMap &map, const QString &key);

// Sets the field from the key when the key holds a usable value and leaves it as it was
// otherwise, so the reader's default stands for a missing key and a wrong type alike.
void read(const QVariantMap &map, const QString &key, QString &field);
void read(const QVariantMap &map, const QString &key, bool &field);
void read(const QVariantMap &map, const QString &key, double &field);
void read(const QVariantMap &map, const QString &key, QVariantMap &field);

} // namespace VXPlistValue
