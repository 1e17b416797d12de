#include "extras/automator/commandlinetool.h"

#include "model/sharedlistfile.h"
#include "platform/dbus/distributednotificationcenter.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// How long a newly started engine may take to publish its lists.
constexpr int ListsTimeoutMs = 10000;

// While alive, standard input and output, and a standard error that is a pipe or a socket,
// point at /dev/null, so a program started meanwhile does not inherit them: a long-lived
// engine would write into this program's output, or keep the reader of a pipe from ever
// seeing its end. A terminal or a file may keep showing the engine's log.
class DetachedStandardStreams
{
public:
    DetachedStandardStreams()
    {
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0)
            return;
        for (int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO }) {
            if (fd == STDERR_FILENO && !isPipeOrSocket(fd))
                continue;
            const int saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (saved < 0)
                continue;
            if (::dup2(null, fd) < 0) {
                ::close(saved);
                continue;
            }
            m_saved.emplace_back(fd, saved);
        }
        ::close(null);
    }

    ~DetachedStandardStreams()
    {
        for (const auto &[fd, saved] : m_saved) {
            ::dup2(saved, fd);
            ::close(saved);
        }
    }

    DetachedStandardStreams(const DetachedStandardStreams &) = delete;
    DetachedStandardStreams &operator=(const DetachedStandardStreams &) = delete;

private:
    static bool isPipeOrSocket(int fd)
    {
        struct stat info;
        return ::fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
    }

    std::vector<std::pair<int, int>> m_saved;
};

} // namespace

namespace VXCommandLine
{

int fail(const QString &message, int status)
{
    const QByteArray line
        = (QCoreApplication::applicationName() + QStringLiteral(": ") + message + u'\n')
              .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return status;
}

bool startEngine(VXWorkflowEngineClient &engine, QString *problem)
{
    if (engine.isVermiloxEngineRunning())
        return true;

    // A starting engine writes the list file and then announces it; listening before the
    // start means the announcement cannot be missed, whenever it comes.
    bool published = false;
    auto &center = vx::DistributedNotificationCenter::shared();
    const int observer = center.observe(VXSharedListFile::GroupsChangedNotification, QString(),
        [&published](const vx::DistributedNotification &) { published = true; });

    vx::Error error;
    bool started = false;
    {
        DetachedStandardStreams detached;
        started = engine.launchEngineApp(true, &error);
    }
    if (started && observer) {
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(ListsTimeoutMs);
        while (!published && deadline.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (observer)
        center.removeObserver(observer);
    if (!started && problem)
        *problem = QStringLiteral("the Vermilox engine (vermilox7) cannot be started: %1")
                       .arg(error.localizedDescription());
    return started;
}

std::optional<QString> cleanerToken(
    const Vermilox7NameTokenTransformer &transformer, const QString &nameOrToken)
{
    if (nameOrToken.isEmpty())
        return std::nullopt;
    if (transformer.hasToken(nameOrToken))
        return nameOrToken;
    const QString token = transformer.tokenForName(nameOrToken);
    if (transformer.hasToken(token))
        return token;
    return std::nullopt;
}

QStringList cleanerNames(const QVariantList &cleaners)
{
    QStringList names;
    for (const QVariant &cleaner : cleaners)
        names.append(cleaner.toMap().value(QStringLiteral("name")).toString());
    return names;
}

bool writeStandardOutput(const QByteArray &bytes)
{
    const bool written
        = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    return std::fflush(stdout) == 0 && written;
}

bool printLines(const QStringList &lines)
{
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + '\n';
    return writeStandardOutput(text);
}

} // namespace VXCommandLine
