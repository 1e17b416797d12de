#include "src/engine/server/enginelane.h"

#include "platform/core/log.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <exception>

namespace
{

QThreadPool &lane()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        // A cleaning running as the application quits ends before the engine goes.
        if (QCoreApplication *application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit,
                [created] { created->waitForDone(); });
        return created;
    }();
    return *pool;
}

} // namespace

namespace EngineLane
{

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
    });
}

} // namespace EngineLane
