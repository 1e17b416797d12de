/*
 * Runs the text conversions of ScriptTools, directly and through SpecialAction, against the
 * scripts of the real resource folder and against small shell scripts written for one test. For
 * the second kind the fixture points VERMILOX_RESOURCES at a temporary folder, so a test decides
 * whether the script hangs, fails, prints bad bytes or is absent. The tests then compare the text
 * handed back and, where it matters, the captured log and the notices that reached a recorder. The
 * environment variable, the shared ScriptTools and the installed services belong to the whole
 * process, so the fixture resets them after each test.
 */
#include "engine_test_support.h"

#include "model/appservices.h"
#include "platform/core/attributes.h"
#include "platform/core/log.h"
#include "src/engine/builtins/miscellaneousaction.h"
#include "src/engine/plugins/scripttools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace scripttools_cases
{

using namespace std::chrono_literals;

namespace
{

    // Stands in for the application's services: the user interface calls do nothing, and a notice
    // is kept for the test to look at instead of being shown.
    class NoticeRecorder : public VXApplicationServices
    {
    public:
        bool agentMode() const override { return false; }
        void tickleAgentModeTimer() override { }
        void convertFromAgentModeToStandardApp(bool) override { }
        void showPreferencePanel() override { }
        void addModelessMessage(const QVariantMap &notice) override { notices.append(notice); }

        QList<QVariantMap> notices;
    };

    // The shipped scripts, run as the application runs them.
    class ShippedScripts : public ::testing::Test
    {
    };

    TEST_F(ShippedScripts, HtmlToText)
    {
        // Title, style and script contents vanish, the two spaces after the ampersand shrink to
        // one, a br is a single line break, and a blank line parts the blocks.
        EXPECT_EQ(ScriptTools::shared().processWithHTML2Text(QStringLiteral(
                      "<html><head><title>T</title><style>p{}</style></head><body><h1>Head</h1>"
                      "<p>Tom &amp;  Jerry<br>caf&eacute;</p><ul><li>a</li><li>b</li></ul>"
                      "<script>x()</script></body></html>")),
            "Head\n\nTom & Jerry\ncaf\u00E9\n\n* a\n* b\n");
    }

    TEST_F(ShippedScripts, SmartPunctuationSparesTagsAndCode)
    {
        // Double quotes inside the tag and inside the code element stay straight, while text
        // between ordinary tags is converted: '90s inside the link gets an apostrophe, not an
        // opening quote.
        EXPECT_EQ(
            ScriptTools::shared().processWithSmartPunct(QStringLiteral(
                "\"Hi,\" she said -- it's 'fine'... <a href=\"x\">'90s</a> <code>\"x\"</code>")),
            "\u201CHi,\u201D she said \u2014 it\u2019s \u2018fine\u2019\u2026 <a "
            "href=\"x\">\u201990s</a> "
            "<code>\"x\"</code>");
    }

    TEST_F(ShippedScripts, SpecialActionsSetTheResultInTheFixedPitchFont)
    {
        // The input starts out styled, so the attribute count below also shows what the action
        // leaves on the converted text.
        vx::AttributedString text(QStringLiteral("<p>a &lt; b</p>"), underlineStyle);
        SpecialAction::actionOfType(SpecialAction::Type::HTMLToTextScript)->performAction(text);
        EXPECT_EQ(text.string(), "a < b\n");
        const vx::Attributes attributes = text.attributesAt(0);
        EXPECT_EQ(attributes.size(), 2);
        EXPECT_TRUE(attributes.value(vx::FontAttributeName).value<vx::Font>().fixedPitch);
        EXPECT_EQ(attributes.value(vx::FontAttributeName).value<vx::Font>().pointSize, 10.0);

        vx::AttributedString quotes(QStringLiteral("\"x\""));
        SpecialAction::actionOfType(SpecialAction::Type::SmartPunctuation)->performAction(quotes);
        EXPECT_EQ(quotes.string(), "\u201Cx\u201D");
        vx::AttributedString both(QStringLiteral("\"x\""));
        // This type keeps the original and puts the converted text after it, with a blank line
        // between them.
        SpecialAction::actionOfType(SpecialAction::Type::SmartPunctuationBesideOriginal)
            ->performAction(both);
        EXPECT_EQ(both.string(), "\"x\"\n\n\u201Cx\u201D");
    }

    // Scripts of the test's own, in a resource folder of its own.
    class ScriptRuns : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in SetUp keeps the test body from running, so no test works without
            // its folder.
            ASSERT_TRUE(resources.isValid());
            // Read before the variable is replaced below: it is both the source of the copied
            // string table and the value TearDown puts back.
            savedResources = qgetenv("VERMILOX_RESOURCES");
            // The notice's texts come from the application's string table.
            QDir(resources.path()).mkdir("en.lproj");
            // QFile::copy creates no directories, so the language folder has to exist by now.
            ASSERT_TRUE(
                QFile::copy(QString::fromUtf8(savedResources) + "/en.lproj/Localizable.strings",
                    resources.path() + "/en.lproj/Localizable.strings"));
            qputenv("VERMILOX_RESOURCES", resources.path().toUtf8());
            VXApplicationServices::install(recorder);
        }
        void TearDown() override
        {
            // The interval lives in the shared object and would otherwise stay at the short value
            // for the tests that follow.
            ScriptTools::shared().setWatchdogInterval(ScriptTools::DefaultWatchdogInterval);
            VXApplicationServices::install(nullptr);
            qputenv("VERMILOX_RESOURCES", savedResources);
        }

        // Stores a shell script under the name of a shipped one. The first line names sh even for
        // a .py or .pl file, so the tests rely on that line, not the extension, choosing the
        // interpreter. Opening for writing truncates, so a second call with the same name replaces
        // the earlier body. A failed assertion here leaves this helper only, not the calling test.
        void writeScript(const QString &name, const QByteArray &body)
        {
            QFile file(QDir(resources.path()).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n" + body);
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }

        // The test framework builds a new fixture object for each test, so every test gets an
        // empty folder, which is deleted with the object after TearDown.
        QTemporaryDir resources;
        QByteArray savedResources;
        std::shared_ptr<NoticeRecorder> recorder = std::make_shared<NoticeRecorder>();
    };

    TEST_F(ScriptRuns, AHangingScriptIsEndedAndTheTextComesBack)
    {
        // The script's own child is ended with it, or the run would wait for its output.
        writeScript("html2text.py", "sleep 30 &\nsleep 30\n");
        // Short, so the test does not wait; the other runs keep the real interval, which a loaded
        // machine needs to start an interpreter.
        ScriptTools::shared().setWatchdogInterval(300ms);
        // Kept apart from the text that is handed over, so the comparison covers the styles as
        // well as the characters.
        const vx::AttributedString original(QStringLiteral("<p>keep me</p>"), underlineStyle);
        vx::AttributedString text = original;
        vx::LogCapture log;
        SpecialAction::actionOfType(SpecialAction::Type::HTMLToTextScript)->performAction(text);
        EXPECT_EQ(text, original);
        EXPECT_EQ(log.lines(),
            QStringList({ "The script html2text ran longer than 300 ms and was ended" }));
        // Fatal on purpose: the lines below read the first notice, which must not be done on an
        // empty list.
        ASSERT_EQ(recorder->notices.size(), 1);
        EXPECT_EQ(recorder->notices.first().value("title"), "The conversion failed");
        EXPECT_FALSE(recorder->notices.first().value("message").toString().isEmpty());
    }

    TEST_F(ScriptRuns, FailuresGiveTheInputBack)
    {
        // What a script printed before it failed is dropped: "partial" must not show up in the
        // result. The third script ends with status 0 but prints the byte 0xFF (octal 377), which
        // cannot occur in UTF-8; that is logged without a notice to the user.
        const struct {
            const char *name;
            QByteArray body;
            int notices;
        } cases[] = {
            { "non-zero status", "echo partial; exit 3\n", 1 },
            { "killed by a signal", "kill -9 $$\n", 1 },
            { "not UTF-8", "printf 'a\\377b'\n", 0 },
        };
        for (const auto &c : cases) {
            // The recorder lives as long as the test, so without this the count would add up over
            // the cases.
            recorder->notices.clear();
            writeScript("SmartPunct.pl", c.body);
            vx::LogCapture log;
            EXPECT_EQ(ScriptTools::shared().processWithSmartPunct(QStringLiteral("input")), "input")
                << c.name;
            EXPECT_EQ(recorder->notices.size(), c.notices) << c.name;
            EXPECT_EQ(log.lines().size(), 1) << c.name;
        }
        // The special actions keep the text and its styles when the script fails.
        for (int type : { 32, 33 }) {
            // The script written last is still in the folder, the one whose output is not UTF-8,
            // so running it fails here too.
            vx::AttributedString text(QStringLiteral("\"styled\""), underlineStyle);
            SpecialAction::actionOfType(SpecialAction::Type(type))->performAction(text);
            EXPECT_EQ(text, vx::AttributedString(QStringLiteral("\"styled\""), underlineStyle));
        }
    }

    TEST_F(ScriptRuns, AMissingScriptRunsNothing)
    {
        vx::LogCapture log;
        // SetUp puts only the string table into the folder, so there is no script to find.
        EXPECT_EQ(
            ScriptTools::shared().processWithHTML2Text(QStringLiteral("<b>x</b>")), "<b>x</b>");
        EXPECT_EQ(
            log.lines(), QStringList({ "The script html2text.py is missing from the resources" }));
        // A missing script is reported in the log alone; a script that ran and failed also raises
        // a notice.
        EXPECT_TRUE(recorder->notices.isEmpty());
    }

    TEST_F(ScriptRuns, ArgumentsAndOutput)
    {
        // The mode and the file path as separate arguments; the file holds the text as UTF-8,
        // shell characters and all, and is gone after the run.
        writeScript("SmartPunct.pl",
            "printf '%s|' \"$1\"; cat \"$2\"; echo \"$2\" > \"$(dirname \"$0\")/seen\"\n");
        // A shell would expand the dollar and backquote parts if the text ever became part of a
        // command line.
        const QString input = QStringLiteral("$(rm -rf x) `y` caf\u00E9");
        // The script prints its first argument, a bar and then the file named by its second one,
        // so "1" is the mode and the rest is the input, unchanged byte for byte.
        EXPECT_EQ(ScriptTools::shared().processWithSmartPunct(input), "1|" + input);
        QFile seen(QDir(resources.path()).filePath("seen"));
        ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
        // The script left the path of its input file in "seen"; echo ended it with a line break,
        // which has to be trimmed before the path can be looked up.
        EXPECT_FALSE(QFile::exists(QString::fromUtf8(seen.readAll()).trimmed()));

        // Success without output is the empty text; an installed script needs no executable bit.
        writeScript("html2text.py", "exit 0\n");
        // Takes away the executable bit that writeScript has set.
        QFile::setPermissions(
            resources.filePath("html2text.py"), QFile::ReadOwner | QFile::WriteOwner);
        // A failure would give "x" back, so the empty result proves that the run counted as a
        // success.
        EXPECT_EQ(ScriptTools::shared().processWithHTML2Text(QStringLiteral("x")), "");
        EXPECT_TRUE(recorder->notices.isEmpty());
    }

    TEST(ScriptToolsInProcess, MarkdownAndTitleCase)
    {
        EXPECT_EQ(ScriptTools::shared().processWithMarkdown(QString()), "");
        EXPECT_TRUE(ScriptTools::shared().processWithMarkdown("*hi*").contains("<em>hi</em>"));
        EXPECT_EQ(
            ScriptTools::shared().processWithTitleCase("the text as it is"), "the text as it is");
        // The Markdown command gets an option ahead of the file path, html2text the path alone.
        EXPECT_EQ(ScriptTools::argumentsForCommand("Markdown", "/f"),
            QStringList({ "--html4tags", "/f" }));
        EXPECT_EQ(ScriptTools::argumentsForCommand("html2text", "/f"), QStringList({ "/f" }));
    }

} // namespace

} // namespace scripttools_cases
