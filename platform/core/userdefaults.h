#pragma once

#include "platform/core/error.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace vx
{

class DefaultsDomain;

// Settings of one domain (an application identifier or any other name).
//
// Reads look in the domain's persistent values, then in this object's registration domain,
// which lives in memory only and is never written. The persistent values of a domain are one
// XML property list, "$XDG_CONFIG_HOME/Vermilox/<domain>.plist", shared by every UserDefaults
// of that domain in the process: a set through one is seen at once through the others.
// synchronize() merges with what other processes wrote; changes still pending when the
// application object is destroyed are synchronized then.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    explicit UserDefaults(const QString &domain, QObject *parent = nullptr);
    ~UserDefaults() override;

    // The running bundle's domain (vx::Bundle::main().identifier()).
    static UserDefaults &standard();

    QString domain() const;
    // Where the persistent values are stored.
    QString filePath() const;

    // Values answered for keys the persistent domain does not hold. Registering again adds
    // to (and replaces keys of) what was registered before.
    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    QVariant objectForKey(const QString &key) const;
    // A null value removes the key. A value that is not a property-list type is refused
    // with a log line.
    void setObject(const QVariant &value, const QString &key);
    void removeObject(const QString &key);

    // Typed reads with the platform's conversions; a missing or unconvertible value reads as
    // 0, NO, an empty string or an empty container.
    QString stringForKey(const QString &key) const; // strings, and numbers as text
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    QStringList stringArrayForKey(const QString &key) const; // only when every item is a string
    qint64 integerForKey(const QString &key) const; // numbers (reals truncated), numeric strings
    double doubleForKey(const QString &key) const;
    float floatForKey(const QString &key) const;
    bool boolForKey(const QString &key) const; // numbers, "YES"/"true", numeric strings

    void setInteger(qint64 value, const QString &key);
    void setDouble(double value, const QString &key);
    void setFloat(float value, const QString &key);
    void setBool(bool value, const QString &key);

    // The registered values overlaid with the persistent ones.
    QVariantMap dictionaryRepresentation() const;
    // The persistent values only.
    QVariantMap persistentDomain() const;

    // Under a lock beside the file: re-reads it, applies this process's pending sets and
    // removals on top and writes the result atomically. Keys another process changed
    // announce valueChanged. False (and the file untouched) when the file is unreadable or
    // cannot be written; the values stay in memory.
    bool synchronize(Error *error = nullptr);

signals:
    // The value that objectForKey() answers for the key may have changed.
    void valueChanged(const QString &key);

private:
    friend class DefaultsDomain;
    void persistentValueChanged(const QString &key);

    std::shared_ptr<DefaultsDomain> m_domain;
    QVariantMap m_registered;
};

} // namespace vx
