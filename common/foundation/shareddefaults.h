#pragma once

#include "platform/core/color.h"
#include "platform/core/userdefaults.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

// The settings of a named application domain, whichever process or library asks: the usage
// statistics write the main application's counts through it from every code path. Nothing is
// kept in this object: every read and write goes to the domain's store, so another accessor of
// the same domain sees a write at once, and the application that owns the domain sees it after
// synchronize().
class SharedUserDefaults
{
public:
    explicit SharedUserDefaults(const QString &domain);
    ~SharedUserDefaults();
    SharedUserDefaults(SharedUserDefaults &&) noexcept;
    SharedUserDefaults &operator=(SharedUserDefaults &&) noexcept;

    static SharedUserDefaults defaultsForDomain(const QString &domain)
    {
        return SharedUserDefaults(domain);
    }

    QString domain() const;
    void setDomain(const QString &domain);

    // The stored value, or a null QVariant.
    QVariant objectForKey(const QString &key) const;
    // A null value removes the key. A null key stores nothing and is logged.
    void setObject(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);

    // The value when it has that type; nothing when it is absent or of another type (a
    // number is no string here).
    std::optional<QString> stringForKey(const QString &key) const;
    std::optional<QVariantList> arrayForKey(const QString &key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString &key) const;
    std::optional<QByteArray> dataForKey(const QString &key) const;
    // Only when the value is an array of strings and nothing else.
    std::optional<QStringList> stringArrayForKey(const QString &key) const;

    // The platform's readings: numbers and numeric strings; 0 and false otherwise.
    qint64 integerForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    // The value when it is a number; 0 otherwise.
    float floatForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;

    void setInteger(qint64 value, const QString &key);
    void setFloat(float value, const QString &key);
    void setDouble(double value, const QString &key);
    void setBool(bool value, const QString &key);

    // Writes the domain's pending changes to disk; true on success.
    bool synchronize();
    // Nothing to do: the store announces its own changes.
    void prefsChanged() { }

private:
    std::unique_ptr<vx::UserDefaults> m_defaults;
};

// A text-field formatter that trims blanks (U+0020 only) from what the user typed.
class TrimmedTextFormatter
{
public:
    static TrimmedTextFormatter formatter() { return {}; }

    // The object itself when it is a string, else a null string.
    QString stringForObjectValue(const QVariant &object) const;
    // Sets *value to the string without leading and trailing blanks; false only when no
    // value out-parameter is passed. The error description is never set.
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) const;
};

namespace RQColorPreference
{

// The colour stored under the key as a sequential colour archive; blue when nothing is
// stored, and blue (with a log line) when what is stored is no colour.
vx::Color colorForKey(const vx::UserDefaults &defaults, const QString &key);

} // namespace RQColorPreference
