/*
 * Builds text from a printf-style format whose arguments carry their own types. formatString()
 * walks the format once, copies the plain runs and takes the next argument for each conversion:
 * object and string conversions go through describe(), numeric ones through snprintf with a
 * rebuilt specification. describe() calls itself through describeNested() for lists and maps, and
 * each level indents the finished text of the level inside it.
 */
#include "platform/core/format.h"

#include <QDateTime>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace vx
{

// A null error becomes an empty variant and so prints as (null). The three texts are filled in by
// one arg() call, so a %1 inside a description is not replaced in turn.
FormatArg::FormatArg(const Error &e)
    : m_value(e.isNull()
            ? QVariant()
            : QVariant(QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
                           .arg(e.domain, QString::number(e.code), e.localizedDescription())))
{
}

namespace
{

    QString indentLines(const QString &text)
    {
        QString out = text;
        out.replace(QLatin1Char('\n'), QLatin1String("\n    "));
        return out;
    }

    // Gives a string inside a list or map quotes unless it is made only of letters, digits,
    // underscores and dots. An empty string is quoted too, as it would otherwise leave no trace.
    QString quotedIfNeeded(const QString &s)
    {
        bool plain = !s.isEmpty();
        for (QChar c : s) {
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.'))) {
                plain = false;
                break;
            }
        }
        if (plain)
            return s;
        // Backslashes go first, or the ones added for quotes would be doubled. With newlines
        // escaped, indentLines() cannot put spaces inside a quoted string.
        QString escaped = s;
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""));
        escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        return QLatin1Char('"') + escaped + QLatin1Char('"');
    }

    QString describeNested(const QVariant &value)
    {
        if (value.typeId() == QMetaType::QString)
            return quotedIfNeeded(value.toString());
        return describe(value);
    }

    // spec holds the percent sign, flags, width and precision but no length, so the length that
    // fits the cast is added here: %02lX arrives as %02 and becomes %02llX, which prints 10 as 0A.
    QString printfNumber(const QByteArray &spec, char conv, const QVariant &v)
    {
        char buf[512];
        QByteArray f = spec;
        switch (conv) {
        case 'd':
        case 'i':
            f += "lld";
            std::snprintf(buf, sizeof buf, f.constData(), static_cast<long long>(v.toLongLong()));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            f += "ll";
            f += conv;
            std::snprintf(
                buf, sizeof buf, f.constData(), static_cast<unsigned long long>(v.toULongLong()));
            break;
        case 'c':
            return QString(QChar(char16_t(v.toUInt())));
        default: // f e g E G a
            f += conv;
            std::snprintf(buf, sizeof buf, f.constData(), v.toDouble());
            break;
        }
        return QString::fromUtf8(buf);
    }

} // namespace

QString describe(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(null)");
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QByteArray: {
        const QByteArray hex = value.toByteArray().toHex();
        QString out = QStringLiteral("<");
        // Eight hex digits, or four bytes, make a group: the bytes 01 02 03 04 05 print as
        // <01020304 05>.
        for (int i = 0; i < hex.size(); i += 8) {
            if (i)
                out += QLatin1Char(' ');
            out += QString::fromLatin1(hex.mid(i, 8));
        }
        return out + QLatin1Char('>');
    }
    case QMetaType::QDateTime:
        // The +0000 is fixed text, so the time has to be in UTC first.
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        if (list.isEmpty())
            return QStringLiteral("(\n)");
        QString out = QStringLiteral("(");
        for (int i = 0; i < list.size(); ++i)
            out += QStringLiteral("\n    ") + indentLines(describeNested(list[i]))
                + (i + 1 < list.size() ? QStringLiteral(",") : QString());
        return out + QStringLiteral("\n)");
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QString out = QStringLiteral("{");
        for (auto it = map.begin(); it != map.end(); ++it)
            out += QStringLiteral("\n    ") + quotedIfNeeded(it.key()) + QStringLiteral(" = ")
                + indentLines(describeNested(it.value())) + QLatin1Char(';');
        return out + QStringLiteral("\n}");
    }
    default:
        if (value.canConvert<QString>())
            return value.toString();
        return QString::fromLatin1(value.typeName());
    }
}

QString formatString(const char *format, std::initializer_list<FormatArg> args)
{
    QString out;
    if (!format)
        return out;
    auto next = args.begin();
    const QByteArray fmt(format);
    int i = 0;
    const int n = fmt.size();
    int textStart = 0;
    while (i < n) {
        if (fmt[i] != '%') {
            ++i;
            continue;
        }
        // Plain text is decoded a run at a time, which keeps multi-byte UTF-8 characters whole.
        out += QString::fromUtf8(fmt.constData() + textStart, i - textStart);
        int j = i + 1;
        QByteArray spec("%");
        // fmt comes from a C string and holds no NUL, which strchr would otherwise match at the
        // end of its set.
        while (j < n && std::strchr("-+ #0", fmt[j]))
            spec += fmt[j++];
        while (j < n && (std::isdigit(static_cast<unsigned char>(fmt[j])) || fmt[j] == '.'))
            spec += fmt[j++];
        while (j < n && std::strchr("hlqLjztI", fmt[j]))
            ++j; // the argument carries its own width
        if (j >= n) {
            // The format ends inside a conversion, so the rest is printed as it stands: 100% gives
            // 100%. Moving textStart to the end keeps the tail from being copied again.
            out += QString::fromUtf8(fmt.constData() + i, n - i);
            textStart = n;
            break;
        }
        const char conv = fmt[j];
        if (conv == '%') {
            out += QLatin1Char('%');
        } else {
            // A conversion without an argument gets an empty variant, which prints as (null) for
            // %@ and as 0 for %d; spare arguments are ignored.
            const QVariant arg = next != args.end() ? (next++)->value() : QVariant();
            if (conv == '@' || conv == 's' || conv == 'S') {
                QString s = describe(arg);
                // width for strings, as printf would pad
                QByteArray digits = spec.mid(1);
                // Drops the flags so that -10.3 leaves 10.3, whose part before the dot is the
                // width.
                while (!digits.isEmpty() && std::strchr("-+ #0", digits[0]))
                    digits.remove(0, 1);
                const int width = digits.split('.').value(0).toInt();
                if (width > s.size())
                    s = spec.contains('-') ? s.leftJustified(width) : s.rightJustified(width);
                out += s;
            } else if (conv == 'p') {
                out += QStringLiteral("0x%1").arg(arg.toULongLong(), 0, 16);
            } else if (std::strchr("diuxXocfeEgGaA", conv)) {
                out += printfNumber(spec, conv, arg);
            } else {
                out += QString::fromUtf8(fmt.constData() + i, j - i + 1);
            }
        }
        i = j + 1;
        textStart = i;
    }
    if (textStart < n)
        out += QString::fromUtf8(fmt.constData() + textStart, n - textStart);
    return out;
}

} // namespace vx
