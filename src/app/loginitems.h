#pragma once

#include <QString>

namespace vx
{
class UserDefaults;
}

// One helper application of the suite kept as a login item, by bundle identifier: an autostart
// entry that runs its program when the user logs in. Whether it is installed is the boolean
// default "<bundle identifier>.installed".
class LoginItemsManager
{
public:
    LoginItemsManager(const QString &bundleID, vx::UserDefaults &defaults);

    const QString &bundleID() const { return m_bundleID; }
    // The name the desktop shows for the helper's autostart entry: the product's name, not
    // its program's.
    static QString displayName(const QString &bundleID);

    bool isRunning() const;
    // Asks the last running instance to quit; it may first offer to save its work.
    void terminateItem();
    bool isInstalled() const;
    void setInstalled(bool installed);

    // Writes the autostart entry and starts the helper when it does not run. A helper that
    // cannot be found or entered is logged; it counts as installed all the same, so the user's
    // choice is kept for a later version that has it.
    void installItem();
    // Removes the autostart entry; a running helper stays.
    void removeItem();
    // Installed and running: installed afresh, so the desktop starts the current program.
    void updateItem();
    void cleanup();
    void setup() { installItem(); }

    // The default that holds the installed state.
    QString installedKey() const;

private:
    QString m_bundleID;
    vx::UserDefaults &m_defaults;
};
