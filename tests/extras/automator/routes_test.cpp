// Every way a script or another program asks for a text to be cleaned, against the real engine
// and the real agent: the same request gets the same answer whichever way it came. The test
// program's session bus is the one tools_test.cpp sets up.

#include "automatortestsupport.h"
#include "extras/automator/vermilox7nametokentransformer.h"
#include "model/sharedlistfile.h"
#include "platform/core/pasteboard.h"
#include "platform/core/propertylist.h"
#include "platform/core/utf8.h"
#include "platform/dbus/runningapplications.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dbus/dbus.h>

#include <map>
#include <memory>
#include <vector>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace routes_cases
{

using namespace automatortest;

namespace
{

    const char *const AgentName = "com.quillfen.vermilox7.agent";
    const char *const EngineName = "com.quillfen.vermilox7";
    const QString StringType = QString::fromLatin1(vx::PasteboardTypeString);

    // A route's answer: the cleaned text, or why there is none.
    struct Answer {
        QString text;
        QString failure; // empty when the request was done

        bool operator==(const Answer &other) const
        {
            return text == other.text && failure.isEmpty() == other.failure.isEmpty();
        }
        std::string shown() const
        {
            if (!failure.isEmpty())
                return "failed (" + failure.toStdString() + ")";
            QString escaped;
            for (const QChar c : text)
                escaped += c.unicode() < 0x20 || c.unicode() == 0xFEFF || c.isSurrogate()
                    ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                    : QString(c);
            return '"' + escaped.toStdString() + '"';
        }
    };

    // A connection of the test's own that sends and reads strings as the bytes they are: a
    // leading U+FEFF of a text included, which the programs' D-Bus library drops when it reads
    // a string.
    class RawBus
    {
    public:
        RawBus()
        {
            DBusError error;
            dbus_error_init(&error);
            m_connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
            dbus_error_free(&error);
            if (m_connection)
                dbus_connection_set_exit_on_disconnect(m_connection, false);
        }
        ~RawBus()
        {
            if (m_connection) {
                dbus_connection_close(m_connection);
                dbus_connection_unref(m_connection);
            }
        }
        RawBus(const RawBus &) = delete;
        RawBus &operator=(const RawBus &) = delete;

        bool isConnected() const { return m_connection != nullptr; }

        // The method called with string arguments; the reply's string, if it has one.
        Answer call(const char *service, const char *path, const char *interface,
            const char *method, const QStringList &arguments)
        {
            DBusMessage *call = dbus_message_new_method_call(service, path, interface, method);
            DBusMessageIter appended;
            dbus_message_iter_init_append(call, &appended);
            std::vector<QByteArray> bytes;
            for (const QString &argument : arguments)
                bytes.push_back(argument.toUtf8());
            for (const QByteArray &argument : bytes) {
                const char *text = argument.constData();
                dbus_message_iter_append_basic(&appended, DBUS_TYPE_STRING, &text);
            }
            DBusError error;
            dbus_error_init(&error);
            DBusMessage *reply
                = dbus_connection_send_with_reply_and_block(m_connection, call, 120000, &error);
            dbus_message_unref(call);
            Answer answer;
            if (!reply) {
                answer.failure = QString::fromUtf8(error.name);
                dbus_error_free(&error);
                return answer;
            }
            DBusMessageIter read;
            if (dbus_message_iter_init(reply, &read)
                && dbus_message_iter_get_arg_type(&read) == DBUS_TYPE_STRING) {
                const char *text = nullptr;
                dbus_message_iter_get_basic(&read, &text);
                answer.text = vx::textOfUtf8(text);
            }
            dbus_message_unref(reply);
            return answer;
        }

    private:
        DBusConnection *m_connection = nullptr;
    };

    // The engine (started by a tool, living long enough for the whole table) and the agent.
    class RunningPrograms
    {
    public:
        bool start()
        {
            QProcessEnvironment longLife = QProcessEnvironment::systemEnvironment();
            longLife.insert("VERMILOX_AGENT_MINUTE_MS", "60000");
            if (runTool(toolPath("textapply"), { "--cleaner", "#NOTHING" }, "start", longLife)
                    .status
                != 0)
                return false;
            m_agent.setProcessEnvironment(longLife);
            // Its log goes on as the test's: a pipe nobody reads while the test waits on the
            // bus would stop it once full.
            m_agent.setProcessChannelMode(QProcess::ForwardedChannels);
            m_agent.start(binDir() + "/vermilox7agent", {});
            return m_agent.waitForStarted(10000)
                && vx::RunningApplications::waitUntilRunning(QString::fromLatin1(AgentName), 10000);
        }
        ~RunningPrograms()
        {
            vx::RunningApplications::terminate(QString::fromLatin1(AgentName), 10000);
            if (!m_agent.waitForFinished(10000))
                m_agent.kill();
        }

    private:
        QProcess m_agent;
    };

    // The Services entries take the text on a pasteboard and leave the result there.
    Answer onPasteboard(RawBus &bus, const char *service, const char *path, const char *interface,
        const QString &text, QStringList arguments)
    {
        vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
        const auto release = qScopeGuard([&] { pasteboard.releaseGlobally(); });
        if (pasteboard.replaceWithString(text, StringType) < 0)
            return { QString(), QStringLiteral("the pasteboard cannot be written") };
        arguments.prepend(pasteboard.name());
        Answer answer = bus.call(service, path, interface, "CleanText", arguments);
        if (answer.failure.isEmpty())
            answer.text = pasteboard.stringForType(StringType);
        return answer;
    }

    // The tool run on each file, all at once; the answers in the files' order.
    std::vector<Answer> toolAnswers(
        const QString &tool, const QString &token, const QStringList &files)
    {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const QString &file : files) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->start(toolPath(tool), { "--cleaner", token, file });
        }
        std::vector<Answer> answers;
        for (const std::unique_ptr<QProcess> &run : runs) {
            Answer answer;
            if (!run->waitForFinished(60000)) {
                run->kill();
                run->waitForFinished();
                answer.failure = QStringLiteral("no end");
            } else if (run->exitStatus() != QProcess::NormalExit || run->exitCode() != 0) {
                answer.failure = QString::fromUtf8(run->readAllStandardError()).trimmed();
            } else {
                answer.text = vx::textOfUtf8(run->readAllStandardOutput());
            }
            answers.push_back(answer);
        }
        return answers;
    }

    // The built-in cleaners the engine lists, but for the two that act beyond the text (a
    // preview window, a launch).
    QStringList builtInTokens()
    {
        QFile file(Vermilox7NameTokenTransformer::listFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QVariantMap tokens = vx::PropertyList::read(file.readAll())
                                       .toMap()
                                       .value(VXSharedListFile::TokenInfoKey)
                                       .toMap();
        QStringList builtIns;
        for (auto it = tokens.cbegin(); it != tokens.cend(); ++it)
            if (it.key().startsWith(u'#') && !it.key().startsWith(QLatin1String("#LABEL:"))
                && it.key() != QLatin1String("#SPACER")
                && it.key() != QLatin1String("#LAUNCH_VERMILOX")
                && it.key() != QLatin1String("#MARKDOWN_TEXT_PREVIEW"))
                builtIns.append(it.key());
        return builtIns;
    }

    // The programs running, and a connection of the test's own to them.
    class Routes : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            VX_REQUIRE_ENGINE();
            ASSERT_TRUE(programs.start());
            ASSERT_TRUE(bus.isConnected());
        }

        RunningPrograms programs;
        RawBus bus;
    };

} // namespace

// Each built-in cleaner on the empty text, texts with U+FEFF at their start and inside, and one
// with a character beyond the first plane, by the application's and the agent's scripting and
// Services entries and by both text tools: every route that was given the same text answers
// the same. A text sent as a D-Bus string argument reaches the programs without a U+FEFF at
// its start (their D-Bus library reads strings so); it is compared with what the other routes
// answer for the text it arrived as.
TEST_F(Routes, EveryRouteAnswersEveryBuiltInAlike)
{
    const QStringList tokens = builtInTokens();
    ASSERT_GT(tokens.size(), 100);

    const QStringList texts { QStringLiteral(""), QStringLiteral("lead"),
        QStringLiteral("\uFEFFlead"), QStringLiteral("in\uFEFFside"),
        QStringLiteral("caf\u00E9 \U0001F600 <b>x</b>\n") };
    QTemporaryDir folder;
    QStringList files;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        files.append(folder.filePath(QStringLiteral("text%1.txt").arg(i)));
        QFile file(files.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(texts[i].toUtf8()), texts[i].toUtf8().size());
    }
    const auto asArgument
        = [](const QString &text) { return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text; };

    QStringList faults;
    for (const QString &token : tokens) {
        // What each route answered, by the text it was given.
        std::map<QString, std::vector<std::pair<std::string, Answer>>> answers;
        const std::vector<Answer> lean = toolAnswers("textapply", token, files);
        const std::vector<Answer> whole = toolAnswers("vxtextapply", token, files);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString &text = texts[i];
            answers[text].push_back({ "textapply", lean[size_t(i)] });
            answers[text].push_back({ "vxtextapply", whole[size_t(i)] });
            answers[text].push_back({ "application Services",
                onPasteboard(bus, EngineName, "/com/quillfen/vermilox7/Services",
                    "com.quillfen.vermilox7.Services", text, { token, QString() }) });
            answers[text].push_back({ "agent Services",
                onPasteboard(bus, AgentName, "/com/quillfen/vermilox7/agent/Services",
                    "com.quillfen.vermilox7.agent.Services", text, { token }) });
            answers[asArgument(text)].push_back({ "application Scripting",
                bus.call(EngineName, "/com/quillfen/vermilox7/Scripting",
                    "com.quillfen.vermilox7.Scripting", "CleanText", { text, token }) });
            answers[asArgument(text)].push_back({ "agent Scripting",
                bus.call(AgentName, "/com/quillfen/vermilox7/agent/Scripting",
                    "com.quillfen.vermilox7.agent.Scripting", "CleanText", { text, token }) });
        }
        for (const auto &[text, routes] : answers) {
            const Answer &first = routes.front().second;
            bool alike = first.failure.isEmpty();
            for (const auto &route : routes)
                alike = alike && route.second == first;
            if (alike)
                continue;
            std::string said;
            for (const auto &[route, answer] : routes)
                said += "\n    " + route + ": " + answer.shown();
            faults.append(QString::fromStdString(
                token.toStdString() + " on " + Answer { text, {} }.shown() + said));
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " requests answered differently:\n"
                                  << faults.mid(0, 20).join(u'\n').toStdString();
}

// A Services request that would clean nothing (no cleaner, one that does not exist, a pasteboard
// that does not exist) is answered with an error by the application as by the agent, and the
// pasteboard is left as it was.
TEST_F(Routes, ServicesRefuseARequestThatWouldCleanNothing)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
    const auto release = qScopeGuard([&] { pasteboard.releaseGlobally(); });
    ASSERT_GE(pasteboard.replaceWithString(QStringLiteral("kept"), StringType), 0);
    const struct {
        const char *what;
        QString pasteboardName;
        QString cleaner;
    } requests[] = {
        { "unknown cleaner", pasteboard.name(), QStringLiteral("#NO_SUCH_CLEANER") },
        { "no cleaner", pasteboard.name(), QStringLiteral("") },
        { "no such pasteboard", QStringLiteral("vermilox-test-never-written"),
            QStringLiteral("#CONVERT_TO_UPPERCASE") },
    };
    const struct {
        const char *entry;
        const char *service;
        const char *path;
        const char *interface;
        const char *method;
        bool withSource; // the application's entry names the application the text came from
    } entries[] = {
        { "application CleanText", EngineName, "/com/quillfen/vermilox7/Services",
            "com.quillfen.vermilox7.Services", "CleanText", true },
        { "agent CleanText", AgentName, "/com/quillfen/vermilox7/agent/Services",
            "com.quillfen.vermilox7.agent.Services", "CleanText", false },
        { "agent DoCleaner", AgentName, "/com/quillfen/vermilox7/agent/Services",
            "com.quillfen.vermilox7.agent.Services", "DoCleaner", false },
    };
    for (const auto &entry : entries) {
        for (const auto &request : requests) {
            SCOPED_TRACE(std::string(entry.entry) + ": " + request.what);
            QStringList arguments { request.pasteboardName, request.cleaner };
            if (entry.withSource)
                arguments.append(QString());
            const Answer answer
                = bus.call(entry.service, entry.path, entry.interface, entry.method, arguments);
            EXPECT_FALSE(answer.failure.isEmpty());
            EXPECT_EQ(pasteboard.stringForType(StringType), "kept");
        }
        // The same entry cleans what names a cleaner and a pasteboard that holds text.
        QStringList arguments { pasteboard.name(), QStringLiteral("#CONVERT_TO_UPPERCASE") };
        if (entry.withSource)
            arguments.append(QString());
        EXPECT_TRUE(bus.call(entry.service, entry.path, entry.interface, entry.method, arguments)
                        .failure.isEmpty())
            << entry.entry;
        EXPECT_EQ(pasteboard.stringForType(StringType), "KEPT") << entry.entry;
        ASSERT_GE(pasteboard.replaceWithString(QStringLiteral("kept"), StringType), 0);
    }
}

} // namespace routes_cases
