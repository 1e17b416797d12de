/*
 * Sends requests over the session bus to an agent running as its own process, and checks the
 * replies, the files on disk and a pasteboard. Requests go out through the gdbus tool or as
 * blocking QtDBus messages with typed arguments. The agent has to be started first, since both
 * ways address it by its bundle id. The last test needs no bus: it calls the adaptor in this
 * process and counts how often the idle timer is re-armed.
 */
#include "agentprocess.h"

#include "model/appservices.h"
#include "platform/core/pasteboard.h"
#include "src/app/scriptingadaptor.h"
#include "tests/support/fulldisk.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace
{

using apptest::AgentProcess;

const QString ScriptingPath = QStringLiteral("/com/quillfen/vermilox7/Scripting");
const QString ScriptingInterface = QStringLiteral("com.quillfen.vermilox7.Scripting");
const QString ServicesPath = QStringLiteral("/com/quillfen/vermilox7/Services");
const QString ServicesInterface = QStringLiteral("com.quillfen.vermilox7.Services");
const QString TextType = QString::fromLatin1(vx::PasteboardTypeString);

// Calls a method as a shell script would, through gdbus; its standard output, or nothing when
// the call failed.
std::optional<QString> gdbusCall(const AgentProcess &agent, const QString &method,
    const QStringList &arguments, QString *errorOutput)
{
    QProcess gdbus;
    gdbus.setProgram(QStandardPaths::findExecutable(QStringLiteral("gdbus")));
    // No shell runs here, so quotes inside an argument reach gdbus as part of its own value
    // syntax. The method goes with its interface in front: "CleanText" becomes
    // "com.quillfen.vermilox7.Scripting.CleanText".
    gdbus.setArguments(
        QStringList { "call", "--session", "--dest", agent.bundleId(), "--object-path",
            ScriptingPath, "--method", ScriptingInterface + QLatin1Char('.') + method }
        + arguments);
    gdbus.start();
    // False also when gdbus could not be started or still runs after 15 seconds; errorOutput then
    // keeps what the caller had in it.
    if (!gdbus.waitForFinished(15000))
        return std::nullopt;
    *errorOutput = QString::fromUtf8(gdbus.readAllStandardError());
    // The exit code has a meaning only after a normal exit, so both are checked. The error text is
    // already stored, so a caller that gets nothing back can still print the reason.
    if (gdbus.exitStatus() != QProcess::NormalExit || gdbus.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
}

// Waits up to 15 seconds for the answer. A failure or a timeout comes back as a message of type
// ErrorMessage, so callers check the type.
QDBusMessage call(const AgentProcess &agent, const QString &path, const QString &interface,
    const QString &method, const QVariantList &arguments)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(agent.bundleId(), path, interface, method);
    // The variants' types make up the D-Bus signature: a string and a QVariantMap go out as
    // "sa{sv}". The bad-request table relies on this to ask for signatures that do not exist.
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 15000);
}

// A small text file, "note.txt" in the folder; its path.
QString writeNote(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("note.txt"));
    QFile file(path);
    // Not an ASSERT, which returns without a value and so does not compile in a function that
    // returns a QString.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a note\n");
    return path;
}

TEST(Scripting, ShellScriptsCleanTextAndFilesThroughGdbus)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
        GTEST_SKIP() << "gdbus is not installed";
    AgentProcess agent;
    ASSERT_TRUE(agent.start());

    QString errors;
    // The inner single quotes mark GVariant strings. The reply is a tuple of one string, printed
    // with a comma after its only element.
    EXPECT_EQ(gdbusCall(agent, "CleanText", { "'quiet words'", "'UPPERCASE'" }, &errors),
        "('QUIET WORDS',)")
        << errors.toStdString();

    QTemporaryDir folder;
    const QString path = writeNote(folder);
    QFile file(path);
    // Options travel as a dictionary of variants, and the angle brackets mark the variant.
    // CleanFile returns no value, so success prints an empty tuple.
    EXPECT_EQ(gdbusCall(agent, "CleanFile",
                  { "'" + path + "'", "{'cleanerName': <'#CONVERT_TO_UPPERCASE'>}" }, &errors),
        "()")
        << errors.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "A NOTE\n");
}

// CleanFile answers an error whenever the file was not cleaned: a result name it refused, a
// result that could not be written (a full disk); the file keeps its bytes.
TEST(Scripting, CleanFileAnswersAnErrorWhenTheFileWasNotCleaned)
{
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    QTemporaryDir folder;
    const QString path = writeNote(folder);
    QFile file(path);
    // The prefix would give the result a name with slashes in it, such as "../../note.txt", which
    // leads out of the destination folder.
    const QDBusMessage refused = call(agent, ScriptingPath, ScriptingInterface, "CleanFile",
        { path,
            QVariantMap { { "cleanerName", "UPPERCASE" }, { "useDestinationFolder", true },
                { "destFolder", "out" }, { "destNamePrefix", "../../" } } });
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), "com.quillfen.vermilox7.Error.Failed");
    EXPECT_TRUE(refused.errorMessage().contains("is not a file name"))
        << refused.errorMessage().toStdString();

    // A file it can clean is still a success.
    const QDBusMessage cleaned = call(agent, ScriptingPath, ScriptingInterface, "CleanFile",
        { path, QVariantMap { { "cleanerName", "UPPERCASE" } } });
    EXPECT_EQ(cleaned.type(), QDBusMessage::ReplyMessage) << cleaned.errorMessage().toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "A NOTE\n");

    vxtest::FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a tmpfs here; atomicfile_test injects the faults";
    const QByteArray old = "fourteen bytes";
    // Put there before the disk is filled, while there is still room. Upper-casing keeps the text
    // at 14 bytes, so the request does not fail because the result is longer than the file.
    ASSERT_TRUE(disk.put("small.txt", old));
    ASSERT_TRUE(disk.fill());
    // Repeated so that a failed run is also seen to leave the next one the same file and the same
    // answer.
    for (int run = 0; run < 6; ++run) {
        const QDBusMessage reply = call(agent, ScriptingPath, ScriptingInterface, "CleanFile",
            { disk.filePath("small.txt"), QVariantMap { { "cleanerName", "UPPERCASE" } } });
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_TRUE(reply.errorMessage().contains("enough space"))
            << reply.errorMessage().toStdString();
        QFile kept(disk.filePath("small.txt"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), old);
    }
}

TEST(Scripting, BadRequestsGetErrorRepliesAndTheApplicationGoesOnServing)
{
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
    pasteboard.declareTypes({ TextType });
    pasteboard.setString(QStringLiteral("selection"), TextType);
    // Taken after the text is set, so that setting it is not counted as a change made by a request
    // below.
    const qint64 count = pasteboard.changeCount();

    // Each row is one request and the error name it must get; `what` labels a failure. A method is
    // found by name and argument types together, so CleanText with {5, true} and GroupItems with
    // one string get the same UnknownMethod as a name that does not exist.
    struct Case {
        const char *what;
        QString path, interface, method;
        QVariantList arguments;
        QString error;
    } const cases[] = {
        { "wrong argument types", ScriptingPath, ScriptingInterface, "CleanText", { 5, true },
            "org.freedesktop.DBus.Error.UnknownMethod" },
        { "missing arguments", ScriptingPath, ScriptingInterface, "GroupItems", { "Library" },
            "org.freedesktop.DBus.Error.UnknownMethod" },
        { "unknown method", ScriptingPath, ScriptingInterface, "Frobnicate", {},
            "org.freedesktop.DBus.Error.UnknownMethod" },
        { "relative file", ScriptingPath, ScriptingInterface, "CleanFile",
            { "notes/a.txt", QVariantMap() }, "org.freedesktop.DBus.Error.InvalidArgs" },
        { "web address", ScriptingPath, ScriptingInterface, "CleanFile",
            { "https://example.org/a.txt", QVariantMap() },
            "org.freedesktop.DBus.Error.InvalidArgs" },
        { "missing file", ScriptingPath, ScriptingInterface, "CleanFile",
            { "/nonexistent/a.txt", QVariantMap() }, "org.freedesktop.DBus.Error.FileNotFound" },
        { "no picker window", ScriptingPath, ScriptingInterface, "PickCleaner", { true, "" },
            "com.quillfen.vermilox7.Error.NoPicker" },
        { "no pasteboard", ServicesPath, ServicesInterface, "CleanText",
            { "", "#CONVERT_TO_UPPERCASE", "" }, "org.freedesktop.DBus.Error.InvalidArgs" },
        { "pick without a picker", ServicesPath, ServicesInterface, "CleanText",
            { pasteboard.name(), "#cleanText", "" }, "com.quillfen.vermilox7.Error.NoPicker" },
    };
    for (const Case &c : cases) {
        const QDBusMessage reply = call(agent, c.path, c.interface, c.method, c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.what;
        EXPECT_EQ(reply.errorName(), c.error) << c.what;
    }
    EXPECT_EQ(pasteboard.changeCount(), count);
    EXPECT_EQ(pasteboard.stringForType(TextType), "selection");

    // Still serving both interfaces.
    const QDBusMessage text = call(
        agent, ScriptingPath, ScriptingInterface, "CleanText", { "still here", "UPPERCASE" });
    ASSERT_EQ(text.type(), QDBusMessage::ReplyMessage) << text.errorMessage().toStdString();
    EXPECT_EQ(text.arguments().value(0).toString(), "STILL HERE");
    const QDBusMessage service = call(agent, ServicesPath, ServicesInterface, "CleanText",
        { pasteboard.name(), "#CONVERT_TO_UPPERCASE", "org.example.editor" });
    ASSERT_EQ(service.type(), QDBusMessage::ReplyMessage) << service.errorMessage().toStdString();
    // The Services method puts its result on the pasteboard named in the request, where the
    // Scripting method returned it in the reply.
    EXPECT_EQ(pasteboard.stringForType(TextType), "SELECTION");
    EXPECT_EQ(agent.process().state(), QProcess::Running);
    pasteboard.releaseGlobally();
}

} // namespace

namespace
{

// Counts how often a request re-arms the agent's idle timer.
class TickleCounter : public VXApplicationServices
{
public:
    bool agentMode() const override { return true; }
    void tickleAgentModeTimer() override { ++tickles; }
    void convertFromAgentModeToStandardApp(bool) override { }
    void showPreferencePanel() override { }
    void addModelessMessage(const QVariantMap &) override { }

    int tickles = 0;
};

TEST(Scripting, RequestsThatCleanOrListEncodingsKeepTheAgentAlive)
{
    auto services = std::make_shared<TickleCounter>();
    VXApplicationServices::install(services);
    ScriptingAdaptor adaptor;
    // The requests capture the adaptor by reference and run only inside this test, while it lives.
    // The expected number is exact: 1 for cleaning text or listing encodings, 0 for the two name
    // lookups.
    struct Case {
        const char *what;
        std::function<void()> request;
        int tickles;
    } const cases[] = {
        { "clean text", [&] { adaptor.CleanText("ab", ""); }, 1 },
        { "encodings", [&] { adaptor.TextEncodingList(); }, 1 },
        { "name to token", [&] { adaptor.NameToToken(""); }, 0 },
        { "private cleaner name", [&] { adaptor.PrivateSACleanerName(); }, 0 },
    };
    for (const Case &c : cases) {
        // Without the reset the counts would add up, and the second row would see 2 instead of 1.
        services->tickles = 0;
        c.request();
        EXPECT_EQ(services->tickles, c.tickles) << c.what;
    }
    // The installed services outlive this test unless they are taken out, and later tests in the
    // process would reach the counter.
    VXApplicationServices::install(nullptr);
}

} // namespace
