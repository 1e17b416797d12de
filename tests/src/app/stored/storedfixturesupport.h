#pragma once
// The stored-data fixture set: where it lives, the settings domains it holds, and a private
// data and configuration home for the programs' readers and writers.
//
// The set mirrors the two XDG folders: "data/Vermilox" (the user data package, the hot-key
// settings file) and "config/Vermilox" (the settings of the application and of the menu-bar
// application), beside the exported cleaner file and the keyed archives.

#include "clients/agent/vxagent.h"
#include "extras/vermiloxmenu/hotkeycenter.h"
#include "extras/vermiloxmenu/vxmenuappdelegate.h"
#include "model/customcleanerstore.h"
#include "model/modelservices.h"
#include "platform/core/userdefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace storedfixture
{

inline const QString AppDomain = QStringLiteral("com.quillfen.vermilox7");
inline const QString MenuDomain = QStringLiteral("com.quillfen.VermiloxMenu");
inline const QString TidyUuid = QStringLiteral("6F1C2A4E-0B7D-4E55-9A11-3C2D7E8F9A01");
inline const QString WrapperUuid = QStringLiteral("6F1C2A4E-0B7D-4E55-9A11-3C2D7E8F9A02");
inline const QString TidyMainUuid = QStringLiteral("6F1C2A4E-0B7D-4E55-9A11-3C2D7E8F9A04");
inline const QString ShoutUuid = QStringLiteral("6F1C2A4E-0B7D-4E55-9A11-3C2D7E8F9A03");
inline const QString CleanerFileName = QStringLiteral("Tidy Quotes.vxcleaner");
inline const QString CleanerArchiveName = QStringLiteral("keyed/cleaner.archive");
inline const QString GroupsArchiveName = QStringLiteral("keyed/groups.archive");

inline QString fixtureFolder()
{
    return qEnvironmentVariable("VERMILOX_TEST_FIXTURES") + QStringLiteral("/stored");
}

// Copies every file under `from` to the same relative path under `to`; false on the first
// failure.
inline bool copyTree(const QString &from, const QString &to, const QStringList &skippedNames = {})
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (skippedNames.contains(it.fileName()))
            continue;
        const QString target = to + u'/' + QDir(from).relativeFilePath(path);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return false;
        QFile::remove(target);
        // A checkout may hold the fixtures read-only; the copies are the test's to change.
        if (!QFile::copy(path, target)
            || !QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return false;
    }
    return true;
}

// XDG_DATA_HOME and XDG_CONFIG_HOME point into a fresh folder while the object lives.
class ScopedHomes
{
public:
    ScopedHomes()
        : m_savedData(qgetenv("XDG_DATA_HOME"))
        , m_savedConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    }
    ~ScopedHomes()
    {
        qputenv("XDG_DATA_HOME", m_savedData);
        qputenv("XDG_CONFIG_HOME", m_savedConfig);
    }
    ScopedHomes(const ScopedHomes &) = delete;
    ScopedHomes &operator=(const ScopedHomes &) = delete;

    QString root() const { return m_root.path(); }
    QString dataHome() const { return m_root.path() + QStringLiteral("/data"); }
    QString configHome() const { return m_root.path() + QStringLiteral("/config"); }
    QString supportFolder() const { return dataHome() + QStringLiteral("/Vermilox"); }
    QString packagePath() const
    {
        return supportFolder() + QStringLiteral("/vermilox7.vermiloxdata");
    }

private:
    QTemporaryDir m_root;
    QByteArray m_savedData;
    QByteArray m_savedConfig;
};

// While it lives, the display name of a token is that of the custom cleaner it names, else the
// token itself, as the application's cleaner library answers for the cleaners the fixtures use.
class ScopedNameLookup
{
public:
    explicit ScopedNameLookup(const CustomCleanerStore &cleaners)
    {
        VXModelServices::setNameForToken([&cleaners](const QString &token) {
            const QString name = cleaners.nameForID(token);
            return name.isEmpty() ? token : name;
        });
    }
    ~ScopedNameLookup() { VXModelServices::setNameForToken(nullptr); }
    ScopedNameLookup(const ScopedNameLookup &) = delete;
    ScopedNameLookup &operator=(const ScopedNameLookup &) = delete;
};

// The menu-bar application's delegate over a settings domain, with a hot-key centre whose
// desktop takes every combination; nothing else of the desktop is reached.
struct MenuApplication {
    struct AcceptingKeys : HotKeyBackend {
        bool registerHotKey(quint32, const HotKeyCombo &) override { return true; }
        void unregisterHotKey(quint32) override { }
    };

    explicit MenuApplication(vx::UserDefaults &defaults)
    {
        VXMenuAppDelegate::Desktop desktop;
        desktop.frontWindow = [] { return vx::X11Window(); };
        desktop.focusedElement = [](const vx::X11Window &) { return nullptr; };
        desktop.canReachApplications = [] { return false; };
        desktop.cleanClipboard = [](const QString &) { return false; };
        desktop.keyboardModifiers = [] { return Qt::KeyboardModifiers(); };
        desktop.beep = [] {};
        desktop.notify = [](const QString &) {};
        desktop.hasTray = [] { return false; };
        desktop.vermiloxFound = true;
        desktop.hotKeyCenter = &center;
        delegate = std::make_unique<VXMenuAppDelegate>(defaults, agent, std::move(desktop));
    }
    // The delegate lets go of its hot keys before the centre goes.
    ~MenuApplication() { delegate.reset(); }
    MenuApplication(const MenuApplication &) = delete;
    MenuApplication &operator=(const MenuApplication &) = delete;

    VXAgent agent;
    HotKeyCenter center { std::make_unique<AcceptingKeys>() };
    std::unique_ptr<VXMenuAppDelegate> delegate;
};

} // namespace storedfixture
