/*
 * Turns D-Bus calls into the engine's scripting commands and sends back their results or errors.
 * Slots that take arguments first have the request measured against the size limit. Cleanings are
 * then handed to the engine's lane and answered from there, while lookups and the picker run on
 * the calling thread and answer with their return value. A refusing helper that returns true has
 * already dealt with the caller, so the slot must return at once. The adaptor keeps no state of
 * its own between calls; work for the lane carries copies of what it needs.
 */
#include "src/app/scriptingadaptor.h"

#include "model/appservices.h"
#include "platform/core/log.h"
#include "platform/dbus/dbusvalues.h"
#include "platform/dbus/requestbudget.h"
#include "src/app/dbuserrors.h"
#include "src/engine/server/scriptingcommands.h"

#include <QDBusError>
#include <QFileInfo>
#include <QUrl>

using AppDBusErrors::guarded;

namespace
{

// A file URL or an absolute path; an invalid URL for anything else.
QUrl fileUrlFrom(const QString &file)
{
    // Paths are tested first because they are not URL-encoded: "/tmp/a%20b" names a file with a
    // literal "%20", which parsing it as a URL would turn into a space.
    if (file.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(file);
    const QUrl url(file, QUrl::StrictMode);
    return IsLocalFileUrl(url) ? url : QUrl();
}

} // namespace

ScriptingAdaptor::ScriptingAdaptor(QObject *parent)
    : QObject(parent)
{
}

bool ScriptingAdaptor::registerOn(QDBusConnection bus, QObject *parent)
{
    // Offered before the application owns its name on the bus, and asked again once it runs.
    if (bus.objectRegisteredAt(ObjectPath))
        return true;
    // ExportAllSlots puts the public slots on the bus, so a new public slot becomes callable by
    // other processes; the private helpers are not slots and stay out of reach. A second call
    // finds the path registered and makes no second adaptor.
    return bus.registerObject(
        ObjectPath, new ScriptingAdaptor(parent), QDBusConnection::ExportAllSlots);
}

void ScriptingAdaptor::keepAgentAlive()
{
    // Without installed services there is no idle timer to restart and the call does nothing. The
    // shared pointer holds the services for the length of the call.
    if (const std::shared_ptr<VXApplicationServices> services = VXApplicationServices::installed())
        services->tickleAgentModeTimer();
}

bool ScriptingAdaptor::refuseUnknownCleaner(const QString &cleanerName)
{
    vx::Error error;
    // The result is true for "refused", the reverse of what the check returns. In a direct call no
    // reply is sent, but the caller must still stop.
    if (ScriptingCheckCleaner(cleanerName, &error))
        return false;
    replyFailure(false, error);
    return true;
}

bool ScriptingAdaptor::refuseFileOptions(const QVariantMap &options)
{
    // A missing option gives an invalid variant, passes the type test and goes on as an empty name
    // for refuseUnknownCleaner() to judge. A number, say, is refused here, since toString() would
    // quietly make a name of it.
    const QVariant cleaner = options.value(QStringLiteral("cleanerName"));
    if (cleaner.isValid() && cleaner.typeId() != QMetaType::QString) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs,
                QStringLiteral("The option cleanerName must be a string: a cleaner's name or "
                               "token."));
        return true;
    }
    return refuseUnknownCleaner(cleaner.toString());
}

void ScriptingAdaptor::replyFailure(bool done, const vx::Error &error)
{
    // Nothing is sent on success, where the slot's normal reply stands, nor in a direct call,
    // which has no message to answer.
    if (!done && calledFromDBus())
        sendErrorReply(AppDBusErrors::nameFor(error), error.localizedDescription());
}

void ScriptingAdaptor::performCommand(std::function<bool(vx::Error *)> command)
{
    // A direct caller waits for the command to finish. The error is dropped here, so such a caller
    // does not learn of a failure.
    if (!calledFromDBus()) {
        guarded(*this, [&] {
            vx::Error error;
            command(&error);
        });
        return;
    }
    // The closure takes over the command and does not capture the adaptor: by the time the lane
    // runs it the slot has returned, so the reply is built from the message handed in.
    AppDBusErrors::answerFromLane(*this, [command = std::move(command)](const QDBusMessage &call) {
        vx::Error error;
        const bool done = command(&error);
        return AppDBusErrors::replyFor(call, done, error);
    });
}

void ScriptingAdaptor::performCleaning(
    const QString &cleanerName, std::function<bool(vx::Error *)> command)
{
    // The order matters: an oversized request does not prolong the agent's life, whereas one that
    // names an unknown cleaner does, as the timer is restarted before the name is checked.
    if (vx::dbus::refuseOversizedRequest(*this))
        return;
    keepAgentAlive();
    if (refuseUnknownCleaner(cleanerName))
        return;
    performCommand(std::move(command));
}

void ScriptingAdaptor::CleanClipboard(const QString &cleanerName)
{
    // Captured by value, because the slot's reference arguments may be gone when the lane runs the
    // command.
    performCleaning(cleanerName, [cleanerName](vx::Error *error) {
        return VXCmdCleanClipboard::perform(cleanerName, error);
    });
}

void ScriptingAdaptor::CleanPasteboard(const QString &pasteboardName, const QString &cleanerName)
{
    performCleaning(cleanerName, [pasteboardName, cleanerName](vx::Error *error) {
        return VXCmdCleanPasteboard::perform(pasteboardName, cleanerName, error);
    });
}

void ScriptingAdaptor::MakePlainPasteboard(const QString &pasteboardName)
{
    // There is no cleaner to check here, so performCleaning() is not used and its other two steps
    // are repeated.
    if (vx::dbus::refuseOversizedRequest(*this))
        return;
    keepAgentAlive();
    performCommand([pasteboardName](vx::Error *error) {
        return VXCmdMakePlainPasteboard::perform(pasteboardName, error);
    });
}

QString ScriptingAdaptor::CleanText(const QString &text, const QString &cleanerName)
{
    // A text of megabytes is refused before anything runs, and nothing of one that is taken is
    // done here: while it would be cleaned on this thread no other request of any process
    // would be heard.
    if (vx::dbus::refuseOversizedRequest(*this))
        return QString();
    keepAgentAlive();
    if (refuseUnknownCleaner(cleanerName))
        return QString();
    // A direct caller needs the text as the return value, so it is cleaned at once, without the
    // answer's size limit.
    if (!calledFromDBus())
        return guarded(*this, [&] { return VXCmdCleanText::perform(text, cleanerName); });
    // A text that grows past what the answer carries is stopped there, not cleaned to its end
    // and then refused.
    AppDBusErrors::answerFromLane(*this, [text, cleanerName](const QDBusMessage &call) mutable {
        // No value means that the result outgrew the answer budget; the caller then gets an error
        // and no part of the text.
        const std::optional<QString> cleaned
            = VXCmdCleanText::performWithin(std::move(text), cleanerName, vx::dbus::AnswerBudget);
        return cleaned ? call.createReply(*cleaned) : vx::dbus::oversizedAnswerReply(call);
    });
    // Only fills the slot's return type: the caller's answer comes from the lane.
    return QString();
}

void ScriptingAdaptor::CleanFile(const QString &file, const QVariantMap &options)
{
    // The checks run from cheap to specific before anything reaches the lane: size, URL,
    // existence, kind of file, options. Unlike in performCleaning(), the agent's timer is
    // restarted only once they have all passed.
    if (vx::dbus::refuseOversizedRequest(*this))
        return;
    // A script that names a file it cannot have meant must hear so, not a silent success.
    const QUrl url = fileUrlFrom(file);
    const QString path = LocalPathOfFileUrl(url);
    if (path.isEmpty()) {
        sendErrorReply(QDBusError::InvalidArgs,
            QStringLiteral("Not a file URL of this machine or an absolute path: \"%1\"")
                .arg(vx::logExcerpt(file)));
        return;
    }
    // QFileInfo follows links, so the tests below see the target: a link to a pipe is refused like
    // the pipe itself. A folder passes because an RTFD package is one.
    const QFileInfo info(path);
    if (!info.exists()) {
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"),
            QStringLiteral("No such file: \"%1\"").arg(path));
        return;
    }
    // A pipe, a device or a socket is never opened: reading one may wait for ever.
    if (!info.isFile() && !info.isDir()) {
        sendErrorReply(QDBusError::InvalidArgs,
            QStringLiteral("\"%1\" is not a regular file: only regular files and RTFD packages "
                           "are cleaned.")
                .arg(path));
        return;
    }
    // Converted before the check, so that the type test and the command on the lane see the same
    // values.
    const QVariantMap plainOptions = vx::dbus::plainMap(options);
    if (refuseFileOptions(plainOptions))
        return;
    keepAgentAlive();
    performCommand([url, plainOptions](vx::Error *error) {
        return VXCmdCleanFile::perform(url, plainOptions, error);
    });
}

QString ScriptingAdaptor::PickCleaner(bool asToken, const QString &startingGroup)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return QString();
    // Kept off the lane because the user may be asked in a window, which belongs to this thread.
    // If there is no cleaner to return, the command leaves the reason in `error`.
    return guarded(*this, [&] {
        vx::Error error;
        const std::optional<QString> cleaner
            = VXCmdPickCleaner::perform(asToken, startingGroup, &error);
        if (!cleaner) {
            sendErrorReply(AppDBusErrors::nameFor(error), error.localizedDescription());
            return QString();
        }
        return *cleaner;
    });
}

QStringList ScriptingAdaptor::GroupNames(const QString &limitValue)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return {};
    return guarded(*this, [&] { return VXCmdGroupNames::perform(limitValue); });
}

QStringList ScriptingAdaptor::GroupItems(const QString &groupName, bool asTokens)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return {};
    return guarded(*this, [&] { return VXCmdGroupItems::perform(groupName, asTokens); });
}

QString ScriptingAdaptor::NameToToken(const QString &name)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return QString();
    return guarded(*this, [&] { return VXCmdNameToToken::perform(name); });
}

QString ScriptingAdaptor::TokenToName(const QString &token)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return QString();
    return guarded(*this, [&] { return VXCmdTokenToName::perform(token); });
}

QStringList ScriptingAdaptor::TextEncodingList()
{
    // No argument, hence no size to check; the call still counts as a script at work and restarts
    // the agent's timer.
    keepAgentAlive();
    return guarded(*this, [&] { return VXCmdTextEncodingList::perform(); });
}

bool ScriptingAdaptor::IsValidTextEncoding(const QString &encodingName)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return false;
    return guarded(*this, [&] { return VXCmdIsValidTextEncoding::perform(encodingName); });
}

QString ScriptingAdaptor::PrivateSACleanerName()
{
    return guarded(*this, [&] { return VXPrivateSACleanerName::perform(); });
}

void ScriptingAdaptor::PrivateCleanClipboardWithPrivateSACleaner(const QString &pasteboardName)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return;
    keepAgentAlive();
    // The name is read here, where it is set.
    const QString cleanerName = VXPrivateSACleanerName::perform();
    performCommand([pasteboardName, cleanerName](vx::Error *error) {
        return VXCmdCleanPasteboard::perform(pasteboardName, cleanerName, error);
    });
}
