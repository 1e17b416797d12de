#include "clients/agent/enginecommandclient.h"
#include "clients/agent/vxagent.h"
#include "platform/core/descriptorcopy.h"
#include "platform/core/log.h"
#include "platform/dbus/appleevent.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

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

    const int text;
    const int result;
};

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
    QString text = QString::fromUtf8(bytes);
    if (text.size() > maxLength)
        cleaning.tooLong = true;
    else
        cleaning.text = std::move(text);
    return cleaning;
}

using Done = std::function<void(const VXAgent::TextCleaning &)>;

// Sends the request; a first send that finds no engine starts one and sends again.
void sendTextRequest(const QString &text, const QString &token, qsizetype maxLength,
    std::shared_ptr<TextFiles> files, bool mayLaunch, Done done)
{
    const QMap<QString, int> handedOver {
        { QString::fromLatin1(vx::AppleEvent::FileKey), files->text },
        { QString::fromLatin1(vx::AppleEvent::OutputFileKey), files->result },
    };
    VXEngineCommand::sendLater(VXEngineCommand::CleanTextFileCommand, QVariant(), token, handedOver,
        [text, token, maxLength, files, mayLaunch, done = std::move(done)](
            const QVariant &result, const vx::Error &error) mutable {
            if (error.domain == QLatin1String(vx::OSStatusErrorDomain)
                && error.code == vx::EventNoSuchProcess && mayLaunch) {
                // A failed launch is logged; the second send then fails and says so.
                VXAgent::launchAsAgent();
                sendTextRequest(text, token, maxLength, std::move(files), false, std::move(done));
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
                cleaning.text = text;
            } else {
                cleaning = readResult(files->result, maxLength);
            }
            done(cleaning);
        });
}

} // namespace

void VXAgent::cleanTextLater(const QString &text, const QString &token, qsizetype maxLength,
    std::function<void(const TextCleaning &)> done)
{
    auto files = std::make_shared<TextFiles>();
    const QByteArray bytes = text.toUtf8();
    if (files->text < 0 || files->result < 0
        || !vx::writeAllToDescriptor(files->text, bytes.constData(), bytes.size())) {
        TextCleaning cleaning;
        cleaning.error = systemFailure(QStringLiteral("The text cannot be handed to the engine"));
        vx::log("%@", cleaning.error.localizedDescription());
        done(cleaning);
        return;
    }
    sendTextRequest(text, token, maxLength, std::move(files), true, std::move(done));
}
