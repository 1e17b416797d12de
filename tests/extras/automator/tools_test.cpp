// The two command-line tools against a real engine on the test's session bus.

#include "automatortestsupport.h"
#include "extras/automator/vermilox7nametokentransformer.h"
#include "model/customcleanerstore.h"
#include "model/sharedlistfile.h"
#include "model/vxcleaner.h"
#include "model/vxdatabase.h"
#include "model/vxsubroutine.h"
#include "platform/core/attributes.h"
#include "platform/core/propertylist.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "tests/clients/agent/privatesession.h"
#include "tests/support/fulldisk.h"
#include "tests/support/spinuntil.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace automatortest;

namespace
{

// Every test program gets a bus and data folders of its own: the tools start the engine under
// its real name, which only one process of a session can own.
const auto *session = ::testing::AddGlobalTestEnvironment(
    new agenttest::PrivateSession(QStringLiteral("com.quillfen.vermilox7")));

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

TEST(TextTool, StartsTheEngineAndCleansWithABuiltInCleaner)
{
    VX_REQUIRE_ENGINE();
    ASSERT_TRUE(stopEngine());
    QTemporaryDir folder;
    const QString path = folder.filePath("notes.txt");
    ASSERT_TRUE(writeFile(path, "Grüße, straße\nline two\n"));

    const ToolRun run = runTextTool({ "--cleaner", "UPPERCASE", path });
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.out), "GRÜSSE, STRASSE\nLINE TWO\n");
    EXPECT_TRUE(engineRuns());
    EXPECT_TRUE(engineArguments().contains("--agent"));
    EXPECT_EQ(readFile(path), "Grüße, straße\nline two\n");

    // Standard input, a token instead of a name, the engine already running.
    const ToolRun again = runTextTool({ "--cleaner", "#CONVERT_TO_LOWERCASE" }, "MiXeD Case");
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(again.out, "mixed case");
}

// A long text comes back byte for byte when the cleaner leaves it as it was, and cleaned when
// it does not; the result goes to a pipe, or to a file opened for appending after what it held.
TEST(TextTool, LongTextsComeBackWholeToAPipeOrAnAppendedFile)
{
    VX_REQUIRE_ENGINE();
    QTemporaryDir folder;
    const QString path = folder.filePath("long.txt");
    QByteArray text;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
        text += "line " + QByteArray::number(i) + "  with  blanks\n";
    ASSERT_TRUE(writeFile(path, text));

    const struct {
        const char *cleaner;
        QByteArray expected;
    } cases[] = {
        { "#NOTHING", text },
        { "#STRIP_GT_1SPACE", QByteArray(text).replace("  ", " ") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cleaner);
        const ToolRun run = runTextTool({ "--cleaner", c.cleaner, path });
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out == c.expected) << run.out.size() << " bytes of " << c.expected.size();

        const QString out = folder.filePath("out.txt");
        ASSERT_TRUE(writeFile(out, "before\n"));
        QProcess tool;
        tool.setStandardOutputFile(out, QIODevice::Append);
        tool.start(toolPath("textapply"), { "--cleaner", c.cleaner, path });
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const QByteArray appended = readFile(out);
        EXPECT_TRUE(appended == "before\n" + c.expected)
            << appended.size() << " bytes of " << c.expected.size() + 7;
    }
    EXPECT_EQ(readFile(path), text);
}

// A file given as standard input is cleaned from where its reader stands to its end, and left
// at its end for whatever reads it next, as if the tool had read it through.
// With the engine running, a cleaner's token or name and a regular file are all textapply
// answers by itself; anything else it hands to the whole tool beside it (here: none, which it
// says).
TEST(TextTool, TheUsualCallIsAnsweredWithoutTheWholeTool)
{
    VX_REQUIRE_ENGINE();
    ASSERT_EQ(runTool(toolPath("textapply"), { "--cleaner", "#NOTHING" }, "warm").status, 0);
    QTemporaryDir folder;
    const QString alone = folder.filePath("textapply");
    ASSERT_TRUE(QFile::copy(toolPath("textapply"), alone));
    const QString path = folder.filePath("input.txt");
    ASSERT_TRUE(writeFile(path, "caf\xc3\xa9  au lait\n"));

    const struct {
        QStringList arguments;
        QByteArray out;
        bool whole; // needs the whole tool
    } cases[] = {
        { { "--cleaner", "#CONVERT_TO_UPPERCASE", path }, "CAF\xc3\x89  AU LAIT\n", false },
        { { "--cleaner=#STRIP_GT_1SPACE", path }, "caf\xc3\xa9 au lait\n", false },
        { { path, "--cleaner", "#NOTHING" }, "caf\xc3\xa9  au lait\n", false },
        { { "--cleaner", "upperCASE", path }, "CAF\xc3\x89  AU LAIT\n", false }, // by name
        { { "--list" }, {}, true },
        { { "--cleaner", "#CONVERT_TO_UPPERCASE" }, {}, true }, // standard input: a pipe
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ToolRun run = runTool(alone, c.arguments, "piped text");
        EXPECT_EQ(run.status, c.whole ? 1 : 0) << run.err.toStdString();
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err.contains("vxtextapply cannot be run"), c.whole) << run.err.toStdString();
    }
}

TEST(TextTool, AFileOnStandardInputIsTakenFromWhereItStandsAndLeftAtItsEnd)
{
    VX_REQUIRE_ENGINE();
    QTemporaryDir folder;
    const QString path = folder.filePath("input.txt");
    const QByteArray text = "12345a  b\nc  d\n";
    ASSERT_TRUE(writeFile(path, text));

    const struct {
        const char *before; // run first in the shell, on the same standard input
        const char *cleaner;
        QByteArray expected;
    } cases[] = {
        { ":", "#NOTHING", text },
        { ":", "#STRIP_GT_1SPACE", "12345a b\nc d\n" },
        { "dd bs=5 count=1 of=/dev/null 2>/dev/null", "#NOTHING", "a  b\nc  d\n" },
        { "dd bs=5 count=1 of=/dev/null 2>/dev/null", "#STRIP_GT_1SPACE", "a b\nc d\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " " + c.cleaner);
        QProcess shell;
        shell.setStandardInputFile(path);
        shell.start(QStringLiteral("sh"),
            { QStringLiteral("-c"),
                QStringLiteral("%1; \"$0\" --cleaner '%2'; cat")
                    .arg(QString::fromLatin1(c.before), QString::fromLatin1(c.cleaner)),
                toolPath("textapply") });
        ASSERT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        // `cat` after the tool finds nothing left to read.
        EXPECT_EQ(shell.readAllStandardOutput(), c.expected);
    }
}

// Stops the engine and edits the custom cleaners of the data package it reads when it starts
// again (it writes its own package when it quits).
bool editCustomCleaners(const std::function<bool(CustomCleanerStore &)> &edit)
{
    if (!stopEngine())
        return false;
    vx::UserDefaults defaults(
        "com.quillfen.test.automator." + QUuid::createUuid().toString(QUuid::Id128));
    VXDatabase database(defaults);
    database.startup();
    CustomCleanerStore store(database);
    store.startup();
    return edit(store) && database.writeDatabase();
}

// Adds custom cleaners, each applying the built-ins named; their uuids.
QStringList addCustomCleaners(const QList<std::pair<QString, QStringList>> &cleaners)
{
    QStringList uuids;
    const bool added = editCustomCleaners([&](CustomCleanerStore &store) {
        for (const auto &[name, tokens] : cleaners) {
            VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
            cleaner->setName(name);
            cleaner->mainSubroutine()->removeAllObjects();
            QVariantList actions;
            for (const QString &token : tokens)
                actions.append(QVariantMap { { "identifier", "vermilox.applycleaner" },
                    { "parameters", QVariantMap { { "cleaner_name", token } } },
                    { "enabled", true } });
            cleaner->mainSubroutine()->setWithDictionary({ { "actions", actions } });
            if (!store.addCleaner(cleaner))
                return false;
            uuids.append(cleaner->uuid());
        }
        return true;
    });
    return added ? uuids : QStringList();
}

TEST(TextTool, RunsACustomCleanerOfTheDataPackage)
{
    VX_REQUIRE_ENGINE();
    ASSERT_FALSE(addCustomCleaners(
        { { "Shout In Rot13", { "#CONVERT_TO_UPPERCASE", "#ENCRYPT_WITH_ROT13" } } })
                     .isEmpty());

    const ToolRun run = runTextTool({ "--cleaner", "shout in rot13" }, "Hello, World");
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "URYYB, JBEYQ");
}

TEST(TextTool, RichTextKeepsBoldAndColour)
{
    VX_REQUIRE_ENGINE();
    vx::Font font;
    font.family = "Helvetica";
    font.postScriptName = "Helvetica-Bold";
    font.pointSize = 14;
    font.bold = true;
    const vx::Color red = vx::Color::calibratedRgb(1, 0, 0);
    vx::AttributedString text("bold", { { vx::FontAttributeName, QVariant::fromValue(font) } });
    text.append(vx::AttributedString(
        " and red", { { vx::ForegroundColorAttributeName, QVariant::fromValue(red) } }));

    const ToolRun run
        = runTextTool({ "--rich", "--cleaner", "UPPERCASE" }, vx::RtfWriter().write(text));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    vx::Error error;
    const std::optional<vx::RichTextDocument> cleaned = vx::RtfReader().read(run.out, &error);
    ASSERT_TRUE(cleaned) << error.localizedDescription().toStdString();
    EXPECT_EQ(cleaned->text.string(), "BOLD AND RED");
    const vx::Font boldFont = cleaned->text.attributeAt(vx::FontAttributeName, 0).value<vx::Font>();
    EXPECT_TRUE(boldFont.bold);
    EXPECT_EQ(boldFont.pointSize, 14);
    EXPECT_FALSE(cleaned->text.attributeAt(vx::ForegroundColorAttributeName, 0).isValid());
    vx::Range colourRun;
    const QVariant colour
        = cleaned->text.attributeAt(vx::ForegroundColorAttributeName, 5, &colourRun);
    EXPECT_EQ(colour.value<vx::Color>().toCalibratedRgb(), red);
    EXPECT_EQ(colourRun.location, 4);
    EXPECT_EQ(colourRun.length, 8);
}

TEST(Tools, ListCleanersAndEncodings)
{
    VX_REQUIRE_ENGINE();
    for (const QString tool : { "textapply", "batchapply" }) {
        const ToolRun cleaners = runTool(toolPath(tool), { "--list" });
        EXPECT_EQ(cleaners.status, 0) << cleaners.err.toStdString();
        const QStringList names = QString::fromUtf8(cleaners.out).split('\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(names.contains("UPPERCASE")) << tool.toStdString();
        EXPECT_FALSE(names.contains("-")) << "separators are no cleaners";

        const ToolRun encodings = runTool(toolPath(tool), { "--encodings" });
        EXPECT_EQ(encodings.status, 0) << encodings.err.toStdString();
        const QStringList lines = QString::fromUtf8(encodings.out).split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty()) << tool.toStdString();
        EXPECT_TRUE(lines.first().startsWith("Unicode")) << lines.first().toStdString();
    }
}

// A token is the engine's to know, so a run by token does without the published lists (it does
// not read them at all); a display name is looked up in them.
TEST(TextTool, TokensAreKnownByTheEngineAndNamesByTheLists)
{
    VX_REQUIRE_ENGINE();
    ASSERT_EQ(runTextTool({ "--cleaner", "#CONVERT_TO_LOWERCASE" }, "Engine Runs").status, 0);
    const QString listFile = Vermilox7NameTokenTransformer::listFilePath();
    const QByteArray published = readFile(listFile);
    ASSERT_TRUE(writeFile(listFile, "<plist> cut short"));
    const auto restore = qScopeGuard([&] { writeFile(listFile, published); });

    // The text on standard input, and in a file, which the engine is handed open.
    QTemporaryDir folder;
    const QString path = folder.filePath("mixed.txt");
    ASSERT_TRUE(writeFile(path, "MiXeD"));
    for (const QStringList &input : { QStringList(), QStringList { path } }) {
        SCOPED_TRACE(input.isEmpty() ? "standard input" : "file");
        const QByteArray piped = input.isEmpty() ? "MiXeD" : "";
        const ToolRun token
            = runTextTool(QStringList { "--cleaner", "#CONVERT_TO_LOWERCASE" } + input, piped);
        EXPECT_EQ(token.status, 0) << token.err.toStdString();
        EXPECT_EQ(token.out, "mixed");
        const ToolRun name = runTextTool(QStringList { "--cleaner", "UPPERCASE" } + input, piped);
        EXPECT_GT(name.status, 0);
        EXPECT_TRUE(name.out.isEmpty());
        EXPECT_TRUE(name.err.contains("unknown cleaner")) << name.err.toStdString();
    }
}

// textapply answers a cleaner given by token or by name itself, but always as the whole tool
// (vxtextapply) does: the same output, messages and status, whatever the published lists hold.
// Where the list file is not one it can read as the whole tool reads it, it hands the call on.
TEST(TextTool, TheLeanPathAnswersEveryCleanerAsTheWholeToolDoes)
{
    VX_REQUIRE_ENGINE();
    // A custom cleaner whose name needs escaping in the lists, and one named like a built-in,
    // which takes the name from it.
    const QStringList custom = addCustomCleaners(
        { { "Shout & Rot13", { "#CONVERT_TO_UPPERCASE", "#ENCRYPT_WITH_ROT13" } },
            { "UPPERCASE", { "#ENCRYPT_WITH_ROT13" } } });
    ASSERT_EQ(custom.size(), 2);
    // The other tests find UPPERCASE as it was.
    const auto removeCustom = qScopeGuard([&] {
        editCustomCleaners([&](CustomCleanerStore &store) {
            for (const QString &uuid : custom)
                store.deleteID(uuid);
            return true;
        });
    });
    // An engine that outlives the whole tool's wait for lists that never come.
    QProcessEnvironment longLife = QProcessEnvironment::systemEnvironment();
    longLife.insert("VERMILOX_AGENT_MINUTE_MS", "60000");
    ASSERT_EQ(
        runTool(toolPath("textapply"), { "--cleaner", "#NOTHING" }, "start", longLife).status, 0);
    const QString listFile = Vermilox7NameTokenTransformer::listFilePath();
    const QByteArray published = readFile(listFile);
    const auto restore = qScopeGuard([&] { writeFile(listFile, published); });
    QTemporaryDir folder;
    const QString path = folder.filePath("text.txt");
    ASSERT_TRUE(writeFile(path, "  Mixed Case  \n  text  \n"));

    // The lists as another writer, an older engine or a damaged disk may leave them.
    const QVariantMap lists = vx::PropertyList::read(published).toMap();
    QVariantMap stale = lists;
    QVariantMap reverse = stale.value(VXSharedListFile::ReverseTokenInfoKey).toMap();
    QVariantMap tokens = stale.value(VXSharedListFile::TokenInfoKey).toMap();
    reverse.insert("trim lines", "#CONVERT_TO_LOWERCASE"); // renamed since
    reverse.insert("ghost", "#GHOST"); // removed since
    tokens.insert("#GHOST", QVariantMap { { VXSharedListFile::ItemNameKey, "Ghost" } });
    tokens.remove("#STRIP_GT_1SPACE"); // added since
    stale.insert(VXSharedListFile::ReverseTokenInfoKey, reverse);
    stale.insert(VXSharedListFile::TokenInfoKey, tokens);
    QByteArray commented = published;
    commented.insert(commented.indexOf("<dict>"), "<!-- kept by hand -->\n");
    // A name entered twice (the later entry counts) and an entry that is no token.
    QByteArray edited = published;
    edited.insert(edited.lastIndexOf("</dict>", edited.indexOf("<key>^^TEXT-ENCODING^^</key>")),
        "<key>trim lines</key><string>#CONVERT_TO_UPPERCASE</string>"
        "<key>odd</key><integer>5</integer>\n");
    const QStringList names { "Trim Lines", "trim LINES", "#TRIM_LINES", "#trim_lines",
        "shout &amp; rot13", "Shout & Rot13", "uppercase", "Ghost", "No Such Cleaner",
        "Remove Extra Spaces", "Gr\u00fc\u00dfe" };
    const struct {
        const char *name;
        QByteArray file; // null: none
        QStringList cleaners;
    } variants[] = {
        { "as published", published, names },
        { "stale", vx::PropertyList::write(stale), names },
        { "with a comment", commented, names },
        { "edited by hand", edited, { "Trim Lines", "odd", "5" } },
        { "binary", vx::PropertyList::write(lists, vx::PropertyList::Format::Binary),
            { "Trim Lines", "#TRIM_LINES" } },
        { "cut short", published.left(published.size() / 2), names },
        { "not a property list", "Trim Lines = #TRIM_LINES", { "Trim Lines", "#TRIM_LINES" } },
        // The whole tool waits some seconds for lists to be published.
        { "missing", QByteArray(), { "Trim Lines", "#TRIM_LINES" } },
    };
    for (const auto &variant : variants) {
        if (variant.file.isNull())
            QFile::remove(listFile);
        else
            ASSERT_TRUE(writeFile(listFile, variant.file));
        for (const QString &cleaner : variant.cleaners) {
            SCOPED_TRACE(std::string(variant.name) + ": " + cleaner.toStdString());
            const ToolRun lean = runTextTool({ "--cleaner", cleaner, path });
            const ToolRun whole = runTool(toolPath("vxtextapply"), { "--cleaner", cleaner, path });
            EXPECT_EQ(lean.status, whole.status) << lean.err.toStdString();
            EXPECT_EQ(lean.out, whole.out);
            EXPECT_EQ(lean.err, whole.err);
        }
    }

    // It answered the usual calls by itself: alone, without the whole tool beside it.
    ASSERT_TRUE(writeFile(listFile, published));
    const QString alone = folder.filePath("textapply");
    ASSERT_TRUE(QFile::copy(toolPath("textapply"), alone));
    const struct {
        const char *cleaner;
        QByteArray out;
    } answered[] = {
        { "#TRIM_LINES", "Mixed Case\ntext\n" },
        { "Trim Lines", "Mixed Case\ntext\n" },
        { "tRIM lINES", "Mixed Case\ntext\n" },
        { "Shout & Rot13", "  ZVKRQ PNFR  \n  GRKG  \n" },
        { "uppercase", "  Zvkrq Pnfr  \n  grkg  \n" },
    };
    for (const auto &c : answered) {
        SCOPED_TRACE(c.cleaner);
        const ToolRun run = runTool(alone, { "--cleaner", c.cleaner, path });
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, c.out);
    }
}

// An engine that has only just taken its name on the bus has not published its lists yet: the
// tool waits for them instead of finding no cleaner at all.
TEST(Tools, WaitForTheListsOfAnEngineThatHasJustStarted)
{
    ASSERT_TRUE(stopEngine());
    const QString listFile = Vermilox7NameTokenTransformer::listFilePath();
    QFile::remove(listFile);
    // This test stands in for the engine: it owns the engine's name and publishes the lists.
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(VXEngineCommand::EngineBundleIdentifier));
    const auto release
        = qScopeGuard([&] { bus.unregisterService(VXEngineCommand::EngineBundleIdentifier); });

    QProcess tool;
    tool.start(toolPath("textapply"), { "--list" });
    ASSERT_TRUE(tool.waitForStarted(10000));
    EXPECT_FALSE(vxtest::spinUntil([&] { return tool.state() == QProcess::NotRunning; }, 500))
        << "the tool did not wait: " << tool.readAllStandardOutput().toStdString();

    const QVariantMap library { { VXSharedListFile::GroupNameKey, QStringLiteral("Library") },
        { VXSharedListFile::GroupListKey, QStringList { QStringLiteral("#TEST") } } };
    const QVariantMap lists { { VXSharedListFile::MasterKey, QVariantList { library } },
        { VXSharedListFile::TokenInfoKey,
            QVariantMap { { QStringLiteral("#TEST"),
                QVariantMap {
                    { VXSharedListFile::ItemNameKey, QStringLiteral("Published Cleaner") } } } } },
        { VXSharedListFile::FormatVersionKey, VXSharedListFile::FormatVersion } };
    ASSERT_TRUE(QDir().mkpath(QFileInfo(listFile).absolutePath()));
    ASSERT_TRUE(vx::PropertyList::writeFile(listFile, lists));
    ASSERT_TRUE(vx::DistributedNotificationCenter::shared().post(
        VXSharedListFile::GroupsChangedNotification, QString(), lists));

    ASSERT_TRUE(tool.waitForFinished(15000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_TRUE(tool.readAllStandardOutput().contains("Published Cleaner"));
    QFile::remove(listFile);
}

// RTF whose paragraphs keep the default style, as most writers leave them, with a font or with
// no formatting at all (which reads as a text without any attribute, yet is rich): each
// paragraph cleaner gives every paragraph the attribute it names, through both tools.
TEST(Tools, ParagraphCleanersStyleDefaultParagraphs)
{
    VX_REQUIRE_ENGINE();
    const QByteArray inputs[]
        = { "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\pard\\f0\\fs24 a\\par b}",
              "{\\rtf1\\ansi a\\par b}" };
    const auto centred
        = [](const vx::ParagraphStyle &s) { return s.alignment == vx::TextAlignment::Center; };
    const struct {
        const char *token;
        std::function<bool(const vx::ParagraphStyle &)> holds;
    } cases[] = {
        { "#PARAGRAPH_ALIGN_LEFT", [](auto &s) { return s.alignment == vx::TextAlignment::Left; } },
        { "#PARAGRAPH_ALIGN_RIGHT",
            [](auto &s) { return s.alignment == vx::TextAlignment::Right; } },
        { "#PARAGRAPH_ALIGN_CENTER", centred },
        { "#PARAGRAPH_ALIGN_FULL",
            [](auto &s) { return s.alignment == vx::TextAlignment::Justified; } },
        { "#LINESPACE_10", [](auto &s) { return s.lineHeightMultiple == 1.0; } },
        { "#LINESPACE_15", [](auto &s) { return s.lineHeightMultiple == 1.5; } },
        { "#LINESPACE_20", [](auto &s) { return s.lineHeightMultiple == 2.0; } },
        { "#PARAGRAPH_SINGLESPACE", [](auto &s) { return s.lineHeightMultiple == 1.0; } },
    };
    const auto check = [](const QByteArray &bytes, const auto &holds) {
        vx::Error error;
        const std::optional<vx::RichTextDocument> cleaned = vx::RtfReader().read(bytes, &error);
        ASSERT_TRUE(cleaned) << error.localizedDescription().toStdString() << bytes.toStdString();
        EXPECT_EQ(cleaned->text.string(), "a\nb");
        for (qsizetype i = 0; i < cleaned->text.length(); ++i)
            EXPECT_TRUE(holds(cleaned->text.attributeAt(vx::ParagraphStyleAttributeName, i)
                                  .value<vx::ParagraphStyle>()))
                << "at " << i << " of " << bytes.toStdString();
    };
    QTemporaryDir folder;
    for (const QByteArray &rtf : inputs)
        for (const auto &c : cases) {
            SCOPED_TRACE(c.token);
            SCOPED_TRACE(rtf.toStdString());
            const ToolRun text = runTextTool({ "--rich", "--cleaner", c.token }, rtf);
            ASSERT_EQ(text.status, 0) << text.err.toStdString();
            check(text.out, c.holds);

            const QString path = folder.filePath(QString::fromLatin1(c.token).mid(1) + ".rtf");
            ASSERT_TRUE(writeFile(path, rtf));
            const ToolRun files = runFilesTool({ "--cleaner", c.token, path });
            ASSERT_EQ(files.status, 0) << files.err.toStdString();
            check(readFile(path), c.holds);
        }
}

TEST(FilesTool, CleansAFolderIntoADestinationAndLeavesTheOriginals)
{
    VX_REQUIRE_ENGINE();
    QTemporaryDir folder;
    const QString notes = folder.filePath("notes.txt");
    const QString readme = folder.filePath("readme.md");
    const QString picture = folder.filePath("picture.png");
    const QString settings = folder.filePath("extra/settings.cfgx");
    ASSERT_TRUE(writeFile(notes, "some notes\n"));
    ASSERT_TRUE(writeFile(readme, "# a title\n"));
    ASSERT_TRUE(writeFile(picture, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
    ASSERT_TRUE(writeFile(settings, "key = value\n"));

    // The folder is searched by content type; the extension list admits a file given by path.
    const ToolRun run = runTool(toolPath("batchapply"),
        { "--cleaner", "UPPERCASE", "--extensions", "CFGX txt", "--suffix", "-clean",
            "--destination", "out", ".", "extra/settings.cfgx" },
        {}, QProcessEnvironment::systemEnvironment(), folder.path());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The engine's log of the run: its header, a line per file, its end.
    EXPECT_TRUE(run.out.startsWith("---CleanFiles---\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("notes.txt")) << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith("--end---\n")) << run.out.toStdString();

    EXPECT_EQ(readFile(folder.filePath("out/notes-clean.txt")), "SOME NOTES\n");
    EXPECT_EQ(readFile(folder.filePath("out/readme-clean.md")), "# A TITLE\n");
    EXPECT_EQ(readFile(folder.filePath("extra/out/settings-clean.cfgx")), "KEY = VALUE\n");
    EXPECT_FALSE(QFile::exists(folder.filePath("out/picture-clean.png")));
    EXPECT_EQ(readFile(notes), "some notes\n");
    EXPECT_EQ(readFile(readme), "# a title\n");
    EXPECT_EQ(readFile(settings), "key = value\n");
}

// A batch never writes a result over another of its files or over another of its results,
// whatever the order of the files or how they are spelt: the file whose result would do so is
// left alone and named with the other, the others are cleaned, and the run fails.
TEST(FilesTool, AResultNeverReplacesAnotherFileOfTheBatch)
{
    VX_REQUIRE_ENGINE();
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\pard\\f0\\fs24 rich words}";
    const QMap<QString, QByteArray> files { { "a.txt", "text of a\n" },
        { "a-x.txt", "text of a-x\n" }, { "b.txt", "plain words\n" }, { "b.rtf", rtf } };
    const struct {
        const char *name;
        QStringList arguments;
        // The file refused, and the file of the batch it names.
        const char *refused;
        const char *other;
        // Results that hold the cleaned text of a file (a file's own name: cleaned in place).
        QList<std::pair<const char *, const char *>> results;
    } cases[] = {
        { "suffix into the folder itself",
            { "--destination", ".", "--suffix", "-x", "a.txt", "a-x.txt" }, "a.txt", "a-x.txt",
            { { "a-x-x.txt", "a-x.txt" } } },
        { "suffix, the other order", { "--destination", ".", "--suffix", "-x", "a-x.txt", "a.txt" },
            "a.txt", "a-x.txt", { { "a-x-x.txt", "a-x.txt" } } },
        { "suffix, spelt with ./", { "--destination", ".", "--suffix", "-x", "./a.txt", "a-x.txt" },
            "a.txt", "a-x.txt", { { "a-x-x.txt", "a-x.txt" } } },
        { "suffix, the other file through a link",
            { "--destination", ".", "--suffix", "-x", "a.txt", "link.txt" }, "a.txt", "link.txt",
            { { "link-x.txt", "a-x.txt" } } },
        { "extension into a folder",
            { "--destination", "out", "--extension", "md", "b.txt", "b.rtf" }, "b.rtf", "b.txt",
            { { "out/b.md", "b.txt" } } },
        { "extension into a folder, the other order",
            { "--destination", "out", "--extension", "md", "b.rtf", "b.txt" }, "b.txt", "b.rtf",
            { { "out/b.md", "b.rtf" } } },
        // b.txt's own result is b.txt itself, which a destination never replaces.
        { "extension into the folder itself",
            { "--destination", ".", "--extension", "txt", "b.rtf", "b.txt" }, "b.rtf", "b.txt",
            {} },
        { "extension into the folder itself, the other order",
            { "--destination", ".", "--extension", "txt", "b.txt", "b.rtf" }, "b.rtf", "b.txt",
            {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            ASSERT_TRUE(writeFile(folder.filePath(it.key()), it.value()));
        ASSERT_TRUE(QFile::link("a-x.txt", folder.filePath("link.txt")));

        const ToolRun run = runTool(toolPath("batchapply"),
            QStringList { "--cleaner", "UPPERCASE" } + c.arguments, {},
            QProcessEnvironment::systemEnvironment(), folder.path());
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        const QString refusal = QStringLiteral("%1 was not cleaned: its result")
                                    .arg(folder.filePath(QString::fromLatin1(c.refused)));
        const QString err = QString::fromLocal8Bit(run.err);
        EXPECT_TRUE(err.contains(refusal)) << run.err.toStdString();
        EXPECT_TRUE(err.contains(folder.filePath(QString::fromLatin1(c.other)) + " of this batch"))
            << run.err.toStdString();

        QStringList inPlace;
        for (const auto &[result, source] : c.results) {
            const QByteArray original = files.value(QString::fromLatin1(source));
            const QByteArray cleaned = readFile(folder.filePath(QString::fromLatin1(result)));
            if (original.startsWith("{\\rtf")) {
                EXPECT_TRUE(cleaned.startsWith("{\\rtf") && cleaned.contains("RICH WORDS"))
                    << result << ": " << cleaned.toStdString();
            } else {
                EXPECT_EQ(cleaned, original.toUpper()) << result;
            }
            if (QLatin1String(result) == QLatin1String(source))
                inPlace.append(QString::fromLatin1(source));
        }
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!inPlace.contains(it.key())) {
                EXPECT_EQ(readFile(folder.filePath(it.key())), it.value())
                    << it.key().toStdString();
            }
        }
    }
}

// With a destination, or a name of its own, a result is never the file itself reached another
// way: through a symbolic or a hard link, a destination linked to the file's folder or that is
// the folder itself. Each such file is refused by name, keeps its bytes, and the run fails;
// a hard link to another file of the batch is that file too.
TEST(FilesTool, AResultNeverReplacesItsOwnFileThroughALink)
{
    VX_REQUIRE_ENGINE();
    const QMap<QString, QByteArray> files { { "a.txt", "text of a\n" }, { "b.txt", "text of b\n" },
        { "a/doc1.txt", "first doc\n" }, { "b/doc1.txt", "second doc\n" } };
    const auto symlink = [](const char *target, const char *name) {
        return [=](const QDir &dir) { return QFile::link(target, dir.filePath(name)); };
    };
    const auto hardLink = [](const char *target, const char *name) {
        return [=](const QDir &dir) {
            return ::link(QFile::encodeName(dir.filePath(target)).constData(),
                       QFile::encodeName(dir.filePath(name)).constData())
                == 0;
        };
    };
    const auto folder
        = [](const char *name) { return [=](const QDir &dir) { return dir.mkpath(name); }; };
    const struct {
        const char *name;
        QList<std::function<bool(const QDir &)>> setUp;
        QStringList arguments;
        QStringList refused;
        // Results the run writes, and the file each is of (the file's own name: in place).
        QList<std::pair<const char *, const char *>> results;
    } cases[] = {
        { "a link named like the result", { symlink("a.txt", "a-x.txt") },
            { "--destination", ".", "--suffix", "-x", "a.txt", "b.txt" }, { "a.txt" },
            { { "b-x.txt", "b.txt" } } },
        { "a link to the file in the destination", { folder("o"), symlink("../a.txt", "o/a.txt") },
            { "--destination", "o", "a.txt", "b.txt" }, { "a.txt" }, { { "o/b.txt", "b.txt" } } },
        { "a destination linked to the folder", { symlink(".", "out") },
            { "--destination", "out", "a.txt", "b.txt" }, { "a.txt", "b.txt" }, {} },
        { "the folder itself as destination", {}, { "--destination", ".", "a.txt", "b.txt" },
            { "a.txt", "b.txt" }, {} },
        { "a hard link to the file in the destination",
            { folder("o"), hardLink("a.txt", "o/a.txt") },
            { "--destination", "o", "a.txt", "b.txt" }, { "a.txt" }, { { "o/b.txt", "b.txt" } } },
        { "a hard link to another file named like the result",
            { folder("o"), hardLink("b.txt", "o/a.txt") },
            { "--destination", "o", "a.txt", "b.txt" }, { "a.txt" }, { { "o/b.txt", "b.txt" } } },
        { "the other folder through its parent", {}, { "--destination", "../b", "a", "b" },
            { "a/doc1.txt", "b/doc1.txt" }, {} },
        { "a hard link to another file of the batch, in place", { hardLink("a.txt", "h.txt") },
            { "a.txt", "h.txt" }, { "h.txt" }, { { "a.txt", "a.txt" } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temporary;
        const QDir dir(temporary.path());
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            ASSERT_TRUE(writeFile(dir.filePath(it.key()), it.value()));
        for (const auto &step : c.setUp)
            ASSERT_TRUE(step(dir));

        const ToolRun run = runTool(toolPath("batchapply"),
            QStringList { "--cleaner", "UPPERCASE" } + c.arguments, {},
            QProcessEnvironment::systemEnvironment(), temporary.path());
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        const QString err = QString::fromLocal8Bit(run.err);
        for (const QString &refused : c.refused)
            EXPECT_TRUE(err.contains(dir.filePath(refused) + " was not cleaned: "))
                << refused.toStdString() << ": " << run.err.toStdString();
        QStringList cleaned;
        for (const auto &[result, source] : c.results) {
            EXPECT_EQ(readFile(dir.filePath(result)), files.value(source).toUpper()) << result;
            cleaned.append(QString::fromLatin1(result));
        }
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!cleaned.contains(it.key())) {
                EXPECT_EQ(readFile(dir.filePath(it.key())), it.value()) << it.key().toStdString();
            }
        }
    }
}

// An absolute destination is the folder given, not one made inside each file's folder.
TEST(FilesTool, AnAbsoluteDestinationIsUsedAsGiven)
{
    VX_REQUIRE_ENGINE();
    QTemporaryDir folder;
    ASSERT_TRUE(writeFile(folder.filePath("src/a.txt"), "some words\n"));
    const ToolRun run = runFilesTool({ "--cleaner", "UPPERCASE", "--destination",
        folder.filePath("dest"), folder.filePath("src") });
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(readFile(folder.filePath("dest/a.txt")), "SOME WORDS\n");
    EXPECT_EQ(QDir(folder.filePath("src")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "a.txt" });
    EXPECT_EQ(readFile(folder.filePath("src/a.txt")), "some words\n");
}

// The same batch again over a folder that holds its results: the results are no files to
// clean, nothing is nested in them, and none is replaced; each is named and the run fails.
TEST(FilesTool, ARunAgainNamesItsEarlierResultsAndReplacesNone)
{
    VX_REQUIRE_ENGINE();
    const struct {
        const char *name;
        QStringList options;
        QStringList results;
    } cases[] = {
        { "into a folder", { "--destination", "out" }, { "out/a.txt", "out/b.txt" } },
        { "beside, with a text added", { "--add-text", "-clean", "--destination", "." },
            { "a-clean.txt", "b-clean.txt" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temporary;
        const QDir dir(temporary.filePath("B2"));
        ASSERT_TRUE(writeFile(dir.filePath("a.txt"), "text of a\n"));
        ASSERT_TRUE(writeFile(dir.filePath("b.txt"), "text of b\n"));
        const QStringList arguments
            = QStringList { "--cleaner", "UPPERCASE" } + c.options + QStringList { "B2" };
        const auto batch = [&] {
            return runTool(toolPath("batchapply"), arguments, {},
                QProcessEnvironment::systemEnvironment(), temporary.path());
        };
        const ToolRun first = batch();
        ASSERT_EQ(first.status, 0) << first.err.toStdString();
        // A result the person edited since.
        ASSERT_TRUE(writeFile(dir.filePath(c.results.first()), "edited\n"));
        const QStringList before
            = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        const ToolRun again = batch();
        EXPECT_EQ(again.status, 1) << again.err.toStdString();
        for (const QString &result : c.results)
            EXPECT_TRUE(again.err.contains((dir.filePath(result) + " exists already").toUtf8()))
                << again.err.toStdString();
        EXPECT_EQ(readFile(dir.filePath(c.results.first())), "edited\n");
        EXPECT_EQ(readFile(dir.filePath(c.results.last())), "TEXT OF B\n");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        EXPECT_FALSE(QFile::exists(dir.filePath("out/out")));
        EXPECT_EQ(readFile(dir.filePath("a.txt")), "text of a\n");
    }
}

// A run that cleans nothing of what it was given is no success: each file left out is named
// with why, and a folder without anything to clean fails the run too.
TEST(FilesTool, NothingCleanedIsAFailureThatNamesWhy)
{
    VX_REQUIRE_ENGINE();
    QTemporaryDir folder;
    const QDir dir(folder.path());
    ASSERT_TRUE(writeFile(dir.filePath("x.dat"), QByteArray("\x00\x01\x02binary\xff\xfe", 11)));
    ASSERT_TRUE(writeFile(dir.filePath("a.txt"), "some  words\n"));
    ASSERT_TRUE(
        writeFile(dir.filePath("pictures/p.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));

    const struct {
        const char *name;
        QStringList paths;
        QString message;
        bool cleansA;
    } cases[] = {
        { "a binary file", { "x.dat" },
            dir.filePath("x.dat") + " was not cleaned: it is not a text, RTF or RTFD file", false },
        { "a folder of pictures", { "pictures" }, "Nothing was cleaned", false },
        { "a binary file beside a text", { "a.txt", "x.dat" },
            dir.filePath("x.dat") + " was not cleaned", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(toolPath("batchapply"),
            QStringList { "--cleaner", "#STRIP_GT_1SPACE", "--destination", "out" } + c.paths, {},
            QProcessEnvironment::systemEnvironment(), folder.path());
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(run.err).contains(c.message)) << run.err.toStdString();
        EXPECT_EQ(QFile::exists(dir.filePath("out/a.txt")), c.cleansA);
        QDir(dir.filePath("out")).removeRecursively();
    }
}

// Two batches at once sweep the folder the other writes into: neither takes the other's
// half-written files for files to clean, both end well, and every result is whole.
TEST(FilesTool, TwoBatchesIntoOneDestinationAtOnce)
{
    VX_REQUIRE_ENGINE();
    QTemporaryDir folder;
    const int count = 300;
    const auto text = [](int i) {
        return QByteArray("Note ") + QByteArray::number(i) + "\n"
            + QByteArray("Mixed Case Words\n").repeated(200);
    };
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("docs/f%1.txt").arg(i)), text(i)));
    const auto start = [&](const QString &cleaner, const QString &suffix) {
        auto batch = std::make_unique<QProcess>();
        batch->setWorkingDirectory(folder.path());
        batch->start(toolPath("batchapply"),
            { "--cleaner", cleaner, "--destination", "clean", "--suffix", suffix, "docs" });
        return batch;
    };
    const QString destination = folder.filePath("docs/clean");
    const auto upper = start("UPPERCASE", "-a");
    ASSERT_TRUE(upper->waitForStarted());
    // The second starts once the first writes, so it sweeps a destination being written.
    QElapsedTimer began;
    began.start();
    while (QDir(destination).isEmpty() && !began.hasExpired(60000)
        && upper->state() == QProcess::Running)
        QThread::msleep(1);
    const auto lower = start("lowercase", "-b");
    ASSERT_TRUE(lower->waitForStarted());

    for (QProcess *batch : { upper.get(), lower.get() }) {
        ASSERT_TRUE(batch->waitForFinished(240000));
        const QByteArray log = batch->readAllStandardOutput();
        EXPECT_EQ(batch->exitCode(), 0) << batch->readAllStandardError().toStdString();
        EXPECT_FALSE(log.contains(".vxsave-")) << log.toStdString();
    }
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(
            readFile(QStringLiteral("%1/f%2-a.txt").arg(destination).arg(i)), text(i).toUpper());
        EXPECT_EQ(
            readFile(QStringLiteral("%1/f%2-b.txt").arg(destination).arg(i)), text(i).toLower());
    }
    // What one batch found of the other's results it cleaned into a folder of its own, whole.
    const QDir further(destination + "/clean");
    for (const QString &name : further.entryList(QDir::Files | QDir::Hidden)) {
        const bool ofUpper = name.contains("-a-b.");
        EXPECT_TRUE(ofUpper || name.contains("-b-a.")) << name.toStdString();
        const QByteArray bytes = readFile(further.filePath(name));
        EXPECT_EQ(bytes, ofUpper ? bytes.toLower() : bytes.toUpper()) << name.toStdString();
        EXPECT_TRUE(bytes.endsWith(QByteArray("Mixed Case Words\n").repeated(200).toUpper())
            || bytes.endsWith(QByteArray("Mixed Case Words\n").repeated(200).toLower()))
            << name.toStdString();
    }
    EXPECT_EQ(QDir(destination).entryList(QDir::Files | QDir::Hidden).size(), 2 * count);
}

// The engine serves a short request between two files of a long batch instead of after it.
TEST(FilesTool, AShortRequestIsAnsweredWhileALongBatchRuns)
{
    VX_REQUIRE_ENGINE();
    QTemporaryDir folder;
    // Title Case is slow enough that the batch lasts seconds on any number of cores, so a
    // short request that waits for it is told from one served between its files.
    const QByteArray text = QByteArray("some words to clean\n").repeated(12000);
    const int files = 60;
    for (int i = 0; i < files; ++i)
        ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("in/f%1.txt").arg(i)), text));
    // The engine runs before the batch starts, so the short request finds it.
    ASSERT_EQ(runTool(toolPath("textapply"), { "--cleaner", "UPPERCASE" }, "warm").status, 0);

    QProcess batch;
    batch.setWorkingDirectory(folder.path());
    batch.start(
        toolPath("batchapply"), { "--cleaner", "Title Case", "--destination", "../out", "in" });
    ASSERT_TRUE(batch.waitForStarted());
    const QString first = folder.filePath(QStringLiteral("out"));
    // Nothing here sends an event when a file is written: look every few milliseconds.
    QElapsedTimer began;
    began.start();
    while (QDir(first).isEmpty() && !began.hasExpired(60000))
        QThread::msleep(5);
    ASSERT_FALSE(QDir(first).isEmpty()) << "the batch never began";

    const qsizetype before = QDir(first).entryList(QDir::Files).size();
    QElapsedTimer clock;
    clock.start();
    const ToolRun quick
        = runTool(toolPath("textapply"), { "--cleaner", "UPPERCASE" }, "short text");
    const qint64 took = clock.elapsed();
    EXPECT_EQ(quick.status, 0) << quick.err.toStdString();
    EXPECT_EQ(quick.out, "SHORT TEXT");
    EXPECT_LT(QDir(first).entryList(QDir::Files).size(), files)
        << "the short request waited for the whole batch (" << before << " files done before it, "
        << took << " ms)";

    ASSERT_TRUE(batch.waitForFinished(240000));
    EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(folder.filePath("out")).entryList(QDir::Files).size(), files);
    EXPECT_EQ(readFile(folder.filePath("out/f7.txt")),
        QByteArray("Some Words to Clean\n").repeated(12000));
}

struct ErrorCase {
    const char *name;
    QString tool;
    QStringList arguments;
    QByteArray input;
    const char *message; // a fragment of standard error
    bool needsEngine;
};

TEST(Tools, FailuresSayWhyAndPrintNothing)
{
    QTemporaryDir folder;
    const QString latin1 = folder.filePath("latin1.txt");
    ASSERT_TRUE(writeFile(latin1,
        "Gr\xfc\xdf"
        "e\n"));
    const QString missing = folder.filePath("missing.txt");
    const QString plain = folder.filePath("plain.txt");
    ASSERT_TRUE(writeFile(plain, "plain words\n"));

    const ErrorCase cases[] = {
        { "missing file", "textapply", { "--cleaner", "UPPERCASE", missing }, {}, "cannot read",
            false },
        { "not UTF-8", "textapply", { "--cleaner", "UPPERCASE", latin1 }, {}, "is not UTF-8 text",
            false },
        { "UTF-8 cut short", "textapply", { "--cleaner", "UPPERCASE" }, "caf\xc3",
            "is not UTF-8 text", false },
        { "not RTF", "textapply", { "--rich", "--cleaner", "UPPERCASE" }, "plain words",
            "cannot be read as RTF", false },
        { "no cleaner", "textapply", {}, "text", "no cleaner given", false },
        { "two files", "textapply", { "--cleaner", "UPPERCASE", latin1, latin1 }, {}, "one file",
            false },
        { "unknown option", "textapply", { "--cleaner", "UPPERCASE", "--bold" }, "text", "bold",
            false },
        { "missing path", "batchapply", { "--cleaner", "UPPERCASE", missing }, {}, "cannot read",
            false },
        { "naming without a destination", "batchapply",
            { "--cleaner", "UPPERCASE", "--suffix", "-x", latin1 }, {}, "need --destination",
            false },
        { "bad place of the added text", "batchapply",
            { "--cleaner", "UPPERCASE", "--add-text", "x", "--add-text-option", "2",
                "--destination", "out", latin1 },
            {}, "must be 0 or 1", false },
        { "unknown cleaner", "textapply", { "--cleaner", "No Such Cleaner" }, "text",
            "unknown cleaner \u201cNo Such Cleaner\u201d", true },
        { "unknown token", "textapply", { "--cleaner", "#NO_SUCH" }, "text",
            "unknown cleaner \u201c#NO_SUCH\u201d", true },
        { "unknown cleaner for a file", "textapply", { "--cleaner", "No Such Cleaner", plain }, {},
            "unknown cleaner \u201cNo Such Cleaner\u201d", true },
        { "unknown token before a file that is not UTF-8", "textapply",
            { "--cleaner", "#NO_SUCH", latin1 }, {}, "unknown cleaner \u201c#NO_SUCH\u201d", true },
        { "unknown cleaner", "batchapply", { "--cleaner", "#NO_SUCH", latin1 }, {},
            "unknown cleaner", true },
        { "unknown encoding", "batchapply",
            { "--cleaner", "UPPERCASE", "--read-encoding", "Klingon", latin1 }, {},
            "unknown text encoding", true },
    };
    for (const ErrorCase &c : cases) {
#ifndef VX_ENGINE_BUILT
        if (c.needsEngine)
            continue;
#endif
        const ToolRun run = runTool(toolPath(c.tool), c.arguments, c.input);
        EXPECT_GT(run.status, 0) << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name << ": " << run.out.toStdString();
        EXPECT_TRUE(QString::fromUtf8(run.err).contains(QString::fromUtf8(c.message)))
            << c.name << ": " << run.err.toStdString();
    }
    EXPECT_EQ(readFile(latin1),
        "Gr\xfc\xdf"
        "e\n");
}

// An output the tool cannot write to (closed, or open only for reading) is said to be one,
// by the lean path as by the whole tool, before the engine is asked anything.
TEST(TextTool, AnOutputThatCannotBeWrittenIsSaidToBeOne)
{
    QTemporaryDir folder;
    const QString plain = folder.filePath("plain.txt");
    ASSERT_TRUE(writeFile(plain, "plain words\n"));
    const struct {
        const char *redirection;
        const char *said;
    } outputs[] = {
        { ">&-", "textapply: the output cannot be written: standard output is closed\n" },
        { "1<\"$1\"",
            "textapply: the output cannot be written: standard output is open only for "
            "reading\n" },
    };
    for (const auto &output : outputs) {
        for (const char *tool : { "textapply", "vxtextapply" }) {
            SCOPED_TRACE(std::string(tool) + " " + output.redirection);
            const ToolRun run = runTool("sh",
                { "-c",
                    QStringLiteral("exec \"$0\" --cleaner '#CONVERT_TO_UPPERCASE' \"$1\" %1")
                        .arg(QLatin1String(output.redirection)),
                    toolPath(tool), plain });
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, output.said);
        }
    }
    EXPECT_EQ(readFile(plain), "plain words\n");
}

// A file the engine cannot write, or a name option that would leave the destination, is a
// failure of the run: the tool says which file and ends non-zero, and nothing lands outside.
TEST(FilesTool, AResultThatCannotBeWrittenOrLeavesTheDestinationFailsTheRun)
{
    VX_REQUIRE_ENGINE();
    QTemporaryDir folder;
    ASSERT_TRUE(writeFile(folder.filePath("work/notes.txt"), "some notes\n"));
    // A folder where the result file would go: even root cannot write it.
    ASSERT_TRUE(QDir().mkpath(folder.filePath("work/out/notes-clean.txt")));
    const QString work = folder.filePath("work");

    const struct {
        const char *name;
        QStringList options;
        const char *message; // a fragment of standard error
    } cases[] = {
        { "unwritable result", { "--suffix", "-clean" }, "notes-clean.txt" },
        { "prefix climbing out", { "--prefix", "../../" }, "../../" },
        { "added text climbing out", { "--add-text", "/../../x", "--add-text-option", "1" },
            "/../../x" },
    };
    for (const auto &c : cases) {
        const ToolRun run = runTool(toolPath("batchapply"),
            QStringList { "--cleaner", "UPPERCASE", "--destination", "out" } + c.options
                + QStringList { "notes.txt" },
            {}, QProcessEnvironment::systemEnvironment(), work);
        EXPECT_GT(run.status, 0) << c.name;
        EXPECT_TRUE(run.err.contains(c.message)) << c.name << ": " << run.err.toStdString();
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "work" });
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        (QStringList { "notes.txt", "out" }));
    EXPECT_EQ(readFile(folder.filePath("work/notes.txt")), "some notes\n");
}

// Cleaning in place on a full disk (a tmpfs filled to its last block): the file keeps its
// bytes and the run fails, every time.
TEST(FilesTool, InPlaceOnAFullDiskTheFileKeepsItsBytesAndTheRunFails)
{
    VX_REQUIRE_ENGINE();
    vxtest::FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a tmpfs here; atomicfile_test injects the faults";
    const QByteArray old = "a small note\n";
    ASSERT_TRUE(disk.put("note.txt", old));
    ASSERT_TRUE(disk.fill());
    for (int run = 0; run < 6; ++run) {
        const ToolRun result = runTool(toolPath("batchapply"),
            { "--cleaner", "UPPERCASE", disk.filePath("note.txt") }, {},
            QProcessEnvironment::systemEnvironment(), disk.path());
        EXPECT_EQ(result.status, 1) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains("enough space")) << result.err.toStdString();
        EXPECT_EQ(readFile(disk.filePath("note.txt")), old);
    }
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList { ".filler", "note.txt" }));
}

TEST(Tools, AMissingEngineIsAnError)
{
    // The tool alone in a folder, with no engine beside it, on the search path or running.
    ASSERT_TRUE(stopEngine());
    QTemporaryDir folder;
    const QString tool = folder.filePath("textapply");
    ASSERT_TRUE(QFile::copy(toolPath("textapply"), tool));
    ASSERT_TRUE(QFile::copy(toolPath("vxtextapply"), folder.filePath("vxtextapply")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VERMILOX_BIN_DIR", folder.path());
    environment.insert("PATH", folder.path());

    const ToolRun run = runTool(tool, { "--cleaner", "UPPERCASE" }, "text", environment);
    EXPECT_GT(run.status, 0);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("the Vermilox engine (vermilox7) cannot be started"))
        << run.err.toStdString();
    EXPECT_FALSE(engineRuns());
}

} // namespace
