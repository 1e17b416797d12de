#pragma once

#include "platform/core/error.h"
#include "platform/dbus/scriptingcommands.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The scripting commands of the application on the session bus, so any shell can script the
// suite with gdbus or busctl. An optional argument left empty takes the command's default; an
// empty pasteboard name means the general pasteboard.
//
// A request that cannot be carried out, or would do nothing (no cleaner or an unknown one, a
// pasteboard that holds nothing, a file of a kind not cleaned, a pipe or a device), is answered
// with a D-Bus error and changes nothing; so is one that carries more text than a call takes,
// or whose cleaned text would be longer than an answer carries (requestbudget.h). The
// cleanings, and the other commands that read or write pasteboards or files, run on the
// engine's lane and are answered from there: the application goes on serving meanwhile.
class ScriptingAdaptor : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quillfen.vermilox7.Scripting")
public:
    static inline const QString ObjectPath = QStringLiteral("/com/quillfen/vermilox7/Scripting");

    explicit ScriptingAdaptor(QObject *parent = nullptr);

    // Exports a new adaptor, owned by `parent`, on the bus; false when the path is taken.
    static bool registerOn(QDBusConnection bus, QObject *parent);

    // A request that cleans or lists encodings keeps an agent alive for its idle period, as
    // the engine commands do: a script at work must not see the application quit under it.
    static void keepAgentAlive();

    // The commands both Scripting interfaces export (scriptingcommands.h), then the
    // application's own.
public Q_SLOTS:
    VX_SCRIPTING_COMMANDS
    QString PrivateSACleanerName();
    void PrivateCleanClipboardWithPrivateSACleaner(const QString &pasteboardName);

private:
    // Answers a missing or unknown cleaner name with an error; true when it did.
    bool refuseUnknownCleaner(const QString &cleanerName);
    // The same for the cleaner of file-cleaning options, which must be a string.
    bool refuseFileOptions(const QVariantMap &options);
    // Answers a command that could not be carried out with its error.
    void replyFailure(bool done, const vx::Error &error);
    // Carries out a command that tells its failure in the error it is handed, and answers the
    // caller with that error when it failed. Called over the bus, it runs on the engine's lane
    // and is answered from there (AppDBusErrors::answerFromLane); called directly, here.
    void performCommand(std::function<bool(vx::Error *)> command);
    // The same for a command that cleans with `cleanerName`: refused first when the request is
    // too large or the cleaner unknown; the request keeps an agent alive.
    void performCleaning(const QString &cleanerName, std::function<bool(vx::Error *)> command);
};
