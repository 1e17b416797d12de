/*
 * Keeps one dictionary of hot-key settings in memory and mirrors it to a property-list file that
 * several processes use. Lookups read the file on demand, while each change goes into the
 * dictionary first and then writes all of it out. A distributed notification carrying the writer's
 * identifier follows each write; other processes receive it in settingsUpdated, read the file
 * again and tell their own listeners through a local notification.
 */
#include "clients/hotkeys/hotkeysettings.h"

#include "common/foundation/supportfolder.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/x11/modifierflags.h"

using namespace vx;

QVariantMap VXKeyComboDictionary(quint64 flags, qint64 code)
{
    return { { QStringLiteral("code"), code }, { QStringLiteral("flags"), flags } };
}

quint64 VXCarbonModifiersForFlags(quint64 flags)
{
    return ModifierFlags::cocoaToCarbon(flags);
}

HotKeySettings &HotKeySettings::shared()
{
    // Allocated once and never deleted, so the reference stays valid until the process ends, even
    // while static objects are being destroyed.
    static HotKeySettings *manager = new HotKeySettings;
    return *manager;
}

HotKeySettings::HotKeySettings()
    : m_currentAppIdentifier(Bundle::main().identifier())
{
    DistributedNotificationCenter::shared().observe(QString::fromLatin1(ChangedNotification),
        QString(), [this](const DistributedNotification &n) { settingsUpdated(n.object); });
}

QString HotKeySettings::settingsFilePath() const
{
    const QString folder
        = DirectoryLocations::applicationSupportDirectoryWithName(DirectoryLocations::FolderName);
    if (folder.isNull())
        return {};
    return folder + u'/' + QString::fromLatin1(FileName);
}

void HotKeySettings::readSettingsFile()
{
    const QString path = settingsFilePath();
    if (path.isEmpty())
        return;
    const QVariant contents = PropertyList::readFile(path);
    if (contents.metaType().id() != QMetaType::QVariantMap)
        return;
    m_dictionary = contents.toMap();
    m_hasDictionary = true;
}

void HotKeySettings::writeSettingsFile()
{
    const QString path = settingsFilePath();
    if (path.isEmpty() || !PropertyList::writeFile(path, m_dictionary, PropertyList::Format::Xml))
        log("Error: could not write settings file");
    // Posted only after the write, because the receivers read the file as soon as they hear of it.
    // The identifier sent along is what settingsUpdated compares to skip this process's own
    // changes.
    DistributedNotificationCenter::shared().post(
        QString::fromLatin1(ChangedNotification), m_currentAppIdentifier);
}

void HotKeySettings::settingsUpdated(const QString &poster)
{
    // Our own writes are already in memory.
    if (poster.isEmpty() || poster == m_currentAppIdentifier)
        return;
    // Read before the local notification goes out, so its observers already find the new values.
    readSettingsFile();
    // The manager stands for its application identifier as the poster.
    NotificationCenter::local().post(QString::fromLatin1(ReadNotification), this);
}

QStringList HotKeySettings::allKeys()
{
    if (!m_hasDictionary)
        readSettingsFile();
    return m_dictionary.keys();
}

QVariant HotKeySettings::objectForKey(const QString &key)
{
    // Goes by emptiness, not by m_hasDictionary: while no settings are held, each lookup tries the
    // file again.
    if (m_dictionary.isEmpty())
        readSettingsFile();
    return m_dictionary.value(key);
}

VXKeyCombo HotKeySettings::keyComboForIdentifier(const QString &identifier)
{
    const QVariant value = objectForKey(identifier);
    // A missing key yields an invalid QVariant, which fails this test too and gives the default
    // combination.
    if (value.metaType().id() != QMetaType::QVariantMap)
        return {};
    const QVariantMap combo = value.toMap();
    return VXKeyCombo { combo.value(QStringLiteral("flags")).toULongLong(),
        combo.value(QStringLiteral("code")).toLongLong() };
}

void HotKeySettings::setObject(const QVariant &value, const QString &key)
{
    m_dictionary.insert(key, value);
    m_hasDictionary = true;
    writeSettingsFile();
}

void HotKeySettings::removeObjectForKey(const QString &key)
{
    m_dictionary.remove(key);
    // Marks the dictionary as held even if it is now empty, so allKeys does not read the file over
    // this change.
    m_hasDictionary = true;
    writeSettingsFile();
}
