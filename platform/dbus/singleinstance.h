#pragma once

#include "platform/core/error.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace vx
{

// One instance per bundle identifier: the instance is the process that owns the identifier as
// its session-bus name. A later launch hands its arguments to that instance (the core reopen
// event 'aevt'/'rapp', {"----": arguments, "hidn": launched hidden}) and should then exit.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        Owned, // this process is the instance; launch requests of later launches arrive here
        Forwarded, // another instance runs and has the request: exit now
        Failed, // no bus, or the running instance did not take the request (error filled)
        Refused, // the running instance refused the request; the error holds its reason
    };

    explicit SingleInstance(QObject *parent = nullptr);

    // Looks at a later launch's arguments before the launch is taken: an empty answer takes
    // it, any other is the reason it is refused, which that launch is told and reports.
    using LaunchCheck = std::function<QString(const QStringList &arguments)>;
    void setLaunchCheck(LaunchCheck check) { m_check = std::move(check); }

    Claim claim(const QString &bundleId, const QStringList &arguments, Error *error = nullptr);

Q_SIGNALS:
    // A later launch of the same application, with its arguments; emitted from the event
    // loop once that launch has been answered (it was taken), so a handler may ask the
    // person without keeping the launch waiting.
    void launchRequested(const QStringList &arguments, bool hidden);

private:
    LaunchCheck m_check;
};

} // namespace vx
