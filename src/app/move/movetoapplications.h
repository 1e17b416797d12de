#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vx
{
class UserDefaults;
}

// Moves a relocatable copy of the application into an Applications folder. A relocatable copy
// is an AppImage (the file $APPIMAGE names) or an unpacked folder: the folder with an "AppRun"
// at its top that holds the running program. A copy installed by the package manager or built
// in place has no such bundle and is never offered a move.
//
// "Applications" on this system: the user's "~/Applications" when it already holds an
// application (an AppImage or an unpacked folder), otherwise the system-wide "/opt", which
// needs administrator rights (pkexec) unless the user may write there.
//
// One routine does it all (offerToMove); the steps are public for tests.
class MoveToApplications
{
public:
    inline static const QString SuppressKey
        = QStringLiteral("moveToApplicationsFolderAlertSuppress");
    inline static const QString StringsTable = QStringLiteral("MoveApplication");

    // What the routine works with; each part can be replaced by a test.
    struct Environment {
        // The copy to move; empty: not a relocatable copy.
        QString bundlePath;
        QString homeApplications;
        QString localApplications;
        // The folders the user downloads into.
        QStringList downloadFolders;
        qint64 processIdentifier = 0;
        // Runs a program with arguments and waits: its exit status, -1 when it did not run.
        std::function<int(const QString &program, const QStringList &arguments)> run;
        // Starts a program in the background.
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        // Whether a copy of the application runs from the path.
        std::function<bool(const QString &path)> isRunningAt;
        // Ends the process (status 0) after a move or a switch.
        std::function<void()> exit;
    };

    // The environment of the running process.
    static Environment systemEnvironment();
    // The relocatable copy the program at `executable` belongs to: $APPIMAGE when set,
    // otherwise the nearest folder above it with an "AppRun"; empty when there is none.
    static QString relocatableBundlePath(const QString &executable, const QString &appImage);

    MoveToApplications(vx::UserDefaults &defaults, Environment environment);

    // The whole routine: decides, asks, moves and relaunches. Returns when the application
    // stays where it is.
    void offerToMove();

    // Whether a move is offered: not when suppressed, and not for a copy inside any
    // Applications folder (or any folder named "Applications").
    bool shouldOffer() const;
    struct Destination {
        QString folder;
        QString path;
        bool inHome = false;
        bool needsAuthorization = false;
    };
    Destination destination() const;
    // The offer's message and informative text.
    QString offerMessage(const Destination &destination) const;
    QString offerInformativeText(const Destination &destination) const;

    // Copies the bundle into place without rights: a copy of the application running there is
    // switched to instead; an existing copy is replaced only after the new copy is complete
    // beside it (the old one goes to the trash). False, logged, when the move failed; the old
    // copy is then where it was.
    enum class CopyResult { Copied, SwitchedToRunningCopy, Failed };
    CopyResult copyWithoutAuthorization(const Destination &destination);
    // The same with administrator rights: one privileged shell command copies to a temporary
    // sibling and replaces the old copy only when the copy succeeded.
    enum class AuthorizedResult { Copied, Cancelled, Failed };
    AuthorizedResult copyWithAuthorization(const Destination &destination);
    // The privileged shell command that copies `from` to `to` by way of `temporary`.
    static QString authorizedCopyScript(
        const QString &from, const QString &to, const QString &temporary);
    // After a copy: removes the old copy and relaunches from the new place once this process
    // has ended.
    void finishMove(const Destination &destination);
    // The background command that waits for this process to end and then opens the new copy.
    QString relaunchCommand(const QString &destination) const;

    // The path in single quotes, each quote inside written as '\''.
    static QString shellQuotedString(const QString &path);
    static bool moveToTrash(const QString &path);

private:
    QString localizedText(const char *key) const;
    void showFailure() const;
    // The command that starts the copy at `path`.
    static QString launchCommandFor(const QString &path);

    vx::UserDefaults &m_defaults;
    Environment m_environment;
};
