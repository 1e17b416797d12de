#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

namespace vx
{
class UserDefaults;
}

// What the model and the engine ask of the application delegate. The application shell
// implements it and installs it at launch; until then installed() is null and callers act as
// a regular (not agent-mode) application with no windows to show.
class VXApplicationServices
{
public:
    virtual ~VXApplicationServices() = default;

    // True when the process was started with "--agent": hidden, as an engine for the other
    // deliverables.
    virtual bool agentMode() const = 0;
    // In agent mode re-arms the idle timer after which the hidden application quits.
    virtual void tickleAgentModeTimer() = 0;
    // In agent mode starts a regular instance of the application (showing the general
    // preferences when asked) and ends the hidden one.
    virtual void convertFromAgentModeToStandardApp(bool showGeneralPreferences) = 0;
    // Opens the preferences window on the pane named by "AppLastPreferenceView".
    virtual void showPreferencePanel() = 0;
    // Queues a modeless notice {"title", "message", optional "time", "autoClose",
    // "showClose"}.
    virtual void addModelessMessage(const QVariantMap &notice) = 0;

    static void install(std::shared_ptr<VXApplicationServices> services);
    static std::shared_ptr<VXApplicationServices> installed();
};

// Where long batch work reports its progress, one line at a time (the batch window).
class VXLogger
{
public:
    virtual ~VXLogger() = default;
    virtual void writeLog(const QString &line) = 0;
};

// The line goes to the logger, or to the system log when there is none.
void VXWriteLog(VXLogger *logger, const QString &line);

// The application defaults the engine reads and the shell keeps.
namespace VXApplicationDefaults
{

inline const QString StatisticsTotalCountKey = QStringLiteral("StatisticsTotalCount");
inline const QString StatisticsTextsizeKey = QStringLiteral("StatisticsTextsize");
inline const QString StatisticsCleanersKey = QStringLiteral("StatisticsCleaners");
inline const QString StatisticsLaunchFirstTimeKey = QStringLiteral("StatisticsLaunchFirstTime");
inline const QString StatisticsLaunchCountKey = QStringLiteral("StatisticsLaunchCount");
inline const QString WrapOptionsKey = QStringLiteral("WrapOptions");
inline const QString WrapOptionsDefaultKey = QStringLiteral("WrapOptionsDefault");

// At launch: registers the statistics so they read as numbers before their first write, and
// writes both wrap settings anew (they are reset at every launch).
void setupDefaultPreferences(vx::UserDefaults &defaults);
// At launch of the regular application: the day of the first launch, when none is stored.
void recordFirstLaunch(vx::UserDefaults &defaults, qint64 today);
// At termination: one more launch, counted only outside agent mode.
void countLaunch(const VXApplicationServices &services, vx::UserDefaults &defaults);

} // namespace VXApplicationDefaults
