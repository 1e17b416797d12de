#pragma once

#include "platform/core/error.h"

#include <QObject>
#include <QString>
#include <QStringList>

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
    };

    explicit SingleInstance(QObject *parent = nullptr);

    Claim claim(const QString &bundleId, const QStringList &arguments, Error *error = nullptr);

Q_SIGNALS:
    // A later launch of the same application, with its arguments.
    void launchRequested(const QStringList &arguments, bool hidden);
};

} // namespace vx
