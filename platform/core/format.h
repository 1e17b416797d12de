#pragma once

#include "platform/core/error.h"

#include <QString>
#include <QVariant>

#include <concepts>
#include <initializer_list>
#include <optional>

namespace vx
{

// One argument of a printf-style format. "%@" prints an object's description; a missing
// object (nullptr, a null QVariant, an empty optional) prints "(null)".
class FormatArg
{
public:
    FormatArg(std::nullptr_t) { }
    FormatArg(const QString &s)
        : m_value(s)
    {
    }
    FormatArg(QStringView s)
        : m_value(s.toString())
    {
    }
    FormatArg(QLatin1String s)
        : m_value(QString(s))
    {
    }
    FormatArg(const char *s)
        : m_value(s ? QVariant(QString::fromUtf8(s)) : QVariant())
    {
    }
    FormatArg(const QByteArray &b)
        : m_value(b)
    {
    }
    FormatArg(const QVariant &v)
        : m_value(v)
    {
    }
    FormatArg(const Error &e);
    FormatArg(bool b)
        : m_value(qint64(b))
    {
    }
    FormatArg(QChar c)
        : m_value(qint64(c.unicode()))
    {
    }
    template <std::signed_integral T>
    FormatArg(T v)
        : m_value(qint64(v))
    {
    }
    template <std::unsigned_integral T>
    FormatArg(T v)
        : m_value(quint64(v))
    {
    }
    template <std::floating_point T>
    FormatArg(T v)
        : m_value(double(v))
    {
    }
    template <typename T>
    FormatArg(const std::optional<T> &v)
        : FormatArg(v ? FormatArg(*v) : FormatArg(nullptr))
    {
    }

    const QVariant &value() const { return m_value; }

private:
    QVariant m_value;
};

// printf-style formatting with "%@" for objects. Supports flags, width, precision and the
// length modifiers (which are accepted and ignored: the argument carries its own type).
QString formatString(const char *format, std::initializer_list<FormatArg> args);

template <typename... Args> QString format(const char *fmt, const Args &...args)
{
    return formatString(fmt, { FormatArg(args)... });
}

// The description "%@" prints for a value: strings as they are, numbers in their shortest
// form, arrays and dictionaries in the platform's old-style property-list notation.
QString describe(const QVariant &value);

} // namespace vx
