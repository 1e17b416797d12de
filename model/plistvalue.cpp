#include "model/plistvalue.h"

namespace VXPlistValue
{

namespace
{

    bool isStringType(const QVariant &value)
    {
        return value.typeId() == QMetaType::QString;
    }

} // namespace

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool toBool(const QVariant &value)
{
    if (isNumber(value))
        return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float
            ? value.toDouble() != 0.0
            : value.toLongLong() != 0 || value.toULongLong() != 0;
    if (isStringType(value)) {
        const QString text = value.toString().trimmed();
        qsizetype i = 0;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        while (i < text.size() && text[i] == u'0')
            ++i;
        if (i >= text.size())
            return false;
        const QChar c = text[i];
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    return false;
}

qint64 toInteger(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return qint64(value.toDouble());
    if (isNumber(value))
        return value.toLongLong();
    if (isStringType(value)) {
        const QString text = value.toString().trimmed();
        qsizetype end = 0;
        if (end < text.size() && (text[end] == u'+' || text[end] == u'-'))
            ++end;
        while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
            ++end;
        bool ok = false;
        const qint64 n = text.left(end).toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

std::optional<QString> string(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.cend() || !isStringType(*it))
        return std::nullopt;
    return it->toString();
}

std::optional<bool> boolean(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.cend() || !(isNumber(*it) || isStringType(*it)))
        return std::nullopt;
    return toBool(*it);
}

std::optional<qint64> integer(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.cend() || !(isNumber(*it) || isStringType(*it)))
        return std::nullopt;
    return toInteger(*it);
}

std::optional<double> real(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.cend())
        return std::nullopt;
    if (isNumber(*it))
        return it->toDouble();
    if (isStringType(*it))
        return it->toString().trimmed().toDouble();
    return std::nullopt;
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
    if (it == map.cend() || it->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return it->toList();
}

} // namespace VXPlistValue
