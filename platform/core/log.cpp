/*
 * Shortens values for the log and sends finished lines to stderr and to the captures alive at that
 * moment. Captures enter a shared list when constructed and leave it when destroyed. One mutex
 * guards both that list and the lines each capture has gathered, so logging and reading may happen
 * on different threads.
 */
#include "platform/core/log.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace vx
{

namespace
{

    std::mutex &captureMutex()
    {
        static std::mutex m;
        return m;
    }

    std::vector<LogCapture *> &captures()
    {
        static std::vector<LogCapture *> c;
        return c;
    }

    QString processName()
    {
        // Worked out once, when the first line is written to stderr; a line logged before the
        // application object exists fixes the name from /proc for the rest of the process.
        static const QString name = [] {
            const QString fromApp
                = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
            if (!fromApp.isEmpty())
                return fromApp;
            QFile comm(QStringLiteral("/proc/self/comm"));
            if (comm.open(QIODevice::ReadOnly))
                return QString::fromUtf8(comm.readAll()).trimmed();
            return QStringLiteral("vermilox");
        }();
        return name;
    }

} // namespace

QString logExcerpt(const QString &text)
{
    if (text.size() <= LogValueLimit)
        return text;
    qsizetype cut = LogValueLimit;
    // Never splits a surrogate pair: with a text 5 characters over the limit and a pair across the
    // cut, the cut moves back by one and the note says 6 more.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("... (%1 more characters)").arg(text.size() - cut);
}

FormatArg logArgument(const FormatArg &arg)
{
    const QVariant &value = arg.value();
    switch (value.typeId()) {
    case QMetaType::QString:
        if (value.toString().size() <= LogValueLimit)
            return arg;
        return FormatArg(logExcerpt(value.toString()));
    case QMetaType::QByteArray:
        if (value.toByteArray().size() <= LogValueLimit)
            return arg;
        // Cut by bytes and without a note, unlike text.
        return FormatArg(value.toByteArray().left(LogValueLimit));
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QStringList: {
        // Containers are measured by their printed form; a short one keeps its original type.
        const QString description = describe(value);
        if (description.size() <= LogValueLimit)
            return arg;
        return FormatArg(logExcerpt(description));
    }
    default:
        return arg;
    }
}

void logLine(const QString &line)
{
    bool silent = false;
    {
        std::lock_guard lock(captureMutex());
        for (LogCapture *c : captures()) {
            c->append(line);
            // One silent capture is enough to keep the line from stderr, yet every capture still
            // receives it.
            silent = silent || c->m_silent;
        }
    }
    if (silent)
        return;
    // Concatenated, not chained QString::arg: a "%1" inside the line must stay as it is.
    const QByteArray text = (processName() + u'[' + QString::number(::getpid())
        + QStringLiteral("]: ") + line + u'\n')
                                .toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

LogCapture::LogCapture(bool silent)
    : m_silent(silent)
{
    std::lock_guard lock(captureMutex());
    captures().push_back(this);
}

LogCapture::~LogCapture()
{
    // Once this lock is held no logLine is midway through the list, so none can append to a dying
    // capture.
    std::lock_guard lock(captureMutex());
    std::erase(captures(), this);
}

void LogCapture::append(const QString &line)
{
    m_lines.append(line); // called with the capture mutex held
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(captureMutex());
    return m_lines;
}

bool LogCapture::contains(const QString &fragment) const
{
    std::lock_guard lock(captureMutex());
    for (const QString &l : m_lines)
        if (l.contains(fragment))
            return true;
    return false;
}

void LogCapture::clear()
{
    std::lock_guard lock(captureMutex());
    m_lines.clear();
}

} // namespace vx
