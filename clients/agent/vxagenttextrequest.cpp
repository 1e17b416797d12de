#include "clients/agent/enginecommandclient.h"
#include "clients/agent/vxagent.h"
#include "platform/core/descriptorcopy.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "platform/dbus/appleevent.h"

#include <QCoreApplication>
#include <QVariantList>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// How many requests are out to the engine at once: enough to keep it and the bus busy while
// answers travel back. The rest wait here, holding no files, so that however many calls come
// at once the agent keeps a few hundred files open, not thousands.
constexpr int MaxOut = 128;

// The two files in memory of one request: the text handed over and the result read back.
struct TextFiles {
    TextFiles()
        : text(::memfd_create("vermilox7agent-text", MFD_CLOEXEC))
        , result(::memfd_create("vermilox7agent-result", MFD_CLOEXEC))
    {
    }
    ~TextFiles()
    {
        for (const int fd : { text, result })
            if (fd >= 0)
                ::close(fd);
    }
    TextFiles(const TextFiles &) = delete;
    TextFiles &operator=(const TextFiles &) = delete;

    bool isValid() const { return text >= 0 && result >= 0; }
    // Empty again, for the next request; false when they cannot be emptied.
    bool clear() const
    {
        // Both are written where they stand, which the last writing moved on.
        for (const int fd : { text, result })
            if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
                return false;
        return true;
    }

    const int text;
    const int result;
};

// Pairs of files whose requests were answered, for the next requests: making and dropping a
// pair costs more than cleaning a short text. The engine is done with them once it answered:
// it writes nothing after. Main thread only, as the agent.
std::shared_ptr<TextFiles> textFiles()
{
    static std::vector<std::unique_ptr<TextFiles>> kept;
    std::unique_ptr<TextFiles> files;
    if (!kept.empty()) {
        files = std::move(kept.back());
        kept.pop_back();
    } else {
        files = std::make_unique<TextFiles>();
    }
    return std::shared_ptr<TextFiles>(files.release(), [](TextFiles *done) {
        if (kept.size() < size_t(MaxOut) && done->isValid() && done->clear())
            kept.emplace_back(done);
        else
            delete done;
    });
}

vx::Error systemFailure(const QString &what)
{
    return vx::Error(QStringLiteral("NSPOSIXErrorDomain"), errno,
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno))));
}

// What the engine left in the result file, unless it is surely longer than `maxLength`.
VXAgent::TextCleaning readResult(int fd, qsizetype maxLength)
{
    VXAgent::TextCleaning cleaning;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        cleaning.error = systemFailure(QStringLiteral("The cleaned text cannot be read"));
        return cleaning;
    }
    // Each UTF-16 unit takes at most three bytes of UTF-8.
    if (info.st_size / 3 > maxLength) {
        cleaning.tooLong = true;
        return cleaning;
    }
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    if (!vx::readExactlyAt(fd, bytes.data(), bytes.size(), 0)) {
        cleaning.error = systemFailure(QStringLiteral("The cleaned text cannot be read"));
        return cleaning;
    }
    QString text = vx::textOfUtf8(bytes);
    if (text.size() > maxLength)
        cleaning.tooLong = true;
    else
        cleaning.text = std::move(text);
    return cleaning;
}

using Done = std::function<void(const VXAgent::TextCleaning &)>;

struct TextRequest {
    QString text;
    QString token;
    qsizetype maxLength;
    Done done;
};

int requestsOut = 0;
std::deque<TextRequest> &waitingRequests()
{
    static std::deque<TextRequest> waiting;
    return waiting;
}

void sendWaitingRequests();

// Sends the request; a first send that finds no engine starts one and sends again. Once it is
// answered, the next waiting request goes.
void sendTextRequest(TextRequest request, std::shared_ptr<TextFiles> files, bool mayLaunch)
{
    const QMap<QString, int> handedOver {
        { QString::fromLatin1(vx::AppleEvent::FileKey), files->text },
        { QString::fromLatin1(vx::AppleEvent::OutputFileKey), files->result },
    };
    const QString token = request.token;
    VXEngineCommand::sendLater(EngineCommand::CleanTextFile, QVariant(), token, handedOver,
        [request = std::move(request), files, mayLaunch](
            const QVariant &result, const vx::Error &error) mutable {
            if (error.domain == QLatin1String(vx::OSStatusErrorDomain)
                && error.code == vx::EventNoSuchProcess && mayLaunch) {
                // A failed launch is logged; the second send then fails and says so.
                VXAgent::launchAsAgent();
                sendTextRequest(std::move(request), std::move(files), false);
                return;
            }
            VXAgent::TextCleaning cleaning;
            const QVariantMap answer = result.toMap();
            if (error) {
                cleaning.error = error;
            } else if (!answer.contains(VXEngineCommand::CleanerKnownKey)
                || answer.value(VXEngineCommand::TextNotUtf8Key).toBool()) {
                cleaning.notTaken = true;
            } else if (!answer.value(VXEngineCommand::CleanerKnownKey).toBool()) {
                cleaning.cleanerUnknown = true;
            } else if (answer.value(VXEngineCommand::TextUnchangedKey).toBool()) {
                cleaning.text = request.text;
            } else {
                cleaning = readResult(files->result, request.maxLength);
            }
            files.reset();
            --requestsOut;
            sendWaitingRequests();
            request.done(cleaning);
        });
}

void sendWaitingRequests()
{
    std::deque<TextRequest> &waiting = waitingRequests();
    while (requestsOut < MaxOut && !waiting.empty()) {
        TextRequest request = std::move(waiting.front());
        waiting.pop_front();
        std::shared_ptr<TextFiles> files = textFiles();
        const QByteArray bytes = request.text.toUtf8();
        if (!files->isValid()
            || !vx::writeAllToDescriptor(files->text, bytes.constData(), bytes.size())) {
            VXAgent::TextCleaning cleaning;
            cleaning.error
                = systemFailure(QStringLiteral("The text cannot be handed to the engine"));
            vx::log("%@", cleaning.error.localizedDescription());
            request.done(cleaning);
            continue;
        }
        ++requestsOut;
        sendTextRequest(std::move(request), std::move(files), true);
    }
}

// Texts up to this length go to the engine in the command itself, together with the others
// asked for at the same time ("cleanTexts"), rather than each in files of its own.
constexpr qsizetype MaxBatchedText = 16 * 1024;
// Whether the engine takes texts so; an older one does not, and then every text goes in files.
bool batchesTaken = true;
bool batchesScheduled = false;

std::vector<TextRequest> &batchedRequests()
{
    static std::vector<TextRequest> batched;
    return batched;
}

// The answer to one text of a batch.
void answerFromBatch(TextRequest &request, const QVariant &cleaned)
{
    if (cleaned.typeId() != QMetaType::QString) {
        // It grew past what the answer had room for: it goes in files.
        waitingRequests().push_back(std::move(request));
        return;
    }
    VXAgent::TextCleaning cleaning;
    QString text = cleaned.toString();
    if (text.size() > request.maxLength)
        cleaning.tooLong = true;
    else
        cleaning.text = std::move(text);
    request.done(cleaning);
}

void sendBatch(std::vector<TextRequest> requests, const QString &token, bool mayLaunch)
{
    QVariantList texts;
    texts.reserve(qsizetype(requests.size()));
    for (const TextRequest &request : requests)
        texts.append(request.text);
    auto batch = std::make_shared<std::vector<TextRequest>>(std::move(requests));
    VXEngineCommand::sendLater(EngineCommand::CleanTexts, texts, token, {},
        [batch, token, mayLaunch](const QVariant &result, const vx::Error &error) {
            if (error.domain == QLatin1String(vx::OSStatusErrorDomain)
                && error.code == vx::EventNoSuchProcess && mayLaunch) {
                VXAgent::launchAsAgent();
                sendBatch(std::move(*batch), token, false);
                return;
            }
            const QVariantMap answer = result.toMap();
            if (!error && !answer.contains(VXEngineCommand::CleanerKnownKey)) {
                batchesTaken = false;
                for (TextRequest &request : *batch)
                    waitingRequests().push_back(std::move(request));
            } else if (error || !answer.value(VXEngineCommand::CleanerKnownKey).toBool()) {
                VXAgent::TextCleaning cleaning;
                cleaning.error = error;
                cleaning.cleanerUnknown = !error;
                for (TextRequest &request : *batch)
                    request.done(cleaning);
            } else {
                const QVariantList cleaned
                    = answer.value(VXEngineCommand::CleanedTextsKey).toList();
                for (size_t i = 0; i < batch->size(); ++i)
                    answerFromBatch((*batch)[i], cleaned.value(qsizetype(i)));
            }
            sendWaitingRequests();
        });
}

// Sends the texts asked for since the last time, a batch per cleaner, each within what one
// command carries.
void sendBatches()
{
    batchesScheduled = false;
    std::vector<TextRequest> requests = std::move(batchedRequests());
    batchedRequests().clear();
    QStringList tokens;
    for (const TextRequest &request : requests)
        if (!tokens.contains(request.token))
            tokens.append(request.token);
    for (const QString &token : tokens) {
        std::vector<TextRequest> batch;
        qsizetype characters = 0;
        for (TextRequest &request : requests) {
            if (request.token != token)
                continue;
            if (qsizetype(batch.size()) == VXEngineCommand::CleanTextsMaxTexts
                || characters + request.text.size() > VXEngineCommand::CleanTextsMaxCharacters) {
                sendBatch(std::move(batch), token, true);
                batch.clear();
                characters = 0;
            }
            characters += request.text.size();
            batch.push_back(std::move(request));
        }
        sendBatch(std::move(batch), token, true);
    }
}

} // namespace

void VXAgent::cleanTextLater(const QString &text, const QString &token, qsizetype maxLength,
    std::function<void(const TextCleaning &)> done)
{
    if (!batchesTaken || text.size() > MaxBatchedText) {
        waitingRequests().push_back({ text, token, maxLength, std::move(done) });
        sendWaitingRequests();
        return;
    }
    // Sent once the calls that came with this one have been taken too.
    batchedRequests().push_back({ text, token, maxLength, std::move(done) });
    if (batchesScheduled)
        return;
    batchesScheduled = true;
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &sendBatches, Qt::QueuedConnection);
    else
        sendBatches();
}
