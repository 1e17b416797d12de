/*
 * Reads and decodes plain text files on worker threads ahead of time: start begins the work for a
 * path, and take hands the result out once. Both use one static table without a lock, so they must
 * be called from the same thread; a worker touches only its own copy of the path.
 */
#include "src/documents/plaintextprefetch.h"

#include "platform/core/contenttypes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <future>

namespace PlainTextPrefetch
{

namespace
{

    struct Stamp {
        // A size of -1 marks a file that does not exist.
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp &) const = default;
    };

    Stamp stampOf(const QString &path)
    {
        const QFileInfo info(path);
        return info.exists() ? Stamp { info.size(), info.lastModified() } : Stamp {};
    }

    struct Result {
        Stamp stamp;
        std::optional<PlainTextCodec::Decoded> decoded;
    };

    struct Pending {
        std::shared_future<Result> result;
        QElapsedTimer age;
    };

    // What no document took within this time was not wanted after all.
    constexpr qint64 ForgetAfterMs = 60'000;

    QHash<QString, Pending> &pending()
    {
        static QHash<QString, Pending> files;
        return files;
    }

    void forgetOldOnes()
    {
        QHash<QString, Pending> &files = pending();
        // Erasing an entry whose worker is still running waits for it, because the last future of
        // std::async blocks when destroyed.
        for (auto it = files.begin(); it != files.end();)
            it = it->age.hasExpired(ForgetAfterMs) ? files.erase(it) : std::next(it);
    }

} // namespace

void start(const QString &path)
{
    forgetOldOnes();
    const QString canonical = QFileInfo(path).absoluteFilePath();
    if (pending().contains(canonical))
        return;
    const QString type = vx::ContentTypes::typeForFile(canonical);
    if (!vx::ContentTypes::conformsTo(type, QLatin1String(vx::ContentTypes::PlainText)))
        return;
    Pending entry;
    entry.age.start();
    entry.result = std::async(std::launch::async, [canonical] {
        Result result;
        // Stamped before reading, so a file changed during the read no longer matches in take.
        result.stamp = stampOf(canonical);
        QFile file(canonical);
        if (result.stamp.size >= 0 && file.open(QIODevice::ReadOnly))
            result.decoded = PlainTextCodec::decode(file.readAll(), NoStringEncoding, canonical);
        return result;
    }).share();
    pending().insert(canonical, std::move(entry));
}

std::optional<PlainTextCodec::Decoded> take(const QString &path)
{
    const QString canonical = QFileInfo(path).absoluteFilePath();
    const auto it = pending().find(canonical);
    if (it == pending().end())
        return std::nullopt;
    // Waits here if the worker has not finished.
    Result result = it->result.get();
    // Removed even when the result proves stale, so a later start reads the file afresh.
    pending().erase(it);
    if (!result.decoded || result.stamp != stampOf(canonical))
        return std::nullopt;
    return std::move(result.decoded);
}

} // namespace PlainTextPrefetch
