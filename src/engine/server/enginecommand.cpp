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

QString stringOrNull(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The strings of an array; anything else gives none.
QStringList stringsOf(const QVariant &value)
{
    QStringList strings;
    if (value.typeId() != QMetaType::QVariantList)
        return strings;
    for (const QVariant &item : value.toList())
        if (item.typeId() == QMetaType::QString)
            strings.append(item.toString());
    return strings;
}

// A request as the engine's edge reads it, once: the command, the cleaner it names (looked up
// once, so every step of the request runs and counts the same cleaner), the text (a pasteboard,
// or the file handed over with the event) or the files it is about, and the file-cleaning
// options. Which parameter holds what depends on the command; the wire format is the
// dictionary {"command", "param1", "param2"}.
struct EngineRequest {
    QString command;
    EngineCleaner cleaner;
    QString pasteboardName;
    QStringList paths;
    QVariantMap options;
    QVariant texts; // of "cleanTexts", read where they are cleaned
    QString client; // of "stopFiles"

    static EngineRequest read(
        const QString &command, const QVariant &param1, const QVariant &param2)
    {
        EngineRequest request;
        request.command = command;
        if (command == u"cleanText" || command == CleanTextFileCommand) {
            request.pasteboardName = stringOrNull(param1);
            request.cleaner = ResolveEngineCleaner(stringOrNull(param2));
        } else if (command == u"cleanFiles") {
            request.paths = stringsOf(param1);
            request.cleaner = ResolveEngineCleaner(stringOrNull(param2));
        } else if (command == u"cleanFiles:withOptions:") {
            request.paths = stringsOf(param1);
            request.options = param2.toMap();
        } else if (command == StopFilesCommand) {
            request.client = stringOrNull(param1);
        } else if (command == u"knowsCleanerToken") {
            request.cleaner = ResolveEngineCleaner(stringOrNull(param1));
        } else if (command == EngineTextBatch::CleanTextsCommand) {
            request.texts = param1;
            request.cleaner = ResolveEngineCleaner(stringOrNull(param2));
        }
        return request;
    }

    static EngineRequest read(const QVariantMap &dictionary)
    {
        return read(stringOrNull(dictionary.value(QStringLiteral("command"))),
            dictionary.value(QStringLiteral("param1")), dictionary.value(QStringLiteral("param2")));
    }
};

void tickleAgentModeTimer(VXApplicationServices *services)
{
    if (services)
        services->tickleAgentModeTimer();
}

using EngineLane::requestEnded;
using EngineLane::requestStarted;

// The answer to "cleanFiles:withOptions:".
QVariant filesAnswer(const QStringList &lines, const QStringList &failures, bool stopped = false)
{
    // The failures travel as data of their own, so a sender tells a run that failed from one
    // that succeeded without reading the log's wording.
    QVariantMap answer { { FilesLogKey, QVariant(lines) },
        { FilesFailuresKey, QVariant(failures) } };
    if (stopped)
        answer.insert(FilesStoppedKey, true);
    return QVariant(answer);
}

// A platform exception a command raised, logged, as the error the sender gets.
vx::Error commandRaised(const QString &command, const vx::Exception &e)
{
    vx::log("The engine command %@ failed: %@: %@", command, e.name(), e.reason());
    return vx::Error(QString::fromLatin1(EngineCommandErrorDomain), EngineCommandFailed,
        QStringLiteral("The engine command %1 failed: %2").arg(command, e.reason()));
}

std::optional<QVariant> runCommand(
    const EngineRequest &request, VXApplicationServices *services, vx::Error *error)
{
    VermiloxEngineServer &server = VermiloxEngineServer::shared();
    const QString &command = request.command;
    if (command == u"quit")
        return std::nullopt;
    if (command == u"reset") {
        server.resetEngine();
        return std::nullopt;
    }
    if (command == u"showGeneralPrefs") {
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
    }
    if (command == u"openApp") {
        if (services)
            services->convertFromAgentModeToStandardApp(false);
        return std::nullopt;
    }
    if (command == u"cleanText") {
        tickleAgentModeTimer(services);
        server.cleanText(request.pasteboardName, request.cleaner, error);
        return std::nullopt;
    }
    if (command == u"cleanFiles") {
        tickleAgentModeTimer(services);
        QStringList failures;
        server.cleanFiles(request.paths, request.cleaner.name(), &failures);
        if (!failures.isEmpty() && error)
            *error = vx::Error(QString::fromLatin1(EngineCommandErrorDomain),
                EngineCommandFilesNotCleaned, failures.join(u'\n'));
        return std::nullopt;
    }
    if (command == u"cleanFiles:withOptions:") {
        tickleAgentModeTimer(services);
        QStringList failures;
        const QStringList lines
            = server.cleanFilesWithOptions(request.paths, request.options, &failures);
        return filesAnswer(lines, failures);
    }
    if (command == StopFilesCommand) {
        if (!server.stopFilesOf(request.client) && error)
            *error = vx::Error(QString::fromLatin1(EngineCommandErrorDomain),
                EngineCommandNoSuchClient,
                QStringLiteral("No client %1 is on the bus: there is no batch of it to stop")
                    .arg(request.client));
        return std::nullopt;
    }
    if (command == u"knowsCleanerToken")
        return QVariant(request.cleaner.isNamedByListedToken());
    if (command == u"textEncodingList") {
        tickleAgentModeTimer(services);
        return QVariant(server.textEncodingList());
    }
    return std::nullopt;
}

// Runs a request read already; DispatchEngineCommand's result and error.
std::optional<QVariant> dispatchRequest(const EngineRequest &request, vx::Error *errorOut)
{
    const std::shared_ptr<VXApplicationServices> services = VXApplicationServices::installed();
    vx::Error error;
    std::optional<QVariant> result;
    try {
        result = runCommand(request, services.get(), &error);
    } catch (const vx::Exception &e) {
        error = commandRaised(request.command, e);
    }
    if (errorOut)
        *errorOut = error;
    return error ? std::nullopt : result;
}

} // namespace

int EngineRequestsInProgress()
{
    return EngineLane::requestsInProgress();
}

std::optional<QVariant> DispatchEngineCommand(
    const QString &command, const QVariant &param1, const QVariant &param2, vx::Error *errorOut)
{
    return dispatchRequest(EngineRequest::read(command, param1, param2), errorOut);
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

namespace
{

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
bool cleanFilesLater(const QVariantMap &parameters, const EngineRequest &request)
{
    if (request.command != u"cleanFiles:withOptions:")
        return false;
    vx::DeferredReply deferred = vx::EventServer::shared().deferReply();
    if (!deferred.isValid())
        return false;
    tickleAgentModeTimer(VXApplicationServices::installed().get());
    requestStarted();
    const int progress = batchAccountFile(parameters);
    VermiloxEngineServer::shared().cleanFilesWithOptionsInTurns(
        request.paths, request.options,
        [deferred](const QStringList &lines, const QStringList &failures, bool stopped) mutable {
            QVariantMap reply;
            const vx::Error error = writeAnswer(filesAnswer(lines, failures, stopped), reply);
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
        error = commandRaised(CleanTextFileCommand, e);
    }
    ::close(file);
    if (output >= 0)
        ::close(output);
    if (!cleaning)
        return error;
    if (*cleaning == FileTextCleaning::NotUtf8)
        return writeAnswer(
            QVariantMap { { CleanerKnownKey, true }, { TextNotUtf8Key, true } }, reply);
    return writeAnswer(QVariantMap { { CleanerKnownKey, true },
                           { TextUnchangedKey, *cleaning == FileTextCleaning::Unchanged } },
        reply);
}

// Runs `work` on the engine's lane and answers the event from there with the reply it fills
// and the error it returns; a failure it raises is the answer's error, as it is on the main
// thread.
void answerFromLane(vx::DeferredReply answer, const QString &command,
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
            error = commandRaised(command, e);
        } catch (const std::exception &e) {
            vx::log("The engine command %@ failed: %@", command, QString::fromUtf8(e.what()));
            error = vx::Error(QString::fromLatin1(EngineCommandErrorDomain), EngineCommandFailed,
                QStringLiteral("The engine command %1 failed: %2")
                    .arg(command, QString::fromUtf8(e.what())));
        }
        answer.send(error, error ? QVariantMap() : reply);
    });
}

// "cleanTextFile": the file comes with the event, not in the command dictionary, and so does
// the file the result goes into when the sender wants it there rather than on a pasteboard. With
// `deferred`, the cleaning runs on the engine's lane and answers from there, and `deferred` is
// left empty; what is known at once (an unknown cleaner, no file) is returned, to be answered.
vx::Error cleanTextFile(const QVariantMap &parameters, const EngineRequest &request,
    QVariantMap &reply, vx::DeferredReply *deferred = nullptr)
{
    // Only a token: a sender that has a display name looks it up in the published lists.
    if (!request.cleaner.isNamedByListedToken())
        return writeAnswer(QVariantMap { { CleanerKnownKey, false } }, reply);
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
    if (!deferred)
        return cleanOpenTextFile(file, output, request.pasteboardName, request.cleaner, reply);
    answerFromLane(*deferred, CleanTextFileCommand,
        [file, output, pasteboardName = request.pasteboardName, cleaner = request.cleaner](
            QVariantMap &reply) {
            return cleanOpenTextFile(file, output, pasteboardName, cleaner, reply);
        });
    *deferred = {};
    return {};
}

// A text another process asks to clean ("cleanText" of a pasteboard, "cleanTextFile") is cleaned
// on the engine's lane and answered from there: the windows of this process go on meanwhile.
// The clipboard ("general") belongs to the main thread, and an event this process sent itself
// must be answered at once: those are cleaned here. False when the event was not taken.
bool cleanTextLater(const QVariantMap &parameters, const EngineRequest &request, QVariantMap &reply,
    vx::Error *error)
{
    const QString &command = request.command;
    if (command != u"cleanText" && command != CleanTextFileCommand)
        return false;
    const QString &pasteboardName = request.pasteboardName;
    const bool intoFile = command == CleanTextFileCommand
        && parameters.contains(QLatin1String(vx::AppleEvent::OutputFileKey));
    if (!intoFile
        && (pasteboardName.isEmpty() || pasteboardName == QLatin1String(vx::GeneralPasteboardName)))
        return false;
    vx::DeferredReply deferred = vx::EventServer::shared().deferReply();
    if (!deferred.isValid())
        return false;
    if (command == CleanTextFileCommand) {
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

} // namespace

vx::Error HandleEngineCommandEvent(const QVariantMap &parameters, QVariantMap &reply)
{
    // An event without 'data' asks for nothing: no command runs and the reply stays empty.
    if (!parameters.contains(DataKey))
        return {};
    vx::Error error;
    const std::optional<QVariantMap> dictionary
        = EventRequestDictionary(parameters, QStringLiteral("vxSv"), &error);
    if (!dictionary)
        return error;
    // The one place a request is read; its steps get it typed, its cleaner looked up.
    const EngineRequest request = EngineRequest::read(*dictionary);
    if (cleanFilesLater(parameters, request)
        || (request.command == EngineTextBatch::CleanTextsCommand
            && EngineTextBatch::cleanTextsLater(request.texts, request.cleaner)))
        return {};
    if (cleanTextLater(parameters, request, reply, &error))
        return error;
    if (request.command == CleanTextFileCommand)
        return cleanTextFile(parameters, request, reply);
    const std::optional<QVariant> result = dispatchRequest(request, &error);
    if (!result)
        return error;
    return writeAnswer(*result, reply);
}
