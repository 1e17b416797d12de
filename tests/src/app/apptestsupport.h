#pragma once
// The real application object of vermilox7 in this test process (offscreen), with the pieces
// of neighbouring libraries that do not exist yet replaced by recorders, and scripted answers
// to its alerts.

#include "agentprocess.h"

#include "platform/core/userdefaults.h"
#include "src/app/appalerts.h"
#include "src/app/appcomponents.h"
#include "src/app/appcontroller.h"

#include <QUuid>

#include <memory>

namespace apptest
{

// Stands in for the documents library.
class RecordingDocuments : public AppDocumentController
{
public:
    bool openDocumentWithContentsOfFile(const QString &path, vx::Error *error) override
    {
        opened.append(path);
        if (failWith && error)
            *error = *failWith;
        return !failWith;
    }
    bool openUntitledDocumentOfType(const QString &type, vx::Error *) override
    {
        untitled.append(type);
        return true;
    }
    bool hasVisibleDocumentWindows() const override { return false; }
    bool reviewUnsavedDocumentsBeforeQuit() override
    {
        ++reviews;
        return allowQuit;
    }
    void addFileMenuItems(QMenu *) override { }

    QStringList opened;
    QStringList untitled;
    std::optional<vx::Error> failWith;
    int reviews = 0;
    bool allowQuit = true;
};

// Stands in for the update checker, a later part of the application.
class RecordingUpdates : public AppUpdateChecker
{
public:
    void setup(bool agentMode) override { setups.append(agentMode); }
    void checkForUpdates() override { ++checks; }
    void checkForBetaUpdates() override { ++betaChecks; }

    QList<bool> setups;
    int checks = 0;
    int betaChecks = 0;
};

// Answers alerts as the test says (the last button when it says nothing) and keeps them.
class ScriptedAlerts : public AppAlerts
{
public:
    int runModal(const Alert &alert) override
    {
        shown.append(alert);
        return answers.isEmpty() ? int(alert.buttons.size()) - 1 : answers.takeFirst();
    }
    QStringList titles() const
    {
        QStringList list;
        for (const Alert &alert : shown)
            list.append(alert.title);
        return list;
    }

    QList<int> answers;
    QList<Alert> shown;
};

// A settings domain of one test.
inline QString uniqueDomain()
{
    // Also a bus name, whose parts may not begin with a digit.
    return QStringLiteral("com.quillfen.test.app.d") + QUuid::createUuid().toString(QUuid::Id128);
}

// An application controller of this process, launched with the arguments and installed as the
// application's services; quits are counted instead of ending the test program.
class LaunchedApp
{
public:
    explicit LaunchedApp(const QStringList &arguments, bool finishLaunching = true)
        : defaults(uniqueDomain())
        , documents(std::make_shared<RecordingDocuments>())
        , updates(std::make_shared<RecordingUpdates>())
        , alerts(std::make_shared<ScriptedAlerts>())
        , controller(std::make_shared<AppController>(defaults, std::chrono::milliseconds(10)))
    {
        AppComponents components;
        components.documents = documents;
        components.updates = updates;
        controller->setComponents(components);
        controller->setDelays({ std::chrono::milliseconds(0), std::chrono::milliseconds(0) });
        controller->setQuitHandler([this] { ++quits; });
        AppAlerts::install(alerts);
        VXApplicationServices::install(controller);
        controller->applicationWillFinishLaunching(arguments);
        if (finishLaunching)
            controller->applicationDidFinishLaunching();
    }
    ~LaunchedApp()
    {
        controller->applicationWillTerminate();
        VXApplicationServices::install(nullptr);
        AppAlerts::install(nullptr);
    }
    LaunchedApp(const LaunchedApp &) = delete;
    LaunchedApp &operator=(const LaunchedApp &) = delete;

    AppController &app() { return *controller; }
    // Runs the work the launch left for the next turns of the event loop (its delays are 0).
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    vx::UserDefaults defaults;
    std::shared_ptr<RecordingDocuments> documents;
    std::shared_ptr<RecordingUpdates> updates;
    std::shared_ptr<ScriptedAlerts> alerts;
    std::shared_ptr<AppController> controller;
    int quits = 0;
};

// A small file of the test.
inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

} // namespace apptest
