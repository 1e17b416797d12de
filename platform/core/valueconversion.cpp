/*
 * Reads numbers out of variants and texts without reporting failure: what cannot be read gives 0.
 * The type tests sort a variant by its stored type, and the two value functions use them to choose
 * a path, handing texts to the leading-number readers and, for integers, reals to the truncation.
 * Nothing is shared between calls.
 */
#include "platform/core/valueconversion.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace vx::ValueConversion
{

bool isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isReal(const QVariant &value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

bool isNumber(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool || isInteger(value) || isReal(value);
}

qint64 leadingInteger(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    qint64 value = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        const int digit = t[i].unicode() - u'0';
        // Tested before multiplying, since signed overflow is undefined. After 922337203685477580
        // a digit 7 still fits and gives exactly the maximum, while 8 saturates.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min()
                            : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

double leadingDouble(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype end = 0;
    // Moves end past a run of digits and tells whether there was one.
    auto digits = [&] {
        const qsizetype start = end;
        while (end < t.size() && t[end] >= u'0' && t[end] <= u'9')
            ++end;
        return end > start;
    };
    if (end < t.size() && (t[end] == u'-' || t[end] == u'+'))
        ++end;
    bool mantissa = digits();
    if (end < t.size() && t[end] == u'.') {
        ++end;
        // digits() stands first so that the fraction is consumed even when whole digits were
        // found; the other way round, "1.5" would end at the point.
        mantissa = digits() || mantissa;
    }
    if (!mantissa)
        return 0;
    // An exponent without digits is given back: "3e+" reads as 3.
    const qsizetype beforeExponent = end;
    if (end < t.size() && (t[end] == u'e' || t[end] == u'E')) {
        ++end;
        if (end < t.size() && (t[end] == u'-' || t[end] == u'+'))
            ++end;
        if (!digits())
            end = beforeExponent;
    }
    // The C locale keeps the point as decimal separator whatever the user's settings. A number too
    // large for a double, such as 1e999, gives 0.
    const double value = QLocale::c().toDouble(QStringView(t).left(end));
    return std::isfinite(value) ? value : 0.0;
}

qint64 truncatedReal(double value)
{
    if (std::isnan(value))
        return 0;
    // The bound is 2^63, as the largest qint64 has no exact double. Casting a value outside the
    // range is undefined, so both ends are caught before the cast.
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

qint64 integerValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    // Must precede the isInteger branch, which accepts these types too and could turn 2^64-1 into
    // -1.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        const quint64 u = value.toULongLong();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                               : qint64(u);
    }
    if (isInteger(value))
        return value.toLongLong();
    if (isReal(value))
        return truncatedReal(value.toDouble());
    if (value.typeId() == QMetaType::QString)
        return leadingInteger(value.toString());
    return 0;
}

double doubleValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isInteger(value) || isReal(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::QString)
        return leadingDouble(value.toString());
    return 0.0;
}

} // namespace vx::ValueConversion
