#pragma once

#include "platform/core/color.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Typed reading and writing of dictionary values: settings, step and plug-in parameters,
// stored records. A reader answers the zero value of its type (or the caller's default) when
// the key is absent. Numbers convert between their kinds, and a string reads as the number it
// begins with ("12abc" is 12; "YES", "true" and non-zero numbers are true).
namespace DictionaryUtilities
{

quint64 unsignedIntegerForKey(const QVariantMap &dictionary, const QString &key);
qint64 integerForKey(const QVariantMap &dictionary, const QString &key);
float floatForKey(const QVariantMap &dictionary, const QString &key);
double doubleForKey(const QVariantMap &dictionary, const QString &key);
bool boolForKey(const QVariantMap &dictionary, const QString &key);
// The string, a number as text, or "" when the key is absent.
QString stringForKey(const QVariantMap &dictionary, const QString &key);
// The colour archived in the value's data (the old sequential archive); black when the key is
// absent or the data holds no colour.
vx::Color colorForKey(const QVariantMap &dictionary, const QString &key);
bool containsKey(const QVariantMap &dictionary, const QString &key);
// The values of those keys that have one.
QVariantMap dictionaryWithKeyArray(const QVariantMap &dictionary, const QStringList &keys);
// The property list (XML or binary) in the data; the empty dictionary for null data. Data that
// does not read as a dictionary logs "+ dictionaryFromData Error: <description>" and gives
// nothing.
std::optional<QVariantMap> dictionaryFromData(const QByteArray &data);

// Readers with the caller's default for an absent key.
qint64 integerForKey(const QVariantMap &dictionary, const QString &key, qint64 defaultValue);
float floatForKey(const QVariantMap &dictionary, const QString &key, float defaultValue);
double doubleForKey(const QVariantMap &dictionary, const QString &key, double defaultValue);
bool boolForKey(const QVariantMap &dictionary, const QString &key, bool defaultValue);

// Writers: numbers as property-list numbers, a null string as "", a colour as its archive.
void setUnsignedInteger(QVariantMap &dictionary, quint64 value, const QString &key);
void setInteger(QVariantMap &dictionary, qint64 value, const QString &key);
void setFloat(QVariantMap &dictionary, float value, const QString &key);
void setDouble(QVariantMap &dictionary, double value, const QString &key);
void setBool(QVariantMap &dictionary, bool value, const QString &key);
void setString(QVariantMap &dictionary, const QString &value, const QString &key);
void setColor(QVariantMap &dictionary, const vx::Color &color, const QString &key);

} // namespace DictionaryUtilities
