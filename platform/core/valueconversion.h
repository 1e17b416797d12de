#pragma once

#include <QString>
#include <QVariant>

// How a stored value (a property-list QVariant) reads as a number, the platform's way: one
// place for the rules that dictionaries, user defaults and stored records all share.
namespace vx::ValueConversion
{

bool isInteger(const QVariant &value); // any integer type, not boolean
bool isReal(const QVariant &value); // double or float
bool isNumber(const QVariant &value); // integer, real or boolean

// The number a text begins with: leading white space, an optional sign, then digits (for reals
// a fraction and an exponent); "12abc" is 12, text without a number is 0. Integers saturate.
qint64 leadingInteger(const QString &text);
double leadingDouble(const QString &text);

// A real truncated toward zero, saturating at the ends of the range; NaN is 0.
qint64 truncatedReal(double value);

// Booleans are 0 or 1, unsigned integers above the signed range saturate, reals truncate,
// texts read their leading number; anything else is 0.
qint64 integerValue(const QVariant &value);
double doubleValue(const QVariant &value);

} // namespace vx::ValueConversion
