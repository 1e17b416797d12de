/*
 * Prints Qt values through PrintTo overloads, which GoogleTest finds by argument-dependent lookup,
 * so they stand in the global namespace with the Qt types.
 */
#pragma once
// Readable GoogleTest failure output for Qt value types; force-included into every test.
#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
// Hex keeps unprintable bytes visible: the bytes of "a\n" print as QByteArray(610a).
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << "QByteArray(" << b.toHex().toStdString() << ')';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[';
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", " : "") << '"' << l[i].toStdString() << '"';
    *os << ']';
}
inline void PrintTo(const QVariant &v, std::ostream *os)
{
    QString text;
    QDebug(&text) << v;
    *os << text.toStdString();
}
