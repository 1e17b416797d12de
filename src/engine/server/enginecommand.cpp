#include "src/engine/server/enginecommand.h"

#include "model/appservices.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/eventserver.h"
#include "src/engine/server/enginelane.h"
#include "src/engine/server/enginetextbatch.h"
#include "src/engine/server/vermiloxengineserver.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

const QString DataKey = QString::fromLatin1(vx::AppleEvent::DataKey);

// A request as the engine's edge reads it, once: the request decoded, and the cleaner it
// names looked up once, so every step of the request (every file of a batch) runs and counts
// the same cleaner.
struct ResolvedRequest {
    EngineRequest request;
    EngineCleaner cleaner;
    EngineCommand command() const { return request.command; }

    static ResolvedRequest of(const EngineRequest &request)
    {
        ResolvedRequest resolved { request, {} };
        switch (request.command) {
        case EngineCommand::CleanText:
        case EngineCommand::CleanTextFile:
        case EngineCommand::CleanFiles:
        case EngineCommand::CleanFilesWithOptions:
        case EngineCommand::CleanTexts:
        case EngineCommand::KnowsCleanerToken:
            resolved.cleaner = ResolveEngineCleaner(request.cleaner);
            break;
        case EngineCommand::Quit:
        case EngineCommand::Reset:
        case EngineCommand::ShowGeneralPrefs:
        case EngineCommand::OpenApp:
        case EngineCommand::TextEncodingList:
        case EngineCommand::StopFiles:
            break;
        }
        return resolved;
    }
};

// The event a request came with, for the commands that answer it themselves (later, from the
// lane or the batch workers, or with files handed over with it); none for a command of this
// process.
struct Arrival {
    const QVariantMap &parameters;
    QVariantMap &reply;
    // The command answered the event (or will, from elsewhere): no result is written.
    bool answered = false;
};

void tickleAgentModeTimer(VXApplicationServices *services)
{
    if (services)
        services->tickleAgentModeTimer();
}

using EngineLane::requestEnded;
using EngineLane::requestStarted;

// Puts a command's result into the reply as the event's data.
vx::Error writeAnswer(const QVariant &result, QVariantMap &reply)
{
    vx::Error error;
    const QByteArray answer
        = vx::PropertyList::write(result, vx::PropertyList::Format::Xml, &error);
    if (answer.isEmpty())
        return error;
    reply.insert(DataKey, answer);
    return {};
}

QString protocolKey(const char *name)
{
    return QString::fromLatin1(name);
}

// A regular file handed over with the event ('file'), for a batch's account of its writes;
// -1 without one. Anything else (a pipe whose reader may never read) is not written to.
int batchAccountFile(const QVariantMap &parameters)
{
    if (!parameters.contains(QLatin1String(vx::AppleEvent::FileKey)))
        return -1;
    const int fd = vx::eventFile(parameters);
    struct stat info;
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A batch of files sent by another process is cleaned a file per turn and answered when done:
// meanwhile the engine serves everybody else. False when the event must be answered at once.
bool cleanFilesLater(const QVariantMap &parameters, const ResolvedRequest &request)
{
    vx::DeferredReply deferred = vx::EventServer::shared().deferReply();
    if (!deferred.isValid())
        return false;
    tickleAgentModeTimer(VXApplicationServices::installed().get());
    requestStarted();
    const int progress = batchAccountFile(parameters);
    VermiloxEngineServer::shared().cleanFilesWithOptionsInTurns(
        request.request.paths, request.request.options, request.cleaner,
        [deferred](const QStringList &lines, const QStringList &failures, bool stopped) mutable {
            QVariantMap reply;
            const vx::Error error = writeAnswer(FilesAnswer(lines, failures, stopped), reply);
            deferred.send(error, reply);
            // The agent was not idle while the batch ran, however long it took.
            requestEnded();
        },
        progress, deferred.sender());
    if (progress >= 0)
        ::close(progress);
    return true;
}

// The text of an open file cleaned onto the pasteboard, or into the output file when there is
// one (a descriptor >= 0), and the answer to "cleanTextFile".
vx::Error cleanOpenTextFile(int file, int output, const QString &pasteboardName,
    const EngineCleaner &cleaner, QVariantMap &reply)
{
    VermiloxEngineServer &server = VermiloxEngineServer::shared();
    vx::Error error;
    std::optional<FileTextCleaning> cleaning;
    try {
        cleaning = output >= 0 ? CleanTextFileIntoFile(file, output, cleaner, &error)
                               : server.cleanTextFile(file, pasteboardName, cleaner, &error);
    } catch (const vx::Exception &e) {
        error = EngineCommandRaised(EngineCommand::CleanTextFile, e.name(), e.reason());
    }
    ::close(file);
    if (output >= 0)
        ::close(output);
    if (!cleaning)
        return error;
    const QString known = protocolKey(EngineProtocolNames::CleanerKnownKey);
    if (*cleaning == FileTextCleaning::NotUtf8)
        return writeAnswer(QVariantMap { { known, true },
                               { protocolKey(EngineProtocolNames::TextNotUtf8Key), true } },
            reply);
    return writeAnswer(QVariantMap { { known, true },
                           { protocolKey(EngineProtocolNames::TextUnchangedKey),
                               *cleaning == FileTextCleaning::Unchanged } },
        reply);
}

// Runs `work` on the engine's lane and answers the event from there with the reply it fills
// and the error it returns; a failure it raises is the answer's error, as it is on the main
// thread.
void answerFromLane(vx::DeferredReply answer, EngineCommand command,
    std::function<vx::Error(QVariantMap &reply)> work)
{
    requestStarted();
    EngineLane::run([answer, command, work = std::move(work)]() mutable {
        const auto ended = qScopeGuard(requestEnded);
        QVariantMap reply;
        vx::Error error;
        try {
            error = work(reply);
        } catch (const vx::Exception &e) {
            error = EngineCommandRaised(command, e.name(), e.reason());
        } catch (const std::exception &e) {
            error = EngineCommandRaised(command, QString(), QString::fromUtf8(e.what()));
        }
        answer.send(error, error ? QVariantMap() : reply);
    });
}

// "cleanTextFile": the file comes with the event, not in the command dictionary, and so does
// the file the result goes into when the sender wants it there rather than on a pasteboard. With
// `deferred`, the cleaning runs on the engine's lane and answers from there, and `deferred` is
// left empty; what is known at once (an unknown cleaner, no file) is returned, to be answered.
vx::Error cleanTextFile(const QVariantMap &parameters, const ResolvedRequest &request,
    QVariantMap &reply, vx::DeferredReply *deferred = nullptr)
{
    // Only a token: a sender that has a display name looks it up in the published lists.
    if (!request.cleaner.isNamedByListedToken())
        return writeAnswer(
            QVariantMap { { protocolKey(EngineProtocolNames::CleanerKnownKey), false } }, reply);
    vx::Error error;
    const int file = vx::eventFile(parameters, &error);
    if (file < 0)
        return error;
    int output = -1;
    if (parameters.contains(QLatin1String(vx::AppleEvent::OutputFileKey))) {
        output = vx::eventFile(parameters, &error, vx::AppleEvent::OutputFileKey);
        if (output < 0) {
            ::close(file);
            return error;
        }
    }
    tickleAgentModeTimer(VXApplicationServices::installed().get());
    const QString &pasteboardName = request.request.pasteboardName;
    if (!deferred)
        return cleanOpenTextFile(file, output, pasteboardName, request.cleaner, reply);
    answerFromLane(*deferred, EngineCommand::CleanTextFile,
        [file, output, pasteboardName, cleaner = request.cleaner](QVariantMap &reply) {
            return cleanOpenTextFile(file, output, pasteboardName, cleaner, reply);
        });
    *deferred = {};
    return {};
}

// A text another process asks to clean ("cleanText" of a pasteboard, "cleanTextFile") is cleaned
// on the engine's lane and answered from there: the windows of this process go on meanwhile.
// The clipboard ("general") belongs to the main thread, and an event this process sent itself
// must be answered at once: those are cleaned here. False when the event was not taken.
bool cleanTextLater(const QVariantMap &parameters, const ResolvedRequest &request,
    QVariantMap &reply, vx::Error *error)
{
    const EngineCommand command = request.command();
    const QString &pasteboardName = request.request.pasteboardName;
    const bool intoFile = command == EngineCommand::CleanTextFile
        && parameters.contains(QLatin1String(vx::AppleEvent::OutputFileKey));
    if (!intoFile
        && (pasteboardName.isEmpty() || pasteboardName == QLatin1String(vx::GeneralPasteboardName)))
        return false;
    vx::DeferredReply deferred = vx::EventServer::shared().deferReply();
    if (!deferred.isValid())
        return false;
    if (command == EngineCommand::CleanTextFile) {
        *error = cleanTextFile(parameters, request, reply, &deferred);
        deferred.send(*error, reply);
        return true;
    }
    tickleAgentModeTimer(VXApplicationServices::installed().get());
    answerFromLane(deferred, command, [pasteboardName, cleaner = request.cleaner](QVariantMap &) {
        vx::Error error;
        VermiloxEngineServer::shared().cleanText(pasteboardName, cleaner, &error);
        return error;
    });
    return true;
}

vx::Error filesNotCleaned(const QStringList &failures)
{
    return vx::Error(QString::fromLatin1(EngineCommandErrorDomain), EngineCommandFilesNotCleaned,
        failures.join(u'\n'));
}

// The one place a command is told from another. With `event`, a command that cleans what
// another process sent may answer the event itself, later and from elsewhere (it sets
// event->answered); without one (a command of this process) it runs here, and the commands
// that need an event's files do nothing.
std::optional<QVariant> runCommand(const ResolvedRequest &resolved, VXApplicationServices *services,
    vx::Error *error, Arrival *event)
{
    VermiloxEngineServer &server = VermiloxEngineServer::shared();
    const EngineRequest &request = resolved.request;
    switch (request.command) {
    case EngineCommand::Quit:
        return std::nullopt;
    case EngineCommand::Reset:
        server.resetEngine();
        return std::nullopt;
    case EngineCommand::ShowGeneralPrefs:
        vx::log("Show General Preferences in Vermilox 7");
        if (services && services->agentMode()) {
            services->convertFromAgentModeToStandardApp(true);
        } else {
            vx::UserDefaults::standard().setObject(
                QStringLiteral("prefs.general"), QStringLiteral("AppLastPreferenceView"));
            if (services)
                services->showPreferencePanel();
        }
        return std::nullopt;
    case EngineCommand::OpenApp:
        if (services)
            services->convertFromAgentModeToStandardApp(false);
        return std::nullopt;
    case EngineCommand::CleanText:
        if (event && cleanTextLater(event->parameters, resolved, event->reply, error)) {
            event->answered = true;
            return std::nullopt;
        }
        tickleAgentModeTimer(services);
        server.cleanText(request.pasteboardName, resolved.cleaner, error);
        return std::nullopt;
    case EngineCommand::CleanTextFile:
        if (event) {
            event->answered = true;
            if (!cleanTextLater(event->parameters, resolved, event->reply, error))
                *error = cleanTextFile(event->parameters, resolved, event->reply);
        }
        return std::nullopt;
    case EngineCommand::CleanTexts:
        if (event && EngineTextBatch::cleanTextsLater(request.texts, resolved.cleaner))
            event->answered = true;
        return std::nullopt;
    case EngineCommand::CleanFiles: {
        tickleAgentModeTimer(services);
        QStringList failures;
        server.cleanFiles(request.paths, resolved.cleaner, &failures);
        if (!failures.isEmpty())
            *error = filesNotCleaned(failures);
        return std::nullopt;
    }
    case EngineCommand::CleanFilesWithOptions: {
        if (event && cleanFilesLater(event->parameters, resolved)) {
            event->answered = true;
            return std::nullopt;
        }
        tickleAgentModeTimer(services);
        QStringList failures;
        const QStringList lines = server.cleanFilesWithOptions(
            request.paths, request.options, resolved.cleaner, &failures);
        return QVariant(FilesAnswer(lines, failures, false));
    }
    case EngineCommand::StopFiles:
        if (!server.stopFilesOf(request.client))
            *error = vx::Error(QString::fromLatin1(EngineCommandErrorDomain),
                EngineCommandNoSuchClient,
                QStringLiteral("No client %1 is on the bus: there is no batch of it to stop")
                    .arg(request.client));
        return std::nullopt;
    case EngineCommand::KnowsCleanerToken:
        return QVariant(resolved.cleaner.isNamedByListedToken());
    case EngineCommand::TextEncodingList:
        tickleAgentModeTimer(services);
        return QVariant(server.textEncodingList());
    }
    return std::nullopt;
}

// Runs a request read already; DispatchEngineCommand's result and error. A request the engine
// does not know runs nothing.
std::optional<QVariant> dispatchRequest(
    const std::optional<EngineRequest> &request, vx::Error *errorOut, Arrival *event = nullptr)
{
    vx::Error error;
    std::optional<QVariant> result;
    if (request) {
        const std::shared_ptr<VXApplicationServices> services = VXApplicationServices::installed();
        try {
            result = runCommand(ResolvedRequest::of(*request), services.get(), &error, event);
        } catch (const vx::Exception &e) {
            error = EngineCommandRaised(request->command, e.name(), e.reason());
        }
    }
    if (errorOut)
        *errorOut = error;
    return error ? std::nullopt : result;
}

} // namespace

vx::Error EngineCommandRaised(EngineCommand command, const QString &name, const QString &reason)
{
    const QString commandName = EngineCommandName(command);
    if (name.isEmpty())
        vx::log("The engine command %@ failed: %@", commandName, reason);
    else
        vx::log("The engine command %@ failed: %@: %@", commandName, name, reason);
    return vx::Error(QString::fromLatin1(EngineCommandErrorDomain), EngineCommandFailed,
        QStringLiteral("The engine command %1 failed: %2").arg(commandName, reason));
}

int EngineRequestsInProgress()
{
    return EngineLane::requestsInProgress();
}

std::optional<QVariant> DispatchEngineCommand(
    const QString &command, const QVariant &param1, const QVariant &param2, vx::Error *errorOut)
{
    return dispatchRequest(DecodeEngineRequest(command, param1, param2), errorOut);
}

std::optional<QVariant> DispatchEngineCommand(
    EngineCommand command, const QVariant &param1, const QVariant &param2, vx::Error *errorOut)
{
    return dispatchRequest(
        DecodeEngineRequest(EngineCommandDictionary(command, param1, param2)), errorOut);
}

std::optional<QVariantMap> EventRequestDictionary(
    const QVariantMap &parameters, const QString &eventID, vx::Error *errorOut)
{
    vx::Error error;
    const std::optional<QByteArray> data = vx::eventData(parameters, &error);
    if (data) {
        const QVariant plist = vx::PropertyList::read(*data, &error);
        if (plist.typeId() == QMetaType::QVariantMap)
            return plist.toMap();
        error = vx::Error(QString::fromLatin1(vx::OSStatusErrorDomain), vx::EventCoercionFailed,
            QStringLiteral("The data of the event %1 is not a property-list dictionary%2")
                .arg(eventID,
                    error ? QStringLiteral(": ") + error.localizedDescription() : QString()));
    }
    vx::log("The event %@ cannot be read: %@", eventID, error);
    if (errorOut)
        *errorOut = error;
    return std::nullopt;
}

vx::Error HandleEngineCommandEvent(const QVariantMap &parameters, QVariantMap &reply)
{
    // An event without 'data' asks for nothing: no command runs and the reply stays empty.
    if (!parameters.contains(DataKey))
        return {};
    vx::Error error;
    const std::optional<QVariantMap> dictionary = EventRequestDictionary(
        parameters, QString::fromLatin1(EngineProtocolNames::EventID), &error);
    if (!dictionary)
        return error;
    // The one place a request is read; its steps get it typed, its cleaner looked up.
    Arrival event { parameters, reply };
    const std::optional<QVariant> result
        = dispatchRequest(DecodeEngineRequest(*dictionary), &error, &event);
    if (event.answered || !result)
        return error;
    return writeAnswer(*result, reply);
}
