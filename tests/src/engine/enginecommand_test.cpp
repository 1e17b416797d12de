#include "model/appservices.h"
#include "model/vxattributedstringarray.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "platform/core/utf8.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/dbusnames.h"
#include "platform/dbus/dbusvalues.h"
#include "platform/dbus/eventserver.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/core/statsmanager.h"
#include "src/engine/core/vxengine.h"
#include "src/engine/files/batchfileprocessor.h"
#include "src/engine/server/enginecommand.h"
#include "src/engine/server/enginefunctions.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "custom_cleaner_support.h"
#include "tests/support/spinuntil.h"

#include <functional>

#include <unistd.h>

namespace
{

// Records what the dispatch asks of the application.
class RecordingServices : public VXApplicationServices
{
public:
    explicit RecordingServices(bool agent)
        : agent(agent)
    {
    }
    bool agentMode() const override { return agent; }
    void tickleAgentModeTimer() override { calls.append(QStringLiteral("tickle")); }
    void convertFromAgentModeToStandardApp(bool showPreferences) override
    {
        calls.append(showPreferences ? QStringLiteral("convert+prefs") : QStringLiteral("convert"));
    }
    void showPreferencePanel() override { calls.append(QStringLiteral("prefs")); }
    void addModelessMessage(const QVariantMap &) override { }

    bool agent;
    QStringList calls;
};

// The parameters of the command event carrying the request.
QVariantMap commandEvent(const QVariantMap &request)
{
    return { { QString::fromLatin1(vx::AppleEvent::DataKey), vx::PropertyList::write(request) } };
}

class EngineCommands : public ::testing::Test
{
protected:
    void install(bool agent)
    {
        services = std::make_shared<RecordingServices>(agent);
        VXApplicationServices::install(services);
    }
    void TearDown() override
    {
        VXApplicationServices::install(nullptr);
        pasteboard.releaseGlobally();
    }

    static QVariantMap event(const QVariantMap &request) { return commandEvent(request); }

    std::shared_ptr<RecordingServices> services;
    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
};

TEST_F(EngineCommands, OnlyTheEncodingListAndOptionedFileCleaningAnswer)
{
    install(true);
    const std::optional<QVariant> list = DispatchEngineCommand(QStringLiteral("textEncodingList"));
    ASSERT_TRUE(list);
    const QVariantList names = list->toList();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_TRUE(names.first().toString().startsWith(QStringLiteral("Unicode")));

    vx::LogCapture log;
    for (const char *command : { "quit", "openApp", "cleanText", "", "textencodinglist", "bogus" })
        EXPECT_FALSE(DispatchEngineCommand(QString::fromLatin1(command))) << command;
}

// Only a token of the registry is known: a display name, a pseudo token or nothing is not.
TEST_F(EngineCommands, KnowsCleanerTokenAnswersForTokensOnly)
{
    install(true);
    const std::pair<QVariant, bool> cases[] = {
        { QStringLiteral("#NOTHING"), true },
        { QStringLiteral("#STRIP_GT_1SPACE"), true },
        { QStringLiteral("#NO_SUCH_TOKEN"), false },
        { EngineNameFromToken(QStringLiteral("#STRIP_GT_1SPACE")), false },
        { QStringLiteral("#GOSUB:anything"), false },
        { QString(), false },
        { QVariant(), false },
        { 42, false },
    };
    for (const auto &[token, known] : cases) {
        const std::optional<QVariant> answer
            = DispatchEngineCommand(QStringLiteral("knowsCleanerToken"), token);
        ASSERT_TRUE(answer) << token.toString().toStdString();
        EXPECT_EQ(answer->typeId(), QMetaType::Bool);
        EXPECT_EQ(answer->toBool(), known) << token.toString().toStdString();
    }
}

// What each command asks of the application, in agent mode and as a regular application.
TEST_F(EngineCommands, AgentOperations)
{
    const struct {
        const char *command;
        bool agent;
        QStringList calls;
    } cases[] = {
        { "textEncodingList", true, { "tickle" } },
        { "cleanText", true, { "tickle" } },
        { "cleanFiles", true, { "tickle" } },
        { "cleanFiles:withOptions:", true, { "tickle" } },
        { "quit", true, {} },
        { "bogus", true, {} },
        { "openApp", true, { "convert" } },
        { "showGeneralPrefs", true, { "convert+prefs" } },
        { "showGeneralPrefs", false, { "prefs" } },
    };
    for (const auto &c : cases) {
        install(c.agent);
        vx::LogCapture log;
        DispatchEngineCommand(QString::fromLatin1(c.command), pasteboard.name());
        EXPECT_EQ(services->calls, c.calls) << c.command << (c.agent ? " (agent)" : "");
    }
}

TEST_F(EngineCommands, ShowingThePreferencesChoosesTheGeneralPane)
{
    install(false);
    vx::UserDefaults &defaults = vx::UserDefaults::standard();
    defaults.setObject(QStringLiteral("prefs.advanced"), QStringLiteral("AppLastPreferenceView"));
    vx::LogCapture log;
    DispatchEngineCommand(QStringLiteral("showGeneralPrefs"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("AppLastPreferenceView")), "prefs.general");
    EXPECT_TRUE(log.contains(QStringLiteral("Show General Preferences in Vermilox 7")));
}

TEST_F(EngineCommands, CleanTextCleansEveryElementOfAnArray)
{
    install(true);
    VXAttributedStringArray::arrayWithStrings(
        { vx::AttributedString("one\rtwo"), vx::AttributedString("three") })
        ->writeToPasteboard(pasteboard);

    EXPECT_FALSE(DispatchEngineCommand(
        QStringLiteral("cleanText"), pasteboard.name(), QStringLiteral("#CONVERT_TO_UPPERCASE")));

    const VXAttributedStringArrayPtr cleaned
        = VXAttributedStringArray::readFromPasteboard(pasteboard);
    ASSERT_TRUE(cleaned);
    QStringList strings;
    for (const vx::AttributedString &text : cleaned->items())
        strings.append(text.string());
    EXPECT_EQ(strings, (QStringList { "ONE\rTWO", "THREE" }));
}

TEST_F(EngineCommands, CleanFilesCleansTheNamedFilesAndFolders)
{
    install(true);
    QTemporaryDir folder;
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const auto read = [&](const QString &name) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QDir(folder.path()).mkdir("inner");
    ASSERT_TRUE(write("inner/a.txt", "first\rline\r"));
    ASSERT_TRUE(write("b.txt", "second"));
    ASSERT_TRUE(write("c.txt", "third"));

    vx::LogCapture log;
    vx::Error error;
    DispatchEngineCommand(QStringLiteral("cleanFiles"),
        QVariantList { folder.filePath("inner"), folder.filePath("b.txt"), 7 },
        QStringLiteral("#CONVERT_TO_UPPERCASE"), &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(read("inner/a.txt"), "FIRST\rLINE\r");
    EXPECT_EQ(read("b.txt"), "SECOND");
    EXPECT_EQ(read("c.txt"), "third");
    // A run that cleaned nothing is no success.
    DispatchEngineCommand(
        QStringLiteral("cleanFiles"), QVariantList { folder.filePath("c.txt") }, QString(), &error);
    EXPECT_EQ(error.code, EngineCommandFilesNotCleaned);
    EXPECT_EQ(read("c.txt"), "third");

    // The run's log lines and its failures are answered, so the sender can show them.
    const std::optional<QVariant> reply = DispatchEngineCommand(
        QStringLiteral("cleanFiles:withOptions:"), QVariantList { folder.filePath("c.txt") },
        QVariantMap { { "cleanerName", "#CONVERT_TO_UPPERCASE" } });
    EXPECT_EQ(read("c.txt"), "THIRD");
    ASSERT_TRUE(reply);
    const QVariantList lines = reply->toMap().value(QStringLiteral("log")).toList();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(reply->toMap().value(QStringLiteral("failures")).toList().isEmpty());
    EXPECT_EQ(lines.first().toString(), "---CleanFiles---");
    EXPECT_EQ(lines.last().toString(), "--end---");
    EXPECT_TRUE(log.contains(QStringLiteral("---CleanFiles---")));

    // Options that are no dictionary name no cleaner: nothing is cleaned, and the log says so.
    ASSERT_TRUE(write("d.txt", "fourth"));
    DispatchEngineCommand(QStringLiteral("cleanFiles:withOptions:"),
        QVariantList { folder.filePath("d.txt") }, QStringLiteral("#CONVERT_TO_UPPERCASE"));
    EXPECT_EQ(read("d.txt"), "fourth");
    EXPECT_TRUE(log.contains(QStringLiteral("Cleaner Name undefined")));
}

// A command that raises the platform's exception answers nothing and leaves a log line.
TEST_F(EngineCommands, APasteboardWithoutANameIsLoggedNotRaised)
{
    install(true);
    vx::LogCapture log;
    EXPECT_FALSE(
        DispatchEngineCommand(QStringLiteral("cleanText"), 42, QStringLiteral("#NOTHING")));
    EXPECT_TRUE(log.contains(QStringLiteral("cleanText")));
}

// A pasteboard that cannot be cleaned is answered with an error, never taken for a success;
// so is a command that raised.
TEST_F(EngineCommands, ACleanTextThatFailedAnswersAnError)
{
    install(true);
    ASSERT_GT(pasteboard.replaceWithString(
                  QStringLiteral("Fine"), QString::fromLatin1(vx::PasteboardTypeString)),
        0);
    QVariantMap reply;
    const QVariantMap request { { "command", "cleanText" }, { "param1", pasteboard.name() },
        { "param2", "#CONVERT_TO_UPPERCASE" } };
    EXPECT_FALSE(HandleEngineCommandEvent(event(request), reply));
    EXPECT_EQ(pasteboard.stringForType(QString::fromLatin1(vx::PasteboardTypeString)), "FINE");

    QFile contents(vx::Pasteboard::storePath() + QStringLiteral("/") + pasteboard.name()
        + QStringLiteral("/contents"));
    ASSERT_TRUE(contents.open(QIODevice::ReadWrite));
    ASSERT_TRUE(contents.resize(contents.size() - 3));
    contents.close();
    vx::LogCapture log;
    const vx::Error damaged = HandleEngineCommandEvent(event(request), reply);
    EXPECT_TRUE(damaged);
    EXPECT_EQ(damaged.code, vx::PasteboardStoreIOFailed);

    const vx::Error raised
        = HandleEngineCommandEvent(event({ { "command", "cleanText" }, { "param1", 42 } }), reply);
    EXPECT_EQ(raised.domain, QLatin1String(EngineCommandErrorDomain));
    EXPECT_TRUE(reply.isEmpty());
}

// A text handed over as an open file is read; the answer says whether the cleaner left it as
// it was, and only a changed text is put on the pasteboard, line breaks as they came. A text
// that is not UTF-8 is not cleaned at all.
TEST_F(EngineCommands, CleanTextFileAnswersWhetherTheTextChangedAndWritesOnlyAChange)
{
    install(true);
    QTemporaryDir folder;
    const auto withFile = [&](const QByteArray &text, const QString &cleaner,
                              const vx::Pasteboard &pasteboard, QVariantMap &reply) {
        QFile file(folder.filePath(QStringLiteral("text.txt")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(text) != text.size())
            return vx::Error(QStringLiteral("test"), 1, QStringLiteral("not written"));
        file.close();
        if (!file.open(QIODevice::ReadOnly))
            return vx::Error(QStringLiteral("test"), 2, QStringLiteral("not opened"));
        QVariantMap parameters = event({ { "command", "cleanTextFile" },
            { "param1", pasteboard.name() }, { "param2", cleaner } });
        parameters.insert(QString::fromLatin1(vx::AppleEvent::FileKey),
            QVariant::fromValue(QDBusUnixFileDescriptor(file.handle())));
        return HandleEngineCommandEvent(parameters, reply);
    };
    const QString strip = QStringLiteral("#STRIP_GT_1SPACE");
    // Long enough to be read in slices, with sequences of two, three and four bytes that the
    // slices' ends cut through.
    QByteArray longText;
    while (longText.size() < 3 * 1024 * 1024 + 7)
        longText += "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 line\n";
    const struct {
        QByteArray text;
        QString cleaner;
        QVariantMap answer;
        QString onPasteboard; // null: nothing written
    } cases[] = {
        { "Two  spaces, caf\xc3\xa9\n", QStringLiteral("#NOTHING"),
            { { "cleanerKnown", true }, { "textUnchanged", true } }, QString() },
        { "one\r\ntwo  three", QStringLiteral("#NOTHING"),
            { { "cleanerKnown", true }, { "textUnchanged", true } }, QString() },
        { "one\r\ntwo  three", strip, { { "cleanerKnown", true }, { "textUnchanged", false } },
            QStringLiteral("one\r\ntwo three") },
        { "Two  spaces, caf\xc3\xa9\n", QStringLiteral("#CONVERT_TO_UPPERCASE"),
            { { "cleanerKnown", true }, { "textUnchanged", false } },
            QStringLiteral("TWO  SPACES, CAF\u00c9\n") },
        { longText, QStringLiteral("#NOTHING"),
            { { "cleanerKnown", true }, { "textUnchanged", true } }, QString() },
        { "\xEF\xBB\xBFmarked", QStringLiteral("#NOTHING"),
            { { "cleanerKnown", true }, { "textUnchanged", true } }, QString() },
        { "caf\xe9  Latin-1\n", QStringLiteral("#NOTHING"),
            { { "cleanerKnown", true }, { "textNotUtf8", true } }, QString() },
        { longText + "\xc3", QStringLiteral("#NOTHING"),
            { { "cleanerKnown", true }, { "textNotUtf8", true } }, QString() },
        { "caf\xe9  Latin-1\n", strip, { { "cleanerKnown", true }, { "textNotUtf8", true } },
            QString() },
        { "text", QStringLiteral("#NO_SUCH_TOKEN"), { { "cleanerKnown", false } }, QString() },
        { "text", EngineNameFromToken(strip), { { "cleanerKnown", false } }, QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString() + " " + c.cleaner.toStdString());
        const auto counted = [] {
            return StatsManager::statistics().value(StatsManager::TextsizeKey).toULongLong();
        };
        const quint64 countedBefore = counted();
        vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
        const auto release = qScopeGuard([&] { pasteboard.releaseGlobally(); });
        ASSERT_EQ(pasteboard.clearContents(), 1); // the sender's, made before it asks
        QVariantMap reply;
        ASSERT_FALSE(withFile(c.text, c.cleaner, pasteboard, reply));
        EXPECT_EQ(vx::PropertyList::read(reply.value(QStringLiteral("data")).toByteArray()).toMap(),
            c.answer);
        EXPECT_EQ(pasteboard.stringForType(QString::fromLatin1(vx::PasteboardTypeString)),
            c.onPasteboard);
        EXPECT_EQ(pasteboard.changeCount(), c.onPasteboard.isNull() ? 1 : 2);
        // Counted as a run over the whole text, in UTF-16 units.
        const bool ran = c.answer.value(QStringLiteral("cleanerKnown")).toBool()
            && !c.answer.contains(QStringLiteral("textNotUtf8"));
        EXPECT_EQ(counted() - countedBefore, ran ? quint64(vx::textOfUtf8(c.text).size()) : 0);
    }
}

// A sender that hands over a file for the result gets the cleaned text there, and no
// pasteboard is touched; a text left as it was writes nothing, and a result that cannot be
// written is an error, never a success.
TEST_F(EngineCommands, CleanTextFileWritesTheResultIntoTheFileHandedOver)
{
    install(true);
    QTemporaryDir folder;
    const struct {
        QByteArray text;
        QString cleaner;
        bool outputWritable;
        QVariantMap answer; // empty: an error
        QByteArray written;
    } cases[] = {
        { "one\r\ntwo  three", QStringLiteral("#STRIP_GT_1SPACE"), true,
            { { "cleanerKnown", true }, { "textUnchanged", false } }, "one\r\ntwo three" },
        { "caf\xc3\xa9 au lait", QStringLiteral("#CONVERT_TO_UPPERCASE"), true,
            { { "cleanerKnown", true }, { "textUnchanged", false } }, "CAF\xc3\x89 AU LAIT" },
        { "left  alone", QStringLiteral("#NOTHING"), true,
            { { "cleanerKnown", true }, { "textUnchanged", true } }, "" },
        { "caf\xe9", QStringLiteral("#CONVERT_TO_UPPERCASE"), true,
            { { "cleanerKnown", true }, { "textNotUtf8", true } }, "" },
        { "text", QStringLiteral("#NO_SUCH_TOKEN"), true, { { "cleanerKnown", false } }, "" },
        { "lower", QStringLiteral("#CONVERT_TO_UPPERCASE"), false, {}, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + c.cleaner.toStdString());
        QFile input(folder.filePath(QStringLiteral("in.txt")));
        ASSERT_TRUE(input.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(input.write(c.text), c.text.size());
        input.close();
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const QString outputPath = folder.filePath(QStringLiteral("out.txt"));
        QFile::remove(outputPath);
        QFile output(outputPath);
        ASSERT_TRUE(output.open(QIODevice::WriteOnly)); // created empty
        if (!c.outputWritable) {
            output.close();
            ASSERT_TRUE(output.open(QIODevice::ReadOnly));
        }
        QVariantMap parameters = event({ { "command", "cleanTextFile" }, { "param2", c.cleaner } });
        parameters.insert(QString::fromLatin1(vx::AppleEvent::FileKey),
            QVariant::fromValue(QDBusUnixFileDescriptor(input.handle())));
        parameters.insert(QString::fromLatin1(vx::AppleEvent::OutputFileKey),
            QVariant::fromValue(QDBusUnixFileDescriptor(output.handle())));
        const qint64 pasteboardBefore = pasteboard.changeCount();
        QVariantMap reply;
        const vx::Error error = HandleEngineCommandEvent(parameters, reply);
        output.close();
        EXPECT_EQ(bool(error), c.answer.isEmpty());
        EXPECT_EQ(vx::PropertyList::read(reply.value(QStringLiteral("data")).toByteArray()).toMap(),
            c.answer);
        QFile written(outputPath);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), c.written);
        EXPECT_EQ(pasteboard.changeCount(), pasteboardBefore);
    }
}

// No open file, or one that cannot be read as a regular file, is an error and writes nothing.
TEST_F(EngineCommands, CleanTextFileWithoutAReadableFileAnswersAnError)
{
    install(true);
    const QVariantMap request { { "command", "cleanTextFile" }, { "param1", pasteboard.name() },
        { "param2", "#CONVERT_TO_UPPERCASE" } };
    QVariantMap reply;
    EXPECT_EQ(HandleEngineCommandEvent(event(request), reply).code, vx::EventParameterMissing);

    ASSERT_EQ(pasteboard.clearContents(), 1);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ASSERT_EQ(::write(pipe[1], "text", 4), 4);
    QTemporaryDir folder;
    QFile writeOnly(folder.filePath(QStringLiteral("out.txt")));
    ASSERT_TRUE(writeOnly.open(QIODevice::WriteOnly));
    ASSERT_EQ(writeOnly.write("text"), 4);
    ASSERT_TRUE(writeOnly.flush());
    vx::LogCapture log;
    for (const int fd : { pipe[0], writeOnly.handle() }) {
        QVariantMap parameters = event(request);
        parameters.insert(QString::fromLatin1(vx::AppleEvent::FileKey),
            QVariant::fromValue(QDBusUnixFileDescriptor(fd)));
        const vx::Error error = HandleEngineCommandEvent(parameters, reply);
        EXPECT_EQ(error.domain, QLatin1String(EngineCommandErrorDomain)) << fd;
        EXPECT_EQ(error.code, EngineCommandFileUnreadable) << fd;
        EXPECT_TRUE(reply.isEmpty());
    }
    ::close(pipe[0]);
    ::close(pipe[1]);
    EXPECT_EQ(pasteboard.changeCount(), 1);
}

TEST_F(EngineCommands, TheEventCarriesRequestAndReplyAsPropertyLists)
{
    install(true);
    QVariantMap reply;
    EXPECT_FALSE(HandleEngineCommandEvent(
        event({ { "command", "textEncodingList" }, { "param1", 1 } }), reply));
    vx::PropertyList::Format format = vx::PropertyList::Format::Binary;
    const QVariant names = vx::PropertyList::read(
        reply.value(QStringLiteral("data")).toByteArray(), nullptr, &format);
    EXPECT_EQ(format, vx::PropertyList::Format::Xml);
    EXPECT_FALSE(names.toList().isEmpty());

    for (const QVariantMap &request : { QVariantMap { { "command", "reset!" } },
             QVariantMap { { "command", 7 } }, QVariantMap {} }) {
        reply.clear();
        EXPECT_FALSE(HandleEngineCommandEvent(event(request), reply));
        EXPECT_TRUE(reply.isEmpty());
    }
}

TEST_F(EngineCommands, UnreadableDataIsRefusedAndMissingDataIsAnEmptyRequest)
{
    install(true);
    vx::LogCapture log;
    QVariantMap reply;
    // Data that cannot be read is refused, never answered as a success.
    EXPECT_TRUE(HandleEngineCommandEvent(
        { { QStringLiteral("data"), QByteArray("<plist><dict><key>command") } }, reply));
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_TRUE(services->calls.isEmpty());

    log.clear();
    EXPECT_FALSE(HandleEngineCommandEvent({}, reply));
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_TRUE(services->calls.isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

// Another process's connection to the event server of this one, where the engine's handler of
// its command event is installed.
class AnotherProcess
{
public:
    AnotherProcess()
    {
        vx::EventServer &server = vx::EventServer::shared();
        if (!server.isInstalled(VXEngine::EventClass, VXEngine::CommandEventID))
            server.install(
                VXEngine::EventClass, VXEngine::CommandEventID, HandleEngineCommandEvent);
    }
    ~AnotherProcess() { QDBusConnection::disconnectFromBus(Name); }

    bool isConnected() const { return bus.isConnected(); }

    QDBusPendingCall send(const QVariantMap &request, int timeout = 10000)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QDBusConnection::sessionBus().baseService(), QLatin1String(vx::dbus::AppleEventsPath),
            QLatin1String(vx::dbus::AppleEventsInterface),
            QLatin1String(vx::dbus::AppleEventsSendMethod));
        call.setArguments({ VXEngine::EventClass, VXEngine::CommandEventID,
            QVariant::fromValue(commandEvent(request)) });
        return bus.asyncCall(call, timeout);
    }

private:
    inline static const QString Name = QStringLiteral("another process");
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, Name);
};

// A text another process asks to clean is cleaned off the thread the requests arrive on, which
// also draws the windows: that thread goes on while the engine is busy, and the answer comes
// once the cleaning is done.
TEST_F(EngineCommands, ATextAnotherProcessAsksToCleanLeavesTheMainThreadFree)
{
    install(true);
    const QString type = QString::fromLatin1(vx::PasteboardTypeString);
    ASSERT_GT(pasteboard.replaceWithString(QStringLiteral("one  two"), type), 0);
    AnotherProcess other;
    ASSERT_TRUE(other.isConnected());

    // The engine held to itself by the main thread: the request waits for it, and the main
    // thread turns meanwhile.
    std::optional<std::unique_lock<std::shared_mutex>> busy(std::in_place, ActionEngine::runLock());
    QDBusPendingCall pending = other.send({ { "command", "cleanText" },
        { "param1", pasteboard.name() }, { "param2", "#STRIP_GT_1SPACE" } });
    QDBusPendingCallWatcher watcher(pending); // its signal wakes the loop
    bool turned = false;
    QTimer turning; // a timer of the test's own: it cannot fire after the test
    turning.setSingleShot(true);
    QObject::connect(&turning, &QTimer::timeout, [&] { turned = true; });
    turning.start(300);
    ASSERT_TRUE(vxtest::spinUntil([&] { return turned; }));
    EXPECT_FALSE(pending.isFinished());

    busy.reset();
    ASSERT_TRUE(vxtest::spinUntil([&] { return pending.isFinished(); }));
    EXPECT_EQ(pending.reply().type(), QDBusMessage::ReplyMessage)
        << pending.reply().errorMessage().toStdString();
    EXPECT_EQ(pasteboard.stringForType(type), QStringLiteral("one two"));
}

class EngineRequests : public customcleaner::CustomCleanerTest
{
protected:
    void SetUp() override
    {
        CustomCleanerTest::SetUp();
        VXApplicationServices::install(std::make_shared<RecordingServices>(true));
    }
    void TearDown() override
    {
        VXApplicationServices::install(nullptr);
        pasteboard.releaseGlobally();
        CustomCleanerTest::TearDown();
    }

    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
};

// A request is read once, where it arrives: the cleaner it names, by name or token, is the one
// that runs, also when the cleaners are rebuilt while it waits for its turn (here the name
// passes to another cleaner meanwhile). So for a text on a pasteboard and for each file of a
// batch, which runs on workers of its own. ("cleanFiles" without options passes its cleaner the
// same way, but runs to its end on the thread the requests arrive on: no rebuild can come
// between.)
TEST_F(EngineRequests, ARequestRunsTheCleanerItNamedWhenItArrived)
{
    const QString shout = addCleaner({ customcleaner::apply(customcleaner::upperCase) });
    const QString quiet = addCleaner({ customcleaner::apply("#CONVERT_TO_LOWERCASE") });
    const auto name = [&](const QString &uuid, const QString &name) {
        store.renameID(uuid, name);
        engine.resetActions();
    };
    name(shout, "Shout");
    name(quiet, "Quiet");
    const QString type = QString::fromLatin1(vx::PasteboardTypeString);
    // More files than the batch has workers: the last ones begin only once the cleaners were
    // rebuilt.
    QTemporaryDir folder;
    QStringList files;
    for (int i = 0; i <= BatchFileProcessor::workerCount(); ++i)
        files.append(folder.filePath(QStringLiteral("words%1.txt").arg(i)));
    AnotherProcess other;
    ASSERT_TRUE(other.isConnected());
    // A command, given its cleaner, after its text is put where it reads it; and where the
    // cleaned text is then.
    const struct {
        const char *command;
        std::function<QVariantMap(const QString &cleaner)> ask;
        std::function<QString()> cleaned;
    } commands[] = {
        { "cleanText",
            [&](const QString &cleaner) {
                EXPECT_GT(pasteboard.replaceWithString(QStringLiteral("Mixed Words"), type), 0);
                return QVariantMap { { "command", "cleanText" }, { "param1", pasteboard.name() },
                    { "param2", cleaner } };
            },
            [&] { return pasteboard.stringForType(type); } },
        { "cleanFiles:withOptions:",
            [&](const QString &cleaner) {
                for (const QString &path : std::as_const(files)) {
                    QFile write(path);
                    EXPECT_TRUE(write.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    write.write("Mixed Words");
                }
                return QVariantMap { { "command", "cleanFiles:withOptions:" }, { "param1", files },
                    { "param2", QVariantMap { { "cleanerName", cleaner } } } };
            },
            // Every file's text, once each: one text when all were cleaned alike.
            [&] {
                QStringList texts;
                for (const QString &path : std::as_const(files)) {
                    QFile read(path);
                    const QString text = read.open(QIODevice::ReadOnly)
                        ? QString::fromUtf8(read.readAll())
                        : QString();
                    if (!texts.contains(text))
                        texts.append(text);
                }
                return texts.join(u'|');
            } },
    };
    const struct {
        QString cleaner;
        QString cleaned;
    } cases[] = {
        { "shout", "MIXED WORDS" },
        { shout, "MIXED WORDS" },
        { "#CONVERT_TO_UPPERCASE", "MIXED WORDS" },
        { "No Such Cleaner", "Mixed Words" },
    };
    for (const auto &command : commands) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(command.command) + " " + c.cleaner.toStdString());
            name(shout, "Shout");
            name(quiet, "Quiet");
            const QVariantMap request = command.ask(c.cleaner);
            ASSERT_EQ(EngineRequestsInProgress(), 0);
            std::optional<std::unique_lock<std::shared_mutex>> busy(
                std::in_place, ActionEngine::runLock());
            QDBusPendingCall pending = other.send(request);
            QDBusPendingCallWatcher watcher(pending);
            // Read, and waiting for the engine.
            ASSERT_TRUE(vxtest::spinUntil([] { return EngineRequestsInProgress() > 0; }));
            name(shout, "Was Shout");
            name(quiet, "Shout");
            ASSERT_EQ(EngineTokenFromName(QStringLiteral("shout")), quiet);

            busy.reset();
            ASSERT_TRUE(vxtest::spinUntil([&] { return pending.isFinished(); }));
            EXPECT_EQ(pending.reply().type(), QDBusMessage::ReplyMessage)
                << pending.reply().errorMessage().toStdString();
            ASSERT_TRUE(vxtest::spinUntil([] { return EngineRequestsInProgress() == 0; }));
            EXPECT_EQ(command.cleaned(), c.cleaned);
        }
    }
}

// Short texts sent together are each cleaned as CleanText cleans a text and answered in their
// order; a command the engine cannot take whole is an error, and one with an unknown cleaner
// cleans nothing.
TEST_F(EngineCommands, CleanTextsAnswersEachTextInItsOrder)
{
    install(true);
    AnotherProcess other;
    ASSERT_TRUE(other.isConnected());
    const auto send = [&](const QVariant &texts, const QString &cleaner) {
        QDBusPendingCall pending = other.send(
            { { "command", "cleanTexts" }, { "param1", texts }, { "param2", cleaner } }, 60000);
        QDBusPendingCallWatcher watcher(pending);
        EXPECT_TRUE(vxtest::spinUntil([&] { return pending.isFinished(); }, 60000));
        return pending.reply();
    };
    const auto answer = [](const QDBusMessage &reply) {
        const QVariantMap parameters = vx::dbus::plainValue(reply.arguments().value(0)).toMap();
        return vx::PropertyList::read(parameters.value(QStringLiteral("data")).toByteArray())
            .toMap();
    };

    const QStringList texts { "one  two", "", "a\r\nb  c", QString(3, QChar(0xE9)) };
    const QDBusMessage cleaned = send(QVariant(texts), QStringLiteral("#STRIP_GT_1SPACE"));
    ASSERT_EQ(cleaned.type(), QDBusMessage::ReplyMessage) << cleaned.errorMessage().toStdString();
    QVariantList expected;
    for (const QString &text : texts)
        expected.append(ApplyCleanerToString(text, QStringLiteral("#STRIP_GT_1SPACE")));
    EXPECT_EQ(answer(cleaned), (QVariantMap { { "cleanerKnown", true }, { "texts", expected } }));

    EXPECT_EQ(answer(send(QVariant(texts), QStringLiteral("UPPERCASE"))),
        (QVariantMap { { "cleanerKnown", false } }));

    const struct {
        const char *what;
        QVariant texts;
    } refused[] = {
        { "no array", QStringLiteral("one") },
        { "not only texts", QVariantList { "one", 2 } },
        { "too many texts", QVariant(QStringList(257, QStringLiteral("x"))) },
        { "too many characters", QVariant(QStringList(2, QString(128 * 1024 + 1, u'x'))) },
    };
    for (const auto &r : refused) {
        const QDBusMessage reply = send(r.texts, QStringLiteral("#STRIP_GT_1SPACE"));
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << r.what;
    }
}

} // namespace
