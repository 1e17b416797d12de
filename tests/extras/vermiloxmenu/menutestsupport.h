#pragma once
// The menu-bar application over the fixture list file, with a scripted desktop: fakes record
// what would have been done to the application in front.

#include "clients/agent/vxagent.h"
#include "extras/vermiloxmenu/vxmenuappdelegate.h"
#include "extras/vermiloxmenu/vxuielement.h"
#include "platform/core/userdefaults.h"
#include "tests/clients/agent/agenttestsupport.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>

#include <functional>
#include <memory>

namespace menutest
{

// Copies the fixture list file to where the engine client reads it.
inline bool installFixtureList()
{
    agenttest::removeListFile();
    return QFile::copy(qEnvironmentVariable("VERMILOX_TEST_FIXTURES")
            + QStringLiteral("/menu/vermilox7_plugin_info.plist"),
        agenttest::listFilePath());
}

// Settings of their own for each delegate, so no test sees another's.
inline QString freshDefaultsDomain()
{
    static int serial = 0;
    return QStringLiteral("com.quillfen.VermiloxMenu.test%1").arg(++serial);
}

using agenttest::spinUntil;

// What happened, in order: "copy", "paste", "selectall", "activate", "clean:<token>".
struct Journal {
    QStringList events;
    int beeps = 0;
    QStringList notices;
};

// An application in front whose Copy puts `selection` on the clipboard, as a real one would.
class FakeApplication : public VXFrontApplication
{
public:
    struct Behaviour {
        QString selection = QStringLiteral("hello world");
        bool copyChangesClipboard = true;
        bool copyEnabled = true;
        bool hasCopy = true;
        bool hasSelectAll = true;
        bool activates = true;
    };

    FakeApplication(Journal &journal, Behaviour behaviour)
        : m_journal(journal)
        , m_behaviour(std::move(behaviour))
    {
    }

    bool hasCommand(Command command) override
    {
        if (command == Command::Copy)
            return m_behaviour.hasCopy;
        if (command == Command::SelectAll)
            return m_behaviour.hasSelectAll;
        return true;
    }
    bool isCommandEnabled(Command command) override
    {
        return command != Command::Copy || m_behaviour.copyEnabled;
    }
    bool perform(Command command) override
    {
        switch (command) {
        case Command::Copy:
            m_journal.events << QStringLiteral("copy");
            if (m_behaviour.copyChangesClipboard)
                QGuiApplication::clipboard()->setText(m_behaviour.selection);
            break;
        case Command::Paste:
            m_journal.events << QStringLiteral("paste");
            break;
        case Command::SelectAll:
            m_journal.events << QStringLiteral("selectall");
            break;
        }
        return true;
    }
    bool activate() override
    {
        m_journal.events << QStringLiteral("activate");
        return m_behaviour.activates;
    }

private:
    Journal &m_journal;
    Behaviour m_behaviour;
};

// A clock that moves only when waited on.
struct FakeClock {
    qint64 now = 0;
    QList<int> waits;

    VXUIElement::Clock clock()
    {
        return { [this] { return now; },
            [this](int milliseconds) {
                waits << milliseconds;
                now += milliseconds;
                QCoreApplication::processEvents();
            } };
    }
};

// A delegate of the menu-bar application over the fixture list, its desktop scripted.
struct MenuApp {
    Journal journal;
    FakeApplication::Behaviour front;
    FakeClock clock;
    bool canReachApplications = true;
    bool frontWindowKnown = true;
    bool trayAvailable = false;
    Qt::KeyboardModifiers held = Qt::NoModifier;
    QString failingToken = QStringLiteral("#FAILS");
    // Times the main application was started for its list, and whether it could be.
    int engineStarts = 0;
    bool engineCanStart = true;
    std::unique_ptr<vx::UserDefaults> defaults;
    std::unique_ptr<VXAgent> agent;
    std::unique_ptr<VXMenuAppDelegate> delegate;

    // Without the list: a first start, before the main application wrote it.
    explicit MenuApp(bool vermiloxFound = true, bool listed = true)
    {
        if (listed)
            installFixtureList();
        else
            agenttest::removeListFile();
        defaults = std::make_unique<vx::UserDefaults>(freshDefaultsDomain());
        agent = std::make_unique<VXAgent>();
        VXMenuAppDelegate::Desktop desktop;
        desktop.frontWindow = [this] {
            vx::X11Window window;
            if (frontWindowKnown) {
                window.id = 42;
                window.processId = 4242;
                window.title = QStringLiteral("Editor");
            }
            return window;
        };
        desktop.focusedElement = [this](const vx::X11Window &) {
            return std::make_unique<VXUIElement>(
                std::make_unique<FakeApplication>(journal, front), clock.clock());
        };
        desktop.canReachApplications = [this] { return canReachApplications; };
        desktop.hasTray = [this] { return trayAvailable; };
        desktop.cleanClipboard = [this](const QString &token) {
            journal.events << QStringLiteral("clean:") + token;
            if (token == failingToken)
                return false;
            agent->cleanClipboardWithCleaner(token);
            return true;
        };
        desktop.keyboardModifiers = [this] { return held; };
        desktop.beep = [this] { ++journal.beeps; };
        desktop.notify = [this](const QString &message) { journal.notices << message; };
        desktop.startEngineForList = [this] {
            ++engineStarts;
            return engineCanStart;
        };
        desktop.vermiloxFound = vermiloxFound;
        delegate = std::make_unique<VXMenuAppDelegate>(*defaults, *agent, std::move(desktop));
        delegate->changeGroupTo(VXMenuAppDelegate::StandardGroup);
    }
};

} // namespace menutest
