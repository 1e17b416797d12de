/*
 * Runs work in order on one thread by posting it to a plain QObject that lives there. Delayed work
 * takes the same route first and then waits in timers tied to that object. Deleting the object
 * therefore drops whatever posted work and timers have not run yet.
 */
#include "crashreporting/flgqueue.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

FLGDispatchQueue::FLGDispatchQueue(const QString &name)
    : m_name(name)
    , m_thread(new QThread)
    , m_context(new QObject)
{
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread);
    m_thread->start();
}

FLGDispatchQueue::~FLGDispatchQueue()
{
    if (isCurrent()) {
        // Destroyed by its own work: the thread cannot wait for itself, so it is left to end.
        delete m_context;
        m_thread->quit();
        // Connecting after quit() is still in time: this thread is busy running this code, so
        // finished cannot have been emitted yet.
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        return;
    }
    // The deletion queues behind work already posted, so that work finishes first.
    QObject *context = m_context;
    QMetaObject::invokeMethod(
        context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QString FLGDispatchQueue::name() const
{
    return m_name;
}

void FLGDispatchQueue::async(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

void FLGDispatchQueue::sync(const std::function<void()> &work)
{
    if (isCurrent()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(m_context, work, Qt::BlockingQueuedConnection);
}

namespace
{

// The longest wait one timer takes; a longer one is chained from several.
constexpr qint64 longestTimer = std::numeric_limits<int>::max();

void waitThenRun(QObject *context, qint64 milliseconds, std::function<void()> work)
{
    milliseconds = std::max<qint64>(0, milliseconds);
    if (milliseconds <= longestTimer) {
        QTimer::singleShot(int(milliseconds), context, std::move(work));
        return;
    }
    // 30 days are 2592000000 ms: one full timer of 2147483647 ms, then one of 444516353 ms.
    QTimer::singleShot(
        int(longestTimer), context, [context, milliseconds, work = std::move(work)]() mutable {
            waitThenRun(context, milliseconds - longestTimer, std::move(work));
        });
}

} // namespace

void FLGDispatchQueue::after(qint64 milliseconds, std::function<void()> work)
{
    // The delay starts counting when the queue reaches this item, not at the call.
    async([this, milliseconds, work = std::move(work)]() mutable {
        waitThenRun(m_context, milliseconds, std::move(work));
    });
}

bool FLGDispatchQueue::isCurrent() const
{
    return QThread::currentThread() == m_thread;
}

QObject *FLGDispatchQueue::context() const
{
    return m_context;
}
