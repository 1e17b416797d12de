#include "platform/core/mainthread.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace vx::MainThread
{

namespace
{

    struct Call {
        const std::function<void()> *work = nullptr;
        std::exception_ptr failure;
        bool done = false;
    };

    struct Calls {
        std::mutex mutex;
        // Wakes the main thread in waitServing: a call came, or a condition may hold now.
        std::condition_variable mainWakes;
        // Wakes the threads whose calls were run.
        std::condition_variable callsDone;
        std::deque<Call *> pending;
        quint64 wakes = 0;
    };

    Calls &calls()
    {
        static Calls *shared = new Calls; // outlives every thread that may still call
        return *shared;
    }

    // Runs the calls waiting, on the main thread.
    void runPending()
    {
        Calls &c = calls();
        for (;;) {
            Call *call = nullptr;
            {
                const std::lock_guard lock(c.mutex);
                if (c.pending.empty())
                    return;
                call = c.pending.front();
                c.pending.pop_front();
            }
            std::exception_ptr failure;
            try {
                (*call->work)();
            } catch (...) {
                failure = std::current_exception();
            }
            {
                const std::lock_guard lock(c.mutex);
                call->failure = failure;
                call->done = true;
            }
            c.callsDone.notify_all();
        }
    }

} // namespace

bool isCurrent()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

void call(const std::function<void()> &work)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        work();
        return;
    }
    Calls &c = calls();
    Call call;
    call.work = &work;
    {
        const std::lock_guard lock(c.mutex);
        c.pending.push_back(&call);
    }
    c.mainWakes.notify_all();
    // Served by the event loop, unless waitServing takes it first.
    QMetaObject::invokeMethod(application, &runPending, Qt::QueuedConnection);
    std::unique_lock lock(c.mutex);
    c.callsDone.wait(lock, [&] { return call.done; });
    if (call.failure)
        std::rethrow_exception(call.failure);
}

void waitServing(const std::function<bool()> &done)
{
    Calls &c = calls();
    for (;;) {
        {
            std::unique_lock lock(c.mutex);
            if (done())
                return;
            const quint64 wakes = c.wakes;
            // The timeout is a safety net for conditions nobody wakes for (a thread's end).
            c.mainWakes.wait_for(lock, std::chrono::milliseconds(20),
                [&] { return !c.pending.empty() || c.wakes != wakes; });
        }
        runPending();
    }
}

void wake()
{
    Calls &c = calls();
    {
        const std::lock_guard lock(c.mutex);
        ++c.wakes;
    }
    c.mainWakes.notify_all();
}

} // namespace vx::MainThread
