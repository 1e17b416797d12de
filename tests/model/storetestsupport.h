#pragma once
// A private user data folder and settings domain per test, a registry over a small table of
// tokens, a group manager over them, and a counter of local notifications.

#include "model/customcleanerstore.h"
#include "model/groupmanager.h"
#include "model/tokenregistry.h"
#include "model/vxdatabase.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "tests/support/scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace storetest
{

using vxtest::ScopedDataHome;

// A settings domain no other test uses.
inline std::unique_ptr<vx::UserDefaults> freshDefaults()
{
    return std::make_unique<vx::UserDefaults>(
        QStringLiteral("com.quillfen.test.store.") + QUuid::createUuid().toString(QUuid::Id128));
}

// Counts the local notifications of one name (from any poster) while it lives.
class NotificationCounter
{
public:
    explicit NotificationCounter(const QString &name)
    {
        m_token = vx::NotificationCenter::local().addObserver(
            name, nullptr, [this](const vx::Notification &n) {
                ++m_count;
                m_last = n;
            });
    }
    ~NotificationCounter() { vx::NotificationCenter::local().removeObserver(m_token); }
    NotificationCounter(const NotificationCounter &) = delete;
    NotificationCounter &operator=(const NotificationCounter &) = delete;

    int count() const { return m_count; }
    const vx::Notification &last() const { return m_last; }

private:
    vx::NotificationCenter::Token m_token = 0;
    int m_count = 0;
    vx::Notification m_last;
};

// The registry as the engine keeps it, over a table of built-in tokens: names from the table,
// descriptions "<name> (described)", and after the built-ins the custom cleaners' label and
// uuids as of the last resetActions().
class TableRegistry : public VXTokenRegistry
{
public:
    struct Entry {
        QString token;
        QString name;
    };

    TableRegistry(const CustomCleanerStore &store, QList<Entry> builtins)
        : m_store(store)
        , m_builtins(std::move(builtins))
    {
        resetActions();
    }

    QStringList actionNameList() const override
    {
        QStringList tokens;
        for (const Entry &entry : m_builtins)
            tokens.append(entry.token);
        tokens.append(QStringLiteral("#LABEL:Your Custom Cleaners"));
        tokens.append(m_custom);
        return tokens;
    }
    QVariantMap tokenDictionary() const override
    {
        QVariantMap info;
        for (const Entry &entry : m_builtins)
            info.insert(
                entry.token, describe(entry.name, entry.name + QStringLiteral(" (described)")));
        info.insert(QStringLiteral("#LABEL:Your Custom Cleaners"),
            describe(QStringLiteral("#LABEL:Your Custom Cleaners"),
                QStringLiteral("#LABEL:Your Custom Cleaners_DESCRIPTION")));
        for (const QString &uuid : m_custom)
            info.insert(uuid, describe(m_store.nameForID(uuid), m_store.descriptionForID(uuid)));
        return info;
    }
    QVariantMap reverseTokenDictionary() const override
    {
        QVariantMap reverse;
        const QVariantMap info = tokenDictionary();
        for (const QString &token : actionNameList())
            reverse.insert(
                info.value(token).toMap().value(QStringLiteral("name")).toString().toLower(),
                token);
        return reverse;
    }
    void resetActions() override
    {
        m_custom = m_store.customCleanerIDList();
        ++m_resets;
    }

    int resets() const { return m_resets; }

private:
    static QVariantMap describe(const QString &name, const QString &description)
    {
        return { { QStringLiteral("name"), name }, { QStringLiteral("description"), description } };
    }

    const CustomCleanerStore &m_store;
    QList<Entry> m_builtins;
    QStringList m_custom;
    int m_resets = 0;
};

// A real group manager over a private data package and settings domain, its registry holding
// the given built-in tokens and the store's custom cleaners.
struct GroupStore {
    explicit GroupStore(const QList<TableRegistry::Entry> &builtins = {})
    {
        database.startup();
        cleaners.startup();
        registry = std::make_shared<TableRegistry>(cleaners, builtins);
        manager = std::make_unique<GroupManager>(database, cleaners, registry);
    }

    ScopedDataHome home;
    std::unique_ptr<vx::UserDefaults> defaults = freshDefaults();
    VXDatabase database { *defaults };
    CustomCleanerStore cleaners { database };
    std::shared_ptr<TableRegistry> registry;
    std::unique_ptr<GroupManager> manager;
};

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

inline QByteArray memberBytes(qint64 version, const QVariant &data)
{
    return vx::PropertyList::write(
        QVariantMap { { QStringLiteral("version"), version }, { QStringLiteral("data"), data } });
}

} // namespace storetest
