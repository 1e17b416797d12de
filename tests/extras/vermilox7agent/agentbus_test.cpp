// The agent program on the session bus, as a script reaches it, forwarding to a real engine.

#include "extras/vermilox7agent/agentscripting.h"
#include "extras/vermilox7agent/agentservices.h"

#include "agenttestfixture.h"
#include "clients/agent/enginecommandclient.h"
#include "platform/core/pasteboard.h"
#include "platform/dbus/runningapplications.h"
#include "tests/clients/agent/privatesession.h"
#include "tests/support/files.h"

#include <QDBusInterface>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <vector>

#include <sys/stat.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace agentbus_cases
{

namespace
{

    // The agent and the engine own fixed bus names: each test program gets a bus of its own.
    const auto *session = ::testing::AddGlobalTestEnvironment(
        new agenttest::PrivateSession(QStringLiteral("com.quillfen.vermilox7")));

    const QString AgentName = QStringLiteral("com.quillfen.vermilox7.agent");
    const QString StringType = QString::fromLatin1(vx::PasteboardTypeString);

#ifdef VX_ENGINE_BUILT
#define VX_REQUIRE_ENGINE() ((void)0)
#else
#define VX_REQUIRE_ENGINE() GTEST_SKIP() << "this build has no vermilox7 engine"
#endif

    class AgentBusTest : public agentfixture::AgentTest
    {
    protected:
        void SetUp() override
        {
            agentfixture::AgentTest::SetUp();
            ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus";
            process.start(qEnvironmentVariable("VERMILOX_BIN_DIR") + "/vermilox7agent", {});
            ASSERT_TRUE(process.waitForStarted(10000));
            ASSERT_TRUE(vx::RunningApplications::waitUntilRunning(AgentName, 10000));
            scripting = std::make_unique<QDBusInterface>(
                AgentName, AgentScripting::ObjectPath, "com.quillfen.vermilox7.agent.Scripting");
            // The first request that needs the engine waits while it starts.
            scripting->setTimeout(60000);
        }
        void TearDown() override
        {
            // The quit event, as the main application ends its login item.
            EXPECT_TRUE(vx::RunningApplications::terminate(AgentName, 10000));
            if (!process.waitForFinished(10000))
                process.kill();
            vx::RunningApplications::terminate(VXEngineCommand::EngineBundleIdentifier, 10000);
        }

        template <typename T, typename... Args> T call(const QString &method, Args &&...args)
        {
            const QDBusReply<T> reply = scripting->call(method, std::forward<Args>(args)...);
            EXPECT_TRUE(reply.isValid())
                << method.toStdString() << ": " << reply.error().message().toStdString();
            if constexpr (!std::is_void_v<T>)
                return reply.value();
        }

        QProcess process;
        std::unique_ptr<QDBusInterface> scripting;
    };

    TEST_F(AgentBusTest, AnswersGroupsNamesTokensAndEncodings)
    {
        EXPECT_EQ(call<QStringList>("GroupNames", QString("user")), QStringList { "Mine" });
        EXPECT_EQ(call<QStringList>("GroupItems", QString(":Standard"), false),
            QStringList({ "Case", "Upper Case", "Lower Case", "#SPACER", "Zap Gremlins" }));
        EXPECT_EQ(call<QStringList>("GroupItems", QString(":Basics"), true),
            QStringList({ "@@-capitalize", "@@-plaintext" }));
        EXPECT_EQ(call<QString>("NameToToken", QString("Plain Text")), "@@-plaintext");
        EXPECT_EQ(call<QString>("TokenToName", QString("@@-plaintext")), "Plain Text");
        const QStringList encodings = call<QStringList>("TextEncodingList");
        EXPECT_EQ(encodings, agent->textEncodingList());
        ASSERT_FALSE(encodings.isEmpty());
        EXPECT_TRUE(call<bool>("IsValidTextEncoding", encodings.first()));
        EXPECT_FALSE(call<bool>("IsValidTextEncoding", QString("no such encoding")));
    }

    TEST_F(AgentBusTest, AnswersOtherRequestsWhileAPickIsOpen)
    {
        // Nobody answers the panel here: the pick stays open while the agent serves the rest.
        QDBusPendingCall pick = scripting->asyncCall("PickCleaner", false, QString(":Standard"));
        QDBusPendingCall secondPick = scripting->asyncCall("PickCleaner", true, QString());
        EXPECT_EQ(call<QString>("TokenToName", QString("@@-plaintext")), "Plain Text");
        EXPECT_EQ(call<QStringList>("GroupNames", QString("user")), QStringList { "Mine" });
        EXPECT_FALSE(pick.isFinished());
        EXPECT_FALSE(secondPick.isFinished());
    }

    TEST_F(AgentBusTest, MakesAPasteboardPlain)
    {
        vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
        vx::PasteboardItem item;
        item.setString("plain at last", StringType);
        item.setData("{\\rtf1 plain at last}", "public.rtf");
        ASSERT_TRUE(pasteboard.writeItems({ item }));
        call<void>("MakePlainPasteboard", pasteboard.name());
        EXPECT_EQ(pasteboard.types(), QStringList { StringType });
        EXPECT_EQ(pasteboard.stringForType(StringType), "plain at last");
        pasteboard.releaseGlobally();
    }

    TEST_F(AgentBusTest, CleansTextAndPasteboardsThroughTheEngine)
    {
        VX_REQUIRE_ENGINE();
        EXPECT_EQ(
            call<QString>("CleanText", QString("MiXeD Case"), QString("#CONVERT_TO_LOWERCASE")),
            "mixed case");

        vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
        pasteboard.clearContents();
        pasteboard.setString("Shout This", StringType);
        call<void>("CleanPasteboard", pasteboard.name(), QString("#CONVERT_TO_LOWERCASE"));
        EXPECT_EQ(pasteboard.stringForType(StringType), "shout this");
        pasteboard.releaseGlobally();
    }

    // The agent's Scripting interface and the application's export the same commands, with the
    // same arguments and answers; the application adds only its private ones.
    TEST_F(AgentBusTest, ExportsTheScriptingCommandsOfTheApplication)
    {
        VX_REQUIRE_ENGINE();
        // A cleaning the agent hands over: the engine runs from then on.
        EXPECT_EQ(call<QString>("CleanText", QString("a"), QString("#CONVERT_TO_UPPERCASE")), "A");
        // The method elements of an object's interface, in their order.
        const auto methods = [](const QString &service, const QString &path,
                                 const QString &interface, const QStringList &leftOut) {
            QDBusInterface introspectable(
                service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"));
            const QDBusReply<QString> xml = introspectable.call(QStringLiteral("Introspect"));
            EXPECT_TRUE(xml.isValid()) << service.toStdString();
            const QString text = xml.value();
            const qsizetype start
                = text.indexOf(QStringLiteral("<interface name=\"%1\">").arg(interface));
            EXPECT_GE(start, 0) << text.toStdString();
            const QString body = text.mid(start, text.indexOf(u"</interface>", start) - start);
            QStringList found;
            static const QRegularExpression method(
                QStringLiteral("<method name=\"(\\w+)\">.*?</method>"),
                QRegularExpression::DotMatchesEverythingOption);
            for (const QRegularExpressionMatch &m : method.globalMatch(body))
                if (!leftOut.contains(m.captured(1)))
                    found.append(m.captured(0));
            return found;
        };
        const QStringList agent = methods(AgentName, AgentScripting::ObjectPath,
            QStringLiteral("com.quillfen.vermilox7.agent.Scripting"), {});
        EXPECT_EQ(agent.size(), 12);
        EXPECT_EQ(methods(VXEngineCommand::EngineBundleIdentifier,
                      QStringLiteral("/com/quillfen/vermilox7/Scripting"),
                      QStringLiteral("com.quillfen.vermilox7.Scripting"),
                      { QStringLiteral("PrivateSACleanerName"),
                          QStringLiteral("PrivateCleanClipboardWithPrivateSACleaner") }),
            agent);
    }

    // Calls that come all at once are each answered with their own text cleaned: short texts,
    // which go to the engine together, longer ones, each in files of its own, more of them than
    // the agent sends at a time, and those the local cleaners clean.
    TEST_F(AgentBusTest, ManyCallsAtOnceAreEachAnsweredWithTheirOwnText)
    {
        VX_REQUIRE_ENGINE();
        // The first call starts the engine; the others meet it running.
        EXPECT_EQ(
            call<QString>("CleanText", QString("warm"), QString("#CONVERT_TO_UPPERCASE")), "WARM");
        std::vector<QDBusPendingCall> calls;
        QStringList expected;
        for (int i = 0; i < 600; ++i) {
            QString text = QStringLiteral("Call number %1, caf\u00e9 ").arg(i);
            if (i % 3 == 1)
                text = text.repeated(1000);
            const bool local = i % 5 == 0;
            calls.push_back(scripting->asyncCall("CleanText", text,
                local ? QStringLiteral("@@-lowercase") : QStringLiteral("UPPERCASE")));
            expected.append(local ? text.toLower() : text.toUpper());
        }
        for (size_t i = 0; i < calls.size(); ++i) {
            QDBusPendingCall &pending = calls[i];
            pending.waitForFinished();
            const QDBusMessage reply = pending.reply();
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
                << reply.errorMessage().toStdString();
            EXPECT_EQ(reply.arguments().value(0).toString(), expected[qsizetype(i)]);
        }
    }

    // Requests that would do nothing are errors, whether the agent or the engine would have done
    // nothing: no cleaner or an unknown one, a pasteboard that holds nothing, a file of a kind that
    // is not cleaned. What they name stays as it was, and nothing appears in the store.
    TEST_F(AgentBusTest, RequestsThatWouldDoNothingAreErrors)
    {
        VX_REQUIRE_ENGINE();
        QTemporaryDir folder;
        const QString note = folder.filePath("note.txt");
        const QString picture = folder.filePath("picture.png");
        for (const auto &[path, bytes] : { std::pair { note, QByteArray("a note\n") },
                 std::pair { picture, QByteArray("\x89PNG\r\n\x1a\n") } }) {
            ASSERT_NO_FATAL_FAILURE(vxtest::writeFile(path, bytes));
        }
        const auto cleaner = [](const QVariant &name) {
            return QVariant::fromValue(QVariantMap { { "cleanerName", name } });
        };
        // A pipe is never opened: nobody writes to this one, and reading it would wait for ever.
        const QString pipe = folder.filePath("pipe.txt");
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString lower = "#CONVERT_TO_LOWERCASE";
        const struct {
            const char *what;
            QString method;
            QVariantList arguments;
            const char *says = "";
        } cases[] = {
            { "text without a cleaner", "CleanText", { "abc", "" } },
            { "text with an unknown cleaner", "CleanText", { "Kept", "#NO_SUCH_CLEANER" } },
            { "text with an unknown local action", "CleanText", { "Kept", "@@-nothing" } },
            { "clipboard without a cleaner", "CleanClipboard", { "" } },
            { "no pasteboard name", "CleanPasteboard", { "", lower } },
            { "missing pasteboard", "CleanPasteboard", { "nonexistent", lower } },
            { "pasteboard above the store", "CleanPasteboard", { "../..", "@@-uppercase" } },
            { "missing pasteboard made plain", "MakePlainPasteboard", { "nonexistent" } },
            { "pasteboard above the store made plain", "MakePlainPasteboard", { "../.." } },
            { "file with an unknown cleaner", "CleanFile", { note, cleaner("#NOPE") } },
            { "file with a cleaner that is no string", "CleanFile", { note, cleaner(5) } },
            { "file without a cleaner", "CleanFile", { note, QVariant::fromValue(QVariantMap()) } },
            { "folder", "CleanFile", { folder.path(), cleaner(lower) } },
            { "picture", "CleanFile", { picture, cleaner(lower) } },
            { "missing file", "CleanFile", { folder.filePath("gone.txt"), cleaner(lower) } },
            { "pipe", "CleanFile", { pipe, cleaner(lower) }, "is not a regular file" },
        };
        const QStringList storeBefore
            = QDir(vx::Pasteboard::storePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            const QDBusMessage reply
                = scripting->callWithArgumentList(QDBus::Block, c.method, c.arguments);
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorName(), "com.quillfen.vermilox7.Error.Failed");
            EXPECT_FALSE(reply.errorMessage().isEmpty());
            EXPECT_TRUE(reply.errorMessage().contains(QLatin1String(c.says)))
                << reply.errorMessage().toStdString();
        }
        EXPECT_EQ(
            QDir(vx::Pasteboard::storePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            storeBefore);
        EXPECT_EQ(vxtest::readFile(note), "a note\n");
        // A name of the engine's is still handed on and cleans.
        EXPECT_EQ(call<QString>("CleanText", QString("MiXeD"), QString("lowercase")), "mixed");
    }

    // A file the engine cleans is a success; one whose result name it refuses is an error reply,
    // and the file stays as it was.
    TEST_F(AgentBusTest, CleanFileAnswersAnErrorWhenTheFileWasNotCleaned)
    {
        VX_REQUIRE_ENGINE();
        QTemporaryDir folder;
        const QString path = folder.filePath("note.txt");
        ASSERT_NO_FATAL_FAILURE(vxtest::writeFile(path, "a note\n"));
        const QVariantMap refused { { "cleanerName", "#CONVERT_TO_UPPERCASE" },
            { "useDestinationFolder", true }, { "destFolder", "out" },
            { "destNamePrefix", "../" } };
        const QDBusMessage reply = scripting->call("CleanFile", path, refused);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), "com.quillfen.vermilox7.Error.Failed");
        EXPECT_EQ(vxtest::readFile(path), "a note\n");

        call<void>("CleanFile", path, QVariantMap { { "cleanerName", "#CONVERT_TO_UPPERCASE" } });
        EXPECT_EQ(vxtest::readFile(path), "A NOTE\n");
    }

    // A cleaning command whose pasteboard cannot be read or written answers an error, never a
    // success, whether the agent cleans it itself, the engine does, or a Services entry asked;
    // the pasteboard keeps what it held.
    TEST_F(AgentBusTest, CleaningCommandsAnswerAnErrorWhenThePasteboardFails)
    {
        const QString name = QStringLiteral("agent-damaged");
        vx::Pasteboard pasteboard = vx::Pasteboard::named(name);
        ASSERT_GT(pasteboard.replaceWithString("Some Text", StringType), 0);
        QFile contents(vx::Pasteboard::storePath() + '/' + name + "/contents");
        ASSERT_TRUE(contents.open(QIODevice::ReadWrite));
        const QByteArray damaged = contents.readAll().chopped(3); // cut short mid-item
        ASSERT_TRUE(contents.resize(damaged.size()));
        contents.close();

        QDBusInterface services(
            AgentName, VXAgentServices::ObjectPath, "com.quillfen.vermilox7.agent.Services");
        services.setTimeout(60000);
        struct Case {
            const char *what;
            QDBusInterface *to;
            QString method;
            QVariantList arguments;
            bool needsEngine;
        };
        const Case cases[] = {
            { "make plain", scripting.get(), "MakePlainPasteboard", { name }, false },
            { "local cleaner", scripting.get(), "CleanPasteboard", { name, "@@-uppercase" },
                false },
            { "engine cleaner", scripting.get(), "CleanPasteboard",
                { name, "#CONVERT_TO_LOWERCASE" }, true },
            { "Services entry", &services, "DoCleaner", { name, "@@-lowercase" }, false },
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
#ifndef VX_ENGINE_BUILT
            if (c.needsEngine)
                continue;
#endif
            const QDBusMessage reply
                = c.to->callWithArgumentList(QDBus::Block, c.method, c.arguments);
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorName(), "com.quillfen.vermilox7.Error.Failed");
            EXPECT_FALSE(reply.errorMessage().isEmpty());
            ASSERT_TRUE(contents.open(QIODevice::ReadOnly));
            EXPECT_EQ(contents.readAll(), damaged);
            contents.close();
        }

        // A store this user does not keep to itself is refused; CleanText, whose text never goes
        // on a pasteboard, goes on all the same, with a local cleaner and with the engine's.
        const QString store = vx::Pasteboard::storePath();
        ASSERT_TRUE(QFile::setPermissions(
            store, QFile::permissions(store) | QFile::ReadGroup | QFile::ExeGroup));
        EXPECT_EQ(call<QString>("CleanText", QString("Kept"), QString("@@-uppercase")), "KEPT");
#ifdef VX_ENGINE_BUILT
        EXPECT_EQ(
            call<QString>("CleanText", QString("Kept"), QString("#CONVERT_TO_UPPERCASE")), "KEPT");
#endif
        QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        pasteboard.releaseGlobally();
    }

} // namespace

#undef VX_REQUIRE_ENGINE

} // namespace agentbus_cases
