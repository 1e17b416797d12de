#include "src/engine/server/enginelane.h"

#include "model/appservices.h"
#include "platform/core/log.h"
#include "platform/core/mainthread.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>

namespace
{

QThreadPool &lane()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(EngineLane::maxConcurrentCleanings());
        // A cleaning running as the application quits ends before the engine goes; it may
        // need the main thread meanwhile (a window, the clipboard, the store).
        if (QCoreApplication *application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, [created] {
                vx::MainThread::waitServing([created] { return created->waitForDone(0); });
            });
        return created;
    }();
    return *pool;
}

std::atomic<int> inProgress { 0 };

} // namespace

namespace EngineLane
{

int maxConcurrentCleanings()
{
    // Enough for a few clients at once on any machine; few enough that the texts held at once
    // stay a small multiple of the largest text a request may carry.
    return std::clamp(QThread::idealThreadCount(), 2, 4);
}

void requestStarted()
{
    ++inProgress;
}

void requestEnded()
{
    --inProgress;
    // The agent's idle time starts again from here, on the main thread, where its timer lives.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application,
            [] {
                if (const std::shared_ptr<VXApplicationServices> services
                    = VXApplicationServices::installed())
                    services->tickleAgentModeTimer();
            },
            Qt::QueuedConnection);
}

int requestsInProgress()
{
    return inProgress.load();
}

void runRequest(std::function<void()> work)
{
    requestStarted();
    run([work = std::move(work)] {
        const auto ended = qScopeGuard(requestEnded);
        work();
    });
}

void run(std::function<void()> work)
{
    lane().start([work = std::move(work)] {
        try {
            work();
        } catch (const std::exception &e) {
            vx::log("A cleaning asked of the engine failed: %@", QString::fromUtf8(e.what()));
        } catch (...) {
            vx::log("A cleaning asked of the engine failed");
        }
        vx::MainThread::wake(); // the main thread may be waiting for the lane to be done
    });
}

} // namespace EngineLane
