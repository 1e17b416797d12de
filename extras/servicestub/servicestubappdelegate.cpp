/*
 * Holds the quit delay from construction; it starts to run at the launch call, on the event loop.
 */
#include "extras/servicestub/servicestubappdelegate.h"

#include <QCoreApplication>
#include <QTimer>

ServicestubAppDelegate::ServicestubAppDelegate(std::chrono::milliseconds quitDelay, QObject *parent)
    : QObject(parent)
    , m_quitDelay(quitDelay)
{
}

void ServicestubAppDelegate::applicationDidFinishLaunching()
{
    QTimer::singleShot(m_quitDelay, this, [] { QCoreApplication::quit(); });
}
