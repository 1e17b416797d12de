/*
 * Checks the agent against a small list file of known content: names, groups, colours and
 * encodings are looked up, the list is reloaded, and the text actions are run without the engine.
 * The AgentLookups fixture writes the file before it creates its agent, while the plain Agent
 * tests write or remove it themselves, since the file is state they all share. Reloading is driven
 * both by a direct call and by a distributed notice that travels over the private session bus. The
 * action tests compare styled text run by run, first in memory and then through a pasteboard.
 */
#include "clients/agent/vxagent.h"

#include "agenttestsupport.h"
#include "model/attributedstringpasteboard.h"
#include "platform/core/attributes.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/dbus/runningapplications.h"
#include "platform/dbus/workspace.h"
#include "privatesession.h"

#include <QFile>

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace vxagent_cases
{

using namespace agenttest;

namespace
{

    // The initializer exists for its effect: it registers the environment before main runs, so
    // gtest calls its SetUp ahead of the first test. gtest takes ownership of the object, which
    // therefore must not be deleted here.
    const auto *session = ::testing::AddGlobalTestEnvironment(
        new PrivateSession(QStringLiteral("com.quillfen.vermilox7")));

    // The entry's name is the token itself and its description is empty, so a readable name in a
    // lookup has to come from the token tables. A null colour leaves the hexColor key out
    // altogether, whereas an empty but non-null string would still be stored.
    QVariantMap item(const QString &token, const QString &hexColor = QString())
    {
        QVariantMap entry { { "token", token }, { "name", token }, { "description", "" } };
        if (!hexColor.isNull())
            entry.insert("hexColor", hexColor);
        return entry;
    }

    // Both forms of the group are derived from the same items, so the plain token list and the
    // rich list agree in order and in repeated tokens.
    QVariantMap group(const QString &name, const QVariantList &items)
    {
        QStringList tokens;
        for (const QVariant &entry : items)
            tokens.append(entry.toMap().value("token").toString());
        return { { "name", name }, { "list", tokens }, { "richlist", items } };
    }

    // A list file as the main application writes it, cut down to what the agent reads.
    QVariantMap listFile(const QString &upperName = "UPPERCASE")
    {
        // The given name goes into the forward table as it is and into the reverse table in lower
        // case, so both directions change together. The data holds deliberate edge cases: #LOWER
        // has no description, :Case carries #UPPER twice with different colours, and two groups
        // are called Mine.
        return {
            { "^^TEXT-ENCODING^^",
                QStringList { "Unicode (UTF-8)", "Unicode (UTF-16)", "Western (Mac OS Roman)",
                    "Japanese (Shift JIS)" } },
            { "^^TOKENINFO^^",
                QVariantMap {
                    { "#UPPER", QVariantMap { { "name", upperName }, { "description", "Up" } } },
                    { "#LOWER", QVariantMap { { "name", "lowercase" } } },
                } },
            { "^^REVERSE_TOKENINFO^^",
                QVariantMap { { upperName.toLower(), "#UPPER" }, { "lowercase", "#LOWER" } } },
            { "^^AUTOMATIC-NAMES^^", QStringList { "Library", ":Case" } },
            { "^^USERLISTS-NAMES^^", QStringList { "Mine" } },
            { "^^MASTER^^",
                QVariantList {
                    group("Library",
                        { item("#LABEL:Headings"), item("#UPPER", "#FF8000"), item("#SPACER"),
                            item("#LOWER") }),
                    group(":Case",
                        { item("#UPPER", "#ff8000"), item("#LOWER", "#00ff00"),
                            item("#UPPER", "#0000FF") }),
                    group("Mine", { item("#LOWER") }),
                    group("Mine", { item("#UPPER", "#102030") }),
                } },
            { "^^FORMAT-VERSION^^", 1 },
        };
    }

    class AgentLookups : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The file has to be there before the agent is created, as the lookups are made
            // without a reload. If writing fails, gtest skips the test body, so no case meets a
            // null agent, and TearDown still runs.
            ASSERT_TRUE(writeListFile(listFile()));
            agent = std::make_unique<VXAgent>();
        }
        void TearDown() override { removeListFile(); }

        std::unique_ptr<VXAgent> agent;
    };

    TEST_F(AgentLookups, NamesTokensAndDescriptions)
    {
        struct Case {
            const char *token;
            const char *name;
            const char *description;
        };
        // A label's name is the text after its prefix, so #LABEL:Headings gives Headings without
        // any entry in the token table. A token that is found nowhere is returned unchanged as
        // both name and description.
        const Case cases[] = {
            { "#UPPER", "UPPERCASE", "Up" },
            { "#LOWER", "lowercase", "lowercase" }, // no description: the name
            { "#LABEL:Headings", "Headings", "Headings" },
            { "#UNKNOWN", "#UNKNOWN", "#UNKNOWN" },
        };
        for (const Case &c : cases) {
            EXPECT_EQ(agent->nameForToken(c.token), c.name) << c.token;
            EXPECT_EQ(agent->descriptionForToken(c.token), c.description) << c.token;
        }
        // The label form of the name is indented by two spaces, unlike the result of nameForToken
        // for the same token.
        EXPECT_EQ(agent->labelNameForToken("#LABEL:Headings"), "  Headings");

        EXPECT_TRUE(VXAgent::tokenIsLabel("#LABEL:Headings"));
        EXPECT_TRUE(VXAgent::tokenIsSeparator("#SPACER"));
        EXPECT_FALSE(VXAgent::tokenIsLabel("#SPACER"));

        // None is answered with #NOTHING although the list file has no such entry. The other names
        // ignore case: LowerCase is found under the key lowercase, and a name without a match
        // comes back with its own spelling.
        EXPECT_EQ(agent->tokenForName("None"), "#NOTHING");
        EXPECT_EQ(agent->tokenForName("UPPERCASE"), "#UPPER");
        EXPECT_EQ(agent->tokenForName("LowerCase"), "#LOWER");
        EXPECT_EQ(agent->tokenForName("No Such Cleaner"), "No Such Cleaner");
    }

    TEST_F(AgentLookups, GroupsAndTheirItems)
    {
        EXPECT_EQ(agent->builtInGroupNames(), (QStringList { "Library", ":Case" }));
        EXPECT_EQ(agent->userGroupNames(), QStringList { "Mine" });
        // Labels and separators are part of the list and keep their places, which matters to
        // callers that address items by index.
        EXPECT_EQ(agent->namedList("Library"),
            (QStringList { "#LABEL:Headings", "#UPPER", "#SPACER", "#LOWER" }));
        // Of two groups with one name, the later one is found.
        EXPECT_EQ(agent->namedList("Mine"), QStringList { "#UPPER" });
        EXPECT_TRUE(agent->namedRichList("Nobody").isEmpty());
        EXPECT_TRUE(agent->namedList("Nobody").isEmpty());
        // The size is asserted first because the next line indexes into the list, and reading past
        // its end is not allowed.
        ASSERT_EQ(agent->infoForGroup(":Case").size(), 3);
        EXPECT_EQ(agent->infoForGroup(":Case").at(1).toMap().value("hexColor"), "#00ff00");
    }

    TEST_F(AgentLookups, Colours)
    {
        // The middle component 0x80 is 128, hence 128 / 255. Upper and lower case hex digits must
        // give the equal colour.
        const vx::Color orange = vx::Color::calibratedRgb(1.0, 128 / 255.0, 0.0);
        EXPECT_EQ(VXAgent::colorWithHexColorString("#FF8000"), orange);
        EXPECT_EQ(VXAgent::colorWithHexColorString("#ff8000"), orange);
        {
            vx::LogCapture log;
            // The three-digit short form is not expanded to white. It yields black and a log line
            // that quotes the string.
            EXPECT_EQ(VXAgent::colorWithHexColorString("#fff"), vx::Color::calibratedRgb(0, 0, 0));
            EXPECT_TRUE(log.contains("Could not create color with: #fff"));
        }

        // Indexes count every item of the group: in Library 0 is the label, 1 is #UPPER with the
        // orange, 2 the separator and 3 #LOWER.
        EXPECT_EQ(agent->colorAtIndexInGroup(1, "Library"), orange);
        const vx::Color black = vx::Color::calibratedRgb(0, 0, 0);
        EXPECT_EQ(agent->colorAtIndexInGroup(3, ":Case"), black); // index == item count
        EXPECT_EQ(agent->colorAtIndexInGroup(-1, ":Case"), black);
        EXPECT_EQ(agent->colorAtIndexInGroup(0, "Library"), black); // an item without colour
        // By token the last item that carries it wins.
        EXPECT_EQ(agent->colorForItemInGroup("#UPPER", ":Case"), vx::Color::calibratedRgb(0, 0, 1));
        EXPECT_EQ(agent->colorForItemInGroup("#MISSING", ":Case"), black);
    }

    TEST_F(AgentLookups, TextEncodingNames)
    {
        struct Case {
            const char *name;
            const char *listed; // null: not valid
        };
        // A bare name is compared, ignoring case, with the whole text in the parentheses: utf-8
        // matches Unicode (UTF-8), but the fragment UTF matches nothing. The full entry is
        // accepted for the Japanese encoding too.
        const Case cases[] = {
            { "Unicode (UTF-8)", "Unicode (UTF-8)" },
            { "utf-8", "Unicode (UTF-8)" },
            { "mac os roman", "Western (Mac OS Roman)" },
            { "Japanese (Shift JIS)", "Japanese (Shift JIS)" },
            { "shift jis", nullptr }, // only Unicode and Western entries answer to bare names
            { "UTF", nullptr },
            { "", nullptr },
        };
        for (const Case &c : cases) {
            // Validity and the listed entry are checked together so that the two functions cannot
            // drift apart. A null and an empty QString compare equal, so either one passes for a
            // name that is not listed.
            EXPECT_EQ(agent->isValidTextEncoding(c.name), c.listed != nullptr) << c.name;
            EXPECT_EQ(VXAgent::listedTextEncoding(agent->textEncodingList(), c.name),
                c.listed ? QString(c.listed) : QString())
                << c.name;
        }
    }

    TEST_F(AgentLookups, AnUnreadableFileKeepsWhatWasRead)
    {
        QFile file(listFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The property list breaks off inside a key, so it cannot be parsed. The reload has to
        // leave the earlier tables in place instead of clearing them.
        file.write("<plist><dict><key>broken");
        file.close();
        vx::LogCapture log;
        agent->reloadData();
        EXPECT_EQ(agent->nameForToken("#UPPER"), "UPPERCASE");

        // A file that is gone is the second way a reload can fail, and the three items of :Case
        // must survive this as well.
        removeListFile();
        agent->reloadData();
        EXPECT_EQ(agent->namedList(":Case").size(), 3);
    }

    TEST(Agent, WithoutAListFileEveryLookupIsEmpty)
    {
        // This test does without the fixture, which would write a list. Removing the file first
        // covers one left by another test, because the path is shared.
        removeListFile();
        VXAgent agent;
        EXPECT_TRUE(agent.builtInGroupNames().isEmpty());
        EXPECT_TRUE(agent.textEncodingList().isEmpty());
        EXPECT_EQ(agent.nameForToken("#UPPER"), "#UPPER");
        EXPECT_EQ(agent.tokenForName("UPPERCASE"), "UPPERCASE");
    }

    TEST(Agent, ReloadsOnTheDistributedNoticeAndAnnouncesIt)
    {
        ASSERT_TRUE(writeListFile(listFile("UPPERCASE")));
        VXAgent agent;
        ASSERT_EQ(agent.nameForToken("#UPPER"), "UPPERCASE");

        int announcements = 0;
        auto &center = vx::DistributedNotificationCenter::shared();
        // The observer is registered before the notice is posted, so the announcement cannot slip
        // past it. An identifier of 0 would mean that the registration failed.
        const int observer = center.observe(VXAgentLibraryChangedNotification, QString(),
            [&](const vx::DistributedNotification &) { ++announcements; });
        ASSERT_NE(observer, 0);

        ASSERT_TRUE(writeListFile(listFile("SHOUT")));
        // The notice's own data is not what the agent reads: the file is.
        ASSERT_TRUE(center.post("VXGroupsChangedNotification", QString(), { { "stale", true } }));
        // Waiting for the agent's own announcement also settles when to look: the new names are
        // expected to be in place by the time it is sent. The lookup of shout shows that the
        // reverse table was replaced too.
        EXPECT_TRUE(spinUntil([&] { return announcements > 0; }));
        EXPECT_EQ(agent.nameForToken("#UPPER"), "SHOUT");
        EXPECT_EQ(agent.tokenForName("shout"), "#UPPER");
        // The callback refers to the local counter and must not be called once that is gone.
        center.removeObserver(observer);
        removeListFile();
    }

    // Each call builds an equal value, so expected runs can be compared with those of a text made
    // earlier.
    vx::Attributes bold()
    {
        vx::Font font;
        font.family = "Helvetica";
        font.postScriptName = "Helvetica-Bold";
        font.bold = true;
        return { { vx::FontAttributeName, QVariant::fromValue(font) } };
    }

    vx::Attributes red()
    {
        return { { vx::ForegroundColorAttributeName,
            QVariant::fromValue(vx::Color::calibratedRgb(1, 0, 0)) } };
    }

    // "Straße" in bold, " or" plain, " hello wor" red, "ld" bold: a word split over two runs.
    vx::AttributedString multiRun()
    {
        vx::AttributedString text(QStringLiteral("Straße"), bold());
        text.append(vx::AttributedString(" or"));
        text.append(vx::AttributedString(" hello wor", red()));
        text.append(vx::AttributedString("ld", bold()));
        return text;
    }

    struct RunExpectation {
        QString text;
        vx::Attributes attributes;
    };

    // Compares text and attributes of the runs in order. The size assertion guards the indexing
    // below it; as a fatal failure it leaves this helper alone, and the calling test goes on.
    void expectRuns(const vx::AttributedString &text, const QList<RunExpectation> &runs)
    {
        QList<RunExpectation> found;
        text.enumerateAttributes(
            { 0, text.length() }, [&](const vx::Attributes &attributes, vx::Range range, bool *) {
                found.append({ text.string().mid(range.location, range.length), attributes });
            });
        ASSERT_EQ(found.size(), runs.size()) << text.string().toStdString();
        for (qsizetype i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(found[i].text, runs[i].text) << i;
            EXPECT_EQ(found[i].attributes, runs[i].attributes) << i;
        }
    }

    TEST(AgentLocalActions, CaseConversionsKeepEveryRun)
    {
        // Upper case turns the six letters of Straße into the seven of STRASSE, so the later runs
        // start one position further on. Comparing runs rather than the bare string shows that the
        // attributes move with their text.
        const vx::AttributedString text = multiRun();
        expectRuns(
            VXAgent::processAttributedStringWithInternalAction(text, VXAgent::UppercaseAction),
            { { "STRASSE", bold() }, { " OR", {} }, { " HELLO WOR", red() }, { "LD", bold() } });
        expectRuns(
            VXAgent::processAttributedStringWithInternalAction(text, VXAgent::LowercaseAction),
            { { "straße", bold() }, { " or", {} }, { " hello wor", red() }, { "ld", bold() } });
        // Each run by itself: both halves of the split word start with a capital.
        expectRuns(
            VXAgent::processAttributedStringWithInternalAction(text, VXAgent::CapitalizeAction),
            { { "Straße", bold() }, { " Or", {} }, { " Hello Wor", red() }, { "Ld", bold() } });

        // Without attributes nothing separates the four runs any more, so a single one is
        // expected. An unknown action must return the text untouched, and an empty text stays
        // empty.
        const vx::AttributedString plain
            = VXAgent::processAttributedStringWithInternalAction(text, VXAgent::PlainTextAction);
        expectRuns(plain, { { "Straße or hello world", {} } });
        EXPECT_EQ(VXAgent::processAttributedStringWithInternalAction(text, "@@-nothing"), text);
        EXPECT_TRUE(VXAgent::processAttributedStringWithInternalAction(
            vx::AttributedString(), VXAgent::UppercaseAction)
                        .isEmpty());
    }

    TEST(AgentLocalActions, EveryPasteboardItemIsConvertedWithoutTheEngine)
    {
        const QString engine = VXAgent::engineBundleIdentifier();
        // The same check after the conversion proves something only if no engine was running
        // beforehand.
        ASSERT_FALSE(vx::RunningApplications::isRunning(engine))
            << "an engine of another test runs";

        vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
        pasteboard.clearContents();
        ASSERT_TRUE(VXAttributedStringPasteboard::writeObjects(
            pasteboard, { multiRun(), vx::AttributedString("second item") }));

        VXAgent agent;
        vx::Error error;
        // The agent gets the pasteboard by name and writes the result back to it, so the items are
        // read again afterwards.
        agent.cleanPasteboardWithCleaner(pasteboard.name(), VXAgent::UppercaseAction, &error);
        EXPECT_TRUE(error.isNull());
        EXPECT_FALSE(vx::RunningApplications::isRunning(engine));

        const QList<vx::AttributedString> cleaned
            = VXAttributedStringPasteboard::readObjects(pasteboard);
        ASSERT_EQ(cleaned.size(), 2);
        EXPECT_EQ(cleaned[0].string(), "STRASSE OR HELLO WORLD");
        EXPECT_EQ(
            cleaned[0].attributeAt(vx::FontAttributeName, 0), bold().value(vx::FontAttributeName));
        EXPECT_EQ(cleaned[1].string(), "SECOND ITEM");

        // Nothing to convert: the pasteboard stays as it is.
        vx::Pasteboard empty = vx::Pasteboard::withUniqueName();
        empty.declareTypes({ "public.png" });
        empty.setData("png", "public.png");
        // Taken after the test's own writes, so a difference later could come from the agent
        // alone.
        const qint64 before = empty.changeCount();
        agent.cleanPasteboardWithCleaner(empty.name(), VXAgent::LowercaseAction);
        EXPECT_EQ(empty.changeCount(), before);
        EXPECT_EQ(empty.dataForType("public.png"), "png");

        pasteboard.releaseGlobally();
        empty.releaseGlobally();
    }

} // namespace

} // namespace vxagent_cases
