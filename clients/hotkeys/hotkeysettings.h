#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// A key combination as the hot-key files store it: {"code" = key code (-1 for none),
// "flags" = modifier flags in the event form}.
struct VXKeyCombo {
    quint64 flags = 0;
    qint64 code = -1;

    friend bool operator==(const VXKeyCombo &, const VXKeyCombo &) = default;
};

// {"code" = code, "flags" = flags}.
QVariantMap VXKeyComboDictionary(quint64 flags, qint64 code);
// The hot-key form of event-form flags (Command 0x100, Shift 0x200, Option 0x800,
// Control 0x1000, Function kept).
quint64 VXCarbonModifiersForFlags(quint64 flags);

// The hot-key settings shared by the suite's processes: one property-list dictionary in
// "vermilox7_menu_settings.plist" in the Application Support folder. Every write is announced
// to the other processes by the distributed "VXESettingsFileChangedNotification" (object: the
// writer's application identifier); they read the file again and post the local
// "VXESettingsFileReadNotification" (object: the manager). A process ignores its own
// announcements.
class HotKeySettings : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *FileName = "vermilox7_menu_settings.plist";
    static constexpr const char *ChangedNotification = "VXESettingsFileChangedNotification";
    static constexpr const char *ReadNotification = "VXESettingsFileReadNotification";

    static HotKeySettings &shared();

    // The keys; the file is read first when nothing is held yet.
    QStringList allKeys();
    QVariant objectForKey(const QString &key);
    // The combination stored under the identifier; code -1 and flags 0 without one.
    VXKeyCombo keyComboForIdentifier(const QString &identifier);

    // Change the settings and write the file.
    void setObject(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);

    QString settingsFilePath() const;
    // Replaces the settings with the file's; a missing or unreadable file keeps them.
    void readSettingsFile();
    // Writes atomically ("Error: could not write settings file" when it fails) and announces
    // the change either way.
    void writeSettingsFile();

    QString currentAppIdentifier() const { return m_currentAppIdentifier; }
    void setCurrentAppIdentifier(const QString &identifier) { m_currentAppIdentifier = identifier; }

private:
    HotKeySettings();
    void settingsUpdated(const QString &poster);

    QVariantMap m_dictionary;
    bool m_hasDictionary = false;
    QString m_currentAppIdentifier;
};
