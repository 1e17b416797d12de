#pragma once

#include "platform/core/error.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace vx
{

// The key/value pairs of a ".strings" file: UTF-8 or UTF-16 (with a byte-order mark),
// entries `"key" = "value";` or the short form `"key";` (the value is the key), `/* */` and
// `//` comments, and the escapes \" \\ \n \t \r \U<hex> (and octal \ddd).
class StringsTable
{
public:
    StringsTable() = default;

    // A null result with *error (domain "NSCocoaErrorDomain", code 3840, a debug description
    // naming the problem and its line) when the text is malformed.
    static std::optional<StringsTable> parse(const QByteArray &bytes, Error *error = nullptr);
    static std::optional<StringsTable> load(const QString &path, Error *error = nullptr);

    bool contains(const QString &key) const { return m_entries.contains(key); }
    QString value(const QString &key, const QString &fallback = {}) const
    {
        return m_entries.value(key, fallback);
    }
    const QHash<QString, QString> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }

private:
    QHash<QString, QString> m_entries;
};

// The text for `key` in the running bundle's string table `table` (resources
// "en.lproj/<table>.strings"); the key itself when the table or the key is missing.
// Tables are read once and kept; a table that cannot be read is logged once.
QString localized(const QString &key, const QString &table = QStringLiteral("Localizable"));

} // namespace vx
