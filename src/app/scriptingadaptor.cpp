#include "src/app/scriptingadaptor.h"

#include "model/appservices.h"
#include "platform/core/log.h"
#include "platform/dbus/dbusvalues.h"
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
    return bus.registerObject(
        ObjectPath, new ScriptingAdaptor(parent), QDBusConnection::ExportAllSlots);
}

void ScriptingAdaptor::keepAgentAlive()
{
    if (const std::shared_ptr<VXApplicationServices> services = VXApplicationServices::installed())
        services->tickleAgentModeTimer();
}

bool ScriptingAdaptor::refuseUnknownCleaner(const QString &cleanerName)
{
    vx::Error error;
    if (ScriptingCheckCleaner(cleanerName, &error))
        return false;
    sendErrorReply(AppDBusErrors::nameFor(error), error.localizedDescription());
    return true;
}

void ScriptingAdaptor::replyFailure(bool done, const vx::Error &error)
{
    if (!done)
        sendErrorReply(AppDBusErrors::nameFor(error), error.localizedDescription());
}

void ScriptingAdaptor::CleanClipboard(const QString &cleanerName)
{
    keepAgentAlive();
    if (refuseUnknownCleaner(cleanerName))
        return;
    guarded(*this, [&] {
        vx::Error error;
        replyFailure(VXCmdCleanClipboard::perform(cleanerName, &error), error);
    });
}

void ScriptingAdaptor::CleanPasteboard(const QString &pasteboardName, const QString &cleanerName)
{
    keepAgentAlive();
    if (refuseUnknownCleaner(cleanerName))
        return;
    guarded(*this, [&] {
        vx::Error error;
        replyFailure(VXCmdCleanPasteboard::perform(pasteboardName, cleanerName, &error), error);
    });
}

void ScriptingAdaptor::MakePlainPasteboard(const QString &pasteboardName)
{
    keepAgentAlive();
    guarded(*this, [&] {
        vx::Error error;
        replyFailure(VXCmdMakePlainPasteboard::perform(pasteboardName, &error), error);
    });
}

QString ScriptingAdaptor::CleanText(const QString &text, const QString &cleanerName)
{
    keepAgentAlive();
    if (refuseUnknownCleaner(cleanerName))
        return QString();
    return guarded(*this, [&] { return VXCmdCleanText::perform(text, cleanerName); });
}

void ScriptingAdaptor::CleanFile(const QString &file, const QVariantMap &options)
{
    // A script that names a file it cannot have meant must hear so, not a silent success.
    const QUrl url = fileUrlFrom(file);
    const QString path = LocalPathOfFileUrl(url);
    if (path.isEmpty()) {
        sendErrorReply(QDBusError::InvalidArgs,
            QStringLiteral("Not a file URL of this machine or an absolute path: \"%1\"")
                .arg(vx::logExcerpt(file)));
        return;
    }
    if (!QFileInfo::exists(path)) {
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"),
            QStringLiteral("No such file: \"%1\"").arg(path));
        return;
    }
    keepAgentAlive();
    guarded(*this, [&] {
        vx::Error error;
        replyFailure(VXCmdCleanFile::perform(url, vx::dbus::plainMap(options), &error), error);
    });
}

QString ScriptingAdaptor::PickCleaner(bool asToken, const QString &startingGroup)
{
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
    return guarded(*this, [&] { return VXCmdGroupNames::perform(limitValue); });
}

QStringList ScriptingAdaptor::GroupItems(const QString &groupName, bool asTokens)
{
    return guarded(*this, [&] { return VXCmdGroupItems::perform(groupName, asTokens); });
}

QString ScriptingAdaptor::NameToToken(const QString &name)
{
    return guarded(*this, [&] { return VXCmdNameToToken::perform(name); });
}

QString ScriptingAdaptor::TokenToName(const QString &token)
{
    return guarded(*this, [&] { return VXCmdTokenToName::perform(token); });
}

QStringList ScriptingAdaptor::TextEncodingList()
{
    keepAgentAlive();
    return guarded(*this, [&] { return VXCmdTextEncodingList::perform(); });
}

bool ScriptingAdaptor::IsValidTextEncoding(const QString &encodingName)
{
    return guarded(*this, [&] { return VXCmdIsValidTextEncoding::perform(encodingName); });
}

QString ScriptingAdaptor::PrivateSACleanerName()
{
    return guarded(*this, [&] { return VXPrivateSACleanerName::perform(); });
}

void ScriptingAdaptor::PrivateCleanClipboardWithPrivateSACleaner(const QString &pasteboardName)
{
    keepAgentAlive();
    guarded(*this, [&] {
        vx::Error error;
        replyFailure(
            VXPrivateCleanClipboardWithPrivateSACleaner::perform(pasteboardName, &error), error);
    });
}
