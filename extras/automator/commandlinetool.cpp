#include "extras/automator/commandlinetool.h"

#include "clients/agent/enginecommandclient.h"
#include "extras/automator/vermilox7nametokentransformer.h"
#include "model/sharedlistfile.h"
#include "platform/core/descriptorcopy.h"
#include "platform/core/utf8.h"
#include "platform/dbus/distributednotificationcenter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <csetjmp>
#include <csignal>

#include <fcntl.h>
#include <sys/mman.h>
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

const char *standardOutputProblem()
{
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags == -1)
        return "standard output is closed";
    if ((flags & O_ACCMODE) == O_RDONLY)
        return "standard output is open only for reading";
    return nullptr;
}

bool startEngine(VXWorkflowEngineClient &engine, QString *problem)
{
    const QString listFile = Vermilox7NameTokenTransformer::listFilePath();
    // The usual case, an engine that runs and has published its lists, costs one question to
    // the bus and no subscription to its announcements.
    if (engine.isVermiloxEngineRunning() && (listFile.isEmpty() || QFileInfo::exists(listFile)))
        return true;

    // A starting engine takes its name on the bus, then writes the list file and announces it.
    // Listening before asking again means the announcement cannot be missed, whenever it
    // comes; an engine that has only just taken its name is waited for as one being started.
    bool published = false;
    auto &center = vx::DistributedNotificationCenter::shared();
    const int observer = center.observe(VXSharedListFile::GroupsChangedNotification, QString(),
        [&published](const vx::DistributedNotification &) { published = true; });
    const auto removeObserver = qScopeGuard([&] {
        if (observer)
            center.removeObserver(observer);
    });

    vx::Error error;
    bool started = engine.isVermiloxEngineRunning();
    if (started && (listFile.isEmpty() || QFileInfo::exists(listFile)))
        return true;
    if (!started) {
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

std::optional<QString> cleanerToken(VXWorkflowEngineClient &engine,
    const Vermilox7NameTokenTransformer &transformer, const QString &nameOrToken)
{
    if (nameOrToken.isEmpty())
        return std::nullopt;
    vx::Error error;
    if (engine
            .serverCommand(EngineCommand::KnowsCleanerToken, nameOrToken, QVariant(), true, &error)
            .toBool())
        return nameOrToken;
    return cleanerToken(transformer, nameOrToken);
}

QStringList cleanerNames(const QVariantList &cleaners)
{
    QStringList names;
    for (const QVariant &cleaner : cleaners)
        names.append(cleaner.toMap().value(QStringLiteral("name")).toString());
    return names;
}

namespace
{

    qint64 changeTime(const struct stat &info)
    {
        return qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    }

} // namespace

std::unique_ptr<MappedFile> MappedFile::open(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return nullptr;
    if (!S_ISREG(info.st_mode) || info.st_size <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0)
        return nullptr;
    return std::unique_ptr<MappedFile>(
        new MappedFile(own, qsizetype(info.st_size), changeTime(info)));
}

std::unique_ptr<MappedFile> MappedFile::map(int fd)
{
    std::unique_ptr<MappedFile> file = open(fd);
    return file && file->ensureMapped() ? std::move(file) : nullptr;
}

bool MappedFile::ensureMapped() const
{
    if (m_data)
        return true;
    // Populated at once: one call sets up every page instead of a fault per page.
    void *data = ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, m_fd, 0);
    if (data == MAP_FAILED)
        return false;
    m_data = static_cast<const char *>(data);
    return true;
}

MappedFile::~MappedFile()
{
    if (m_data)
        ::munmap(const_cast<char *>(m_data), size_t(m_size));
    ::close(m_fd);
}

std::optional<bool> MappedFile::copyUnchangedTo(int fd) const
{
    // Any write to the file moves its change time on, whoever makes it.
    struct stat info;
    if (::fstat(m_fd, &info) != 0 || info.st_size != m_size || changeTime(info) != m_modified)
        return std::nullopt;
    return vx::copyFileToDescriptor(m_fd, 0, m_size, fd);
}

QByteArray MappedFile::bytes() const
{
    return ensureMapped() ? QByteArray::fromRawData(m_data, m_size) : QByteArray();
}

namespace
{

    // The one mapping being read in this process, and where to go back to when a page of it
    // turns out to be cut off.
    const char *volatile guardedBegin = nullptr;
    const char *volatile guardedEnd = nullptr;
    sigjmp_buf guardedReturn;
    struct sigaction previousBusAction;

    void onBusError(int, siginfo_t *info, void *)
    {
        const char *address = static_cast<const char *>(info->si_addr);
        if (guardedBegin && address >= guardedBegin && address < guardedEnd)
            siglongjmp(guardedReturn, 1);
        // Not ours: the fault comes again on return and meets the handling it had before.
        ::sigaction(SIGBUS, &previousBusAction, nullptr);
    }

} // namespace

std::optional<bool> MappedFile::isMappedUtf8() const
{
    if (!ensureMapped())
        return std::nullopt;
    struct sigaction action {
    };
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &previousBusAction) != 0)
        return vx::isUtf8(QByteArrayView(m_data, m_size)); // unguarded, as a read would have been
    volatile int outcome = -1; // stays -1 when a page was cut off
    if (sigsetjmp(guardedReturn, 1) == 0) {
        guardedBegin = m_data;
        guardedEnd = m_data + m_size;
        outcome = vx::isUtf8(QByteArrayView(m_data, m_size)) ? 1 : 0;
    }
    guardedBegin = nullptr;
    guardedEnd = nullptr;
    ::sigaction(SIGBUS, &previousBusAction, nullptr);
    if (outcome < 0)
        return std::nullopt;
    return outcome == 1;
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
