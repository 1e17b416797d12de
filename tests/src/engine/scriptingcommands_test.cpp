/*
 * Drives the scripting commands and the Services entry point inside the test process and checks
 * what they return and what they leave on pasteboards, in a file and in the run statistics. The
 * engine is started once for the whole suite, so the tests share its state: the groups, the run
 * count, the private cleaner name and the general pasteboard. A test that changes shared state
 * measures differences or puts the state back. Each test gets a uniquely named pasteboard of its
 * own, and a picker, where needed, is a scripted one installed through a factory that teardown
 * removes.
 */
#include "custom_cleaner_support.h"
#include "engine_test_support.h"

#include "model/groupmanager.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "src/engine/core/cleanerpicker.h"
#include "src/engine/core/statsmanager.h"
#include "src/engine/core/vxengine.h"
#include "src/engine/server/scriptingcommands.h"
#include "src/engine/server/servicesprovider.h"
#include "src/engine/server/vermiloxengineserver.h"
#include "tests/support/files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

using customcleaner::upperCase;

const QString TextType = QString::fromLatin1(vx::PasteboardTypeString);
const QString RtfType = QString::fromLatin1(vx::PasteboardTypeRTF);
const QString RtfdType = QString::fromLatin1(vx::PasteboardTypeRTFD);
// Also the key for cleanup: suite teardown deletes every group with exactly this name. Its mixed
// case lets the group lookup be tried in another case.
const QString EmptyGroup = QStringLiteral("Scripting Empty Group");

// A picker window that answers as the test tells it and records what it was asked.
struct PickerScript {
    // Tests set 0 to stand for a cancelled pick.
    int result = CleanerPicker::ChoseCleaner;
    // Holds a token, not a display name; the command translates it when a name is asked for.
    QString chosen;
    // Keeps call order and grows across picks until a test clears it.
    QStringList calls;
};

// Keeps nothing itself: answers and records live in the script, so a test can still read them
// after the command has destroyed the picker it got from the factory.
class ScriptedPicker : public CleanerPicker
{
public:
    explicit ScriptedPicker(PickerScript &script)
        : m_script(script)
    {
    }
    void restorePickerInfo() override { m_script.calls.append(QStringLiteral("restore")); }
    void savePickerInfo() override { m_script.calls.append(QStringLiteral("save")); }
    void setSelectedListName(const QString &name) override
    {
        // The name is recorded with the call, so one comparison shows both that a group was
        // selected and which one, as in "group:Library".
        m_script.calls.append(QStringLiteral("group:") + name);
    }
    int runModal() override
    {
        m_script.calls.append(QStringLiteral("run"));
        // Read at call time, so a test can change the answer between commands without installing
        // the factory again.
        return m_script.result;
    }
    QString selectedCleaner() const override { return m_script.chosen; }

private:
    // Not owned; the script must outlive every picker made over it.
    PickerScript &m_script;
};

// The engine started in this process, with one empty user group of our own.
class Scripting : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Made before the engine starts and deleted only after the group is removed, so it spans
        // all the work the suite does on the groups.
        home = new customcleaner::ScopedDataHome;
        VXEngine::sharedInstance().startupEngine();
        GroupManager &groups = GroupManager::sharedManager();
        const qsizetype row = groups.addNewGroup();
        // If the rename failed, the added group would keep another name and the teardown, which
        // searches by name, would not find it.
        ASSERT_TRUE(groups.renameGroupAtIndex(row, EmptyGroup));
    }
    static void TearDownTestSuite()
    {
        GroupManager &groups = GroupManager::sharedManager();
        // Runs from the last row down because a deletion shifts the rows after it: removing row 2
        // of 4 moves row 3 to 2, a place already visited.
        for (qsizetype row = groups.groupCount() - 1; row >= 0; --row)
            if (groups.groupAtIndex(row)->groupName() == EmptyGroup)
                groups.deleteGroupAtIndex(row);
        delete home;
    }
    void TearDown() override
    {
        // The factory captures the fixture, which is destroyed after each test, so it has to go
        // first.
        CleanerPicker::setFactory(nullptr);
        pasteboard.releaseGlobally();
        // The general pasteboard outlives the fixture, so its contents are cleared rather than
        // carried into the next test.
        vx::Pasteboard::general().clearContents();
    }

    void installPicker()
    {
        // Every request makes a new picker over the same script, so the calls of several picks
        // collect in one list.
        CleanerPicker::setFactory([this] { return std::make_unique<ScriptedPicker>(picker); });
    }

    // Static because suite setup runs before any fixture object exists.
    inline static customcleaner::ScopedDataHome *home = nullptr;
    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
    PickerScript picker;
};

// Null and unknown cleaners both return the text unchanged. The first case also holds a lone
// carriage return, which must come through as it is.
TEST_F(Scripting, CleanTextTakesNamesOrTokensAndLeavesUnknownCleanersAlone)
{
    struct Case {
        QString text;
        QString cleaner;
        QString expected;
    } const cases[] = {
        { "a\rb", upperCase, "A\rB" },
        { "ab", "UPPERCASE", "AB" },
        { "ab", QString(), "ab" },
        { "ab", "No Such Cleaner", "ab" },
        { QString(), upperCase, "" },
    };
    vx::LogCapture log;
    for (const Case &c : cases) {
        const QString cleaned = VXCmdCleanText::perform(c.text, c.cleaner);
        EXPECT_EQ(cleaned, c.expected) << c.cleaner.toStdString();
        // A null QString compares equal to "", so the comparison above would not notice a null
        // answer to null text.
        EXPECT_FALSE(cleaned.isNull());
    }
}

// A cleaning for an answer of bounded length gives what the plain one does when the text fits,
// and is stopped, before its run ends (it is not counted), when the text grows past the bound.
TEST_F(Scripting, CleanTextWithinALengthStopsWhereTheTextGrowsPastIt)
{
    // 0xE9 is 233, and "&#233;" has six characters, so 1000 accents encode to exactly 6000. The
    // limits 6000 and 5999 therefore test both sides of the bound.
    const QString entities = QStringLiteral("&#233;").repeated(1000);
    const QString accents = QString(1000, QChar(0xE9));
    // An absent expected value means the run was stopped, which differs from an empty result. In
    // the fourth case the text is 1010 characters long, past its limit of 100 before any cleaning.
    struct Case {
        QString text;
        QString cleaner;
        qsizetype maxLength;
        std::optional<QString> expected;
    } const cases[] = {
        { "one\r\ntwo three", "Title Case", 20, "One\r\nTwo Three" },
        { accents, "Encode Numeric Entities", 6000, entities },
        { accents, "Encode Numeric Entities", 5999, std::nullopt },
        { QStringLiteral("x").repeated(10) + accents, "Encode Numeric Entities", 100,
            std::nullopt },
        { QString(), upperCase, 0, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cleaner.toStdString() + " within " + std::to_string(c.maxLength));
        // Taken anew for each case, since the total keeps growing over the whole suite.
        const qint64 counted
            = StatsManager::statistics().value(StatsManager::TotalCountKey).toLongLong();
        const std::optional<QString> cleaned
            = VXCmdCleanText::performWithin(c.text, c.cleaner, c.maxLength);
        EXPECT_EQ(cleaned, c.expected);
        if (c.expected && !c.text.isNull()) {
            EXPECT_EQ(cleaned, VXCmdCleanText::perform(c.text, c.cleaner));
        }
        // A text that fits counts twice, once for the bounded run and once for the plain run it is
        // compared with. A stopped run counts nothing, and neither does null text, for which the
        // plain run is skipped.
        const qint64 runs = c.text.isNull() ? 0 : (c.expected ? 2 : 0);
        EXPECT_EQ(StatsManager::statistics().value(StatsManager::TotalCountKey).toLongLong(),
            counted + runs);
    }
}

TEST_F(Scripting, PasteboardCommandsCleanTheNamedOrTheGeneralPasteboard)
{
    pasteboard.declareTypes({ TextType });
    pasteboard.setString(QStringLiteral("named"), TextType);
    VXCmdCleanPasteboard::perform(pasteboard.name(), QStringLiteral("UPPERCASE"));
    EXPECT_EQ(pasteboard.stringForType(TextType), "NAMED");

    // Without a cleaner the text is written back as it was.
    pasteboard.declareTypes({ TextType });
    pasteboard.setString(QStringLiteral("kept"), TextType);
    // Taken after the test's own writes, so a rise can come only from the command. The unchanged
    // text alone would not show that it was written back.
    const qint64 before = pasteboard.changeCount();
    VXCmdCleanPasteboard::perform(pasteboard.name(), QString());
    EXPECT_EQ(pasteboard.stringForType(TextType), "kept");
    EXPECT_GT(pasteboard.changeCount(), before);

    vx::Pasteboard general = vx::Pasteboard::general();
    general.declareTypes({ TextType });
    general.setString(QStringLiteral("clip"), TextType);
    VXCmdCleanClipboard::perform(upperCase);
    EXPECT_EQ(general.stringForType(TextType), "CLIP");

    // A null name selects the general pasteboard, which still holds the "CLIP" left by the
    // clipboard command.
    VXCmdCleanPasteboard::perform(QString(), QStringLiteral("lowercase"));
    EXPECT_EQ(general.stringForType(TextType), "clip");
}

TEST_F(Scripting, PrivateScriptCleanerIsEmptyUntilSetAndCleansWithIt)
{
    // Relies on no earlier test leaving a name set, as the name belongs to the process and not to
    // the fixture.
    EXPECT_EQ(VXPrivateSACleanerName::perform(), "");
    EXPECT_FALSE(VXPrivateSACleanerName::perform().isNull());
    pasteboard.declareTypes({ TextType });
    pasteboard.setString(QStringLiteral("abc"), TextType);
    VXPrivateCleanClipboardWithPrivateSACleaner::perform(pasteboard.name());
    EXPECT_EQ(pasteboard.stringForType(TextType), "abc");

    VXPrivateSACleanerName::setName(upperCase);
    // A null name does not replace the stored one, as the next check shows.
    VXPrivateSACleanerName::setName(QString());
    EXPECT_EQ(VXPrivateSACleanerName::perform(), upperCase);
    VXPrivateCleanClipboardWithPrivateSACleaner::perform(pasteboard.name());
    EXPECT_EQ(pasteboard.stringForType(TextType), "ABC");
    // Passes an empty but non-null string, since null would leave the upper-case cleaner in place
    // for later tests.
    VXPrivateSACleanerName::setName(QStringLiteral(""));
}

// The plain string wins even though the rich type is declared first. With no plain string, none is
// derived from the rich text.
TEST_F(Scripting, MakePlainKeepsOnlyThePlainStringWhenThereIsOne)
{
    pasteboard.declareTypes({ RtfType, TextType });
    pasteboard.setData(vx::RtfWriter().write(vx::AttributedString("styled")), RtfType);
    pasteboard.setString(QStringLiteral("styled"), TextType);
    VXCmdMakePlainPasteboard::perform(pasteboard.name());
    EXPECT_EQ(pasteboard.types(), QStringList { TextType });
    EXPECT_EQ(pasteboard.stringForType(TextType), "styled");

    // Rich text alone stays as it is.
    pasteboard.declareTypes({ RtfType });
    pasteboard.setData(vx::RtfWriter().write(vx::AttributedString("rich")), RtfType);
    const qint64 before = pasteboard.changeCount();
    VXCmdMakePlainPasteboard::perform(pasteboard.name());
    EXPECT_EQ(pasteboard.types(), QStringList { RtfType });
    // An equal count shows that the pasteboard was not even rewritten with the same contents.
    EXPECT_EQ(pasteboard.changeCount(), before);
}

// A null URL and a web URL are refused with false; a local file is cleaned in place, its final
// newline kept.
TEST_F(Scripting, CleanFileNeedsALocalFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("note.txt"));
    ASSERT_NO_FATAL_FAILURE(vxtest::writeFile(path, "quiet words\n"));

    EXPECT_FALSE(VXCmdCleanFile::perform(QUrl(), { { "cleanerName", upperCase } }));
    EXPECT_FALSE(VXCmdCleanFile::perform(
        QUrl(QStringLiteral("https://example.org/note.txt")), { { "cleanerName", upperCase } }));
    EXPECT_TRUE(
        VXCmdCleanFile::perform(QUrl::fromLocalFile(path), { { "cleanerName", upperCase } }));
    EXPECT_EQ(vxtest::readFile(path), "QUIET WORDS\n");
}

// A known group with no items answers with an empty list, not the library. Group names match in
// any case, as "library" and the upper-cased empty group show.
TEST_F(Scripting, GroupItemsFallBackToLibraryOnlyForUnknownGroups)
{
    const GroupManager &groups = GroupManager::sharedManager();
    const QStringList library = groups.namedList(QStringLiteral("Library"));
    // With an empty library, the fallback and an empty group would give the same answer and the
    // cases would prove nothing.
    ASSERT_FALSE(library.isEmpty());
    struct Case {
        QString group;
        QStringList expected;
    } const cases[] = {
        { QString(), library },
        { "No Such Group", library },
        { "library", library },
        { EmptyGroup, {} },
        { EmptyGroup.toUpper(), {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(VXCmdGroupItems::perform(c.group, true), c.expected) << c.group.toStdString();

    const QStringList names = VXCmdGroupItems::perform(QString(), false);
    // Fatal on a mismatch because the loop below indexes both lists with one counter.
    ASSERT_EQ(names.size(), library.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], VXCmdTokenToName::perform(library[i]));
    EXPECT_TRUE(names.contains(QStringLiteral("UPPERCASE")));
}

// An empty or unrecognised limit, such as "users", filters nothing and gives all groups.
TEST_F(Scripting, GroupNamesAreLimitedByKindInAnyCase)
{
    const GroupManager &groups = GroupManager::sharedManager();
    // Makes sure the user list is not empty, so the "USER" case cannot pass on an empty answer.
    ASSERT_TRUE(groups.userCreatedGroupNames().contains(EmptyGroup));
    struct Case {
        QString limit;
        QStringList expected;
    } const cases[] = {
        { "built-in", groups.builtinGroupNames() },
        { "Built-In", groups.builtinGroupNames() },
        { "USER", groups.userCreatedGroupNames() },
        { "", groups.allGroupNames() },
        { "users", groups.allGroupNames() },
    };
    for (const Case &c : cases)
        EXPECT_EQ(VXCmdGroupNames::perform(c.limit), c.expected) << c.limit.toStdString();
}

TEST_F(Scripting, NamesAndTokensTranslate)
{
    EXPECT_EQ(VXCmdNameToToken::perform(QStringLiteral("UPPERCASE")), upperCase);
    EXPECT_EQ(VXCmdTokenToName::perform(upperCase), "UPPERCASE");
    // Null and empty input both give an empty string; the null check is separate because the two
    // compare equal.
    for (const QString &missing : { QString(), QStringLiteral("") }) {
        EXPECT_EQ(VXCmdNameToToken::perform(missing), "");
        EXPECT_FALSE(VXCmdNameToToken::perform(missing).isNull());
        EXPECT_EQ(VXCmdTokenToName::perform(missing), "");
    }
}

TEST_F(Scripting, EncodingNamesAreTheEngineListAndCompareExactly)
{
    const QStringList names = VXCmdTextEncodingList::perform();
    ASSERT_FALSE(names.isEmpty());
    // The string list is converted to a list of variants to match the server's type; the
    // comparison covers order as well as content.
    EXPECT_EQ(QVariant(names).toList(), VermiloxEngineServer::shared().textEncodingList());
    // The lower-case case below needs this name to contain a capital letter; otherwise it would
    // equal the valid name.
    const QString first = names.first();
    struct Case {
        QString name;
        bool valid;
    } const cases[] = {
        { first, true },
        { names.last(), true },
        { first.toLower(), false },
        { first + QLatin1Char(' '), false },
        { "", false },
        { QString(), false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(VXCmdIsValidTextEncoding::perform(c.name), c.valid) << c.name.toStdString();
}

TEST_F(Scripting, PickCleanerAnswersNameTokenOrCancel)
{
    vx::Error error;
    // No factory is installed yet, so the command fails with an error instead of answering.
    EXPECT_FALSE(VXCmdPickCleaner::perform(false, QString(), &error));
    EXPECT_EQ(error.domain, ScriptingErrorDomain);
    EXPECT_EQ(error.code, ScriptingNoPicker);

    installPicker();
    picker.chosen = upperCase;
    EXPECT_EQ(VXCmdPickCleaner::perform(false, QStringLiteral("Library")), "UPPERCASE");
    // The requested group is selected after the saved state is restored and before the window
    // runs. With a null group, as in the next pick, that step is left out.
    EXPECT_EQ(picker.calls, (QStringList { "restore", "group:Library", "run", "save" }));
    picker.calls.clear();
    EXPECT_EQ(VXCmdPickCleaner::perform(true, QString()), upperCase);
    EXPECT_EQ(picker.calls, (QStringList { "restore", "run", "save" }));

    // Cancelling is an answer, not an error: the same token comes back whether a name or a token
    // was asked for.
    picker.result = 0;
    for (const bool asToken : { false, true })
        EXPECT_EQ(VXCmdPickCleaner::perform(asToken, QString()), CancelToken) << asToken;
}

// Services: what ends up on the request's pasteboard and on the general pasteboard.
TEST_F(Scripting, ServicesCopyTheResultToTheGeneralPasteboardOnlyForMail)
{
    vx::Pasteboard general = vx::Pasteboard::general();
    // For Mail the general pasteboard ends up with a single type, the richest one the request
    // offered: RTFD before RTF before plain text.
    struct Case {
        QString front;
        QStringList contentTypes;
        QStringList generalTypes; // empty: the general pasteboard is not touched
    } const cases[] = {
        { "org.example.editor", { TextType }, {} },
        { "", { RtfType, TextType }, {} },
        // Plain text stays plain through the cleaning, so Mail gets the plain fallback; rich
        // text comes back rich.
        { VermiloxService::MailApplication, { TextType }, { TextType } },
        { VermiloxService::MailApplication, { RtfType, TextType }, { RtfType } },
        { VermiloxService::MailApplication, { RtfdType, RtfType, TextType }, { RtfdType } },
    };
    // Text followed by an object replacement character that carries the attachment. The cleaned
    // string is thus longer than "SEL", which is why the checks below compare only its start.
    vx::AttributedString withPicture("sel", underlineStyle);
    withPicture.append(vx::AttributedString(QString(QChar(0xFFFC)),
        { { QString::fromLatin1(vx::AttachmentAttributeName),
            QVariant::fromValue(vx::TextAttachment { "dot.png", "not really a picture" }) } }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.front.toStdString() + " " + c.contentTypes.join(u',').toStdString());
        general.declareTypes({ TextType });
        general.setString(QStringLiteral("untouched"), TextType);
        // Taken after seeding the general pasteboard, so any later change comes from the service.
        const qint64 generalCount = general.changeCount();

        pasteboard.declareTypes(c.contentTypes);
        if (c.contentTypes.contains(RtfdType))
            pasteboard.setData(vx::Rtfd::flatten(withPicture), RtfdType);
        if (c.contentTypes.contains(RtfType))
            pasteboard.setData(
                vx::RtfWriter().write(vx::AttributedString("sel", underlineStyle)), RtfType);
        pasteboard.setString(QStringLiteral("sel"), TextType);

        vx::LogCapture log;
        EXPECT_TRUE(VermiloxService().cleanText(pasteboard.name(), upperCase, c.front));
        EXPECT_TRUE(pasteboard.stringForType(TextType).startsWith(QStringLiteral("SEL")));

        if (c.generalTypes.isEmpty()) {
            EXPECT_EQ(general.changeCount(), generalCount);
            EXPECT_EQ(general.stringForType(TextType), "untouched");
            continue;
        }
        EXPECT_TRUE(log.contains(QStringLiteral("Apple Mail 2.0+ detected.")));
        EXPECT_EQ(general.types(), c.generalTypes);
        if (c.generalTypes.first() == TextType) {
            EXPECT_EQ(general.stringForType(TextType), "SEL");
            continue;
        }
        // Both readers give an optional document, so the two rich formats share the checks that
        // follow.
        const auto document = c.generalTypes.first() == RtfdType
            ? vx::Rtfd::readFlat(general.dataForType(RtfdType))
            : vx::RtfReader().read(general.dataForType(RtfType));
        ASSERT_TRUE(document);
        EXPECT_TRUE(document->text.string().startsWith(QStringLiteral("SEL")));
    }
}

// A Services request that would clean nothing is refused, as the pasteboard command refuses
// it, and leaves the pasteboard as it was.
TEST_F(Scripting, ServicesRefuseARequestThatWouldCleanNothing)
{
    pasteboard.declareTypes({ TextType });
    pasteboard.setString(QStringLiteral("kept"), TextType);
    // One count serves all the cases: a write by any of the refused requests would show at the
    // end.
    const qint64 count = pasteboard.changeCount();
    const struct {
        const char *what;
        QString pasteboardName;
        QString token;
        int code;
    } cases[] = {
        { "unknown cleaner", pasteboard.name(), QStringLiteral("#NO_SUCH_CLEANER"),
            ScriptingUnknownCleaner },
        { "no cleaner", pasteboard.name(), QStringLiteral(""), ScriptingNoCleaner },
        { "no such pasteboard", QStringLiteral("vermilox-test-never-written"), upperCase,
            ScriptingNothingOnPasteboard },
        { "no pasteboard name", QString(), upperCase, ScriptingNothingOnPasteboard },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, so a code left by the previous refusal cannot satisfy the check.
        vx::Error error;
        EXPECT_FALSE(VermiloxService().cleanText(c.pasteboardName, c.token, QString(), &error));
        EXPECT_EQ(error.domain, QLatin1String(ScriptingErrorDomain));
        EXPECT_EQ(error.code, c.code);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    EXPECT_EQ(pasteboard.changeCount(), count);
    EXPECT_EQ(pasteboard.stringForType(TextType), "kept");
}

TEST_F(Scripting, ServicesPickStepCleansOnlyWithAChosenCleaner)
{
    // Returns the count after the write, the baseline for showing that a request left the
    // pasteboard alone.
    auto fill = [this] {
        pasteboard.declareTypes({ TextType });
        pasteboard.setString(QStringLiteral("pick"), TextType);
        return pasteboard.changeCount();
    };
    VermiloxService service;

    qint64 count = fill();
    vx::Error error;
    EXPECT_FALSE(service.cleanText(
        pasteboard.name(), VermiloxService::PickCleanerUserData, QString(), &error));
    EXPECT_EQ(error.code, ScriptingNoPicker);
    EXPECT_EQ(pasteboard.changeCount(), count);

    installPicker();
    picker.result = 0;
    // A cancelled pick still returns true, unlike the missing picker above, though neither cleans
    // anything.
    EXPECT_TRUE(
        service.cleanText(pasteboard.name(), VermiloxService::PickCleanerUserData, QString()));
    // The count still dates from the first fill, so it covers both the failed and the cancelled
    // request.
    EXPECT_EQ(pasteboard.changeCount(), count);
    EXPECT_EQ(pasteboard.stringForType(TextType), "pick");
    // The saved group is not restored for a Services pick.
    EXPECT_EQ(picker.calls, (QStringList { "run", "save" }));

    picker.result = CleanerPicker::ChoseCleaner;
    picker.chosen = upperCase;
    fill();
    EXPECT_TRUE(
        service.cleanText(pasteboard.name(), VermiloxService::PickCleanerUserData, QString()));
    EXPECT_EQ(pasteboard.stringForType(TextType), "PICK");
}

} // namespace
