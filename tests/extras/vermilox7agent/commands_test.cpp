/*
 * Calls the agent's commands directly as functions, over the groups of the fixture list. Commands
 * that have to ask or clean first give their result to a callback; the pickers used here answer
 * before they return, so each result can be checked on the next line without an event loop. The
 * pasteboard tests pass only a name and then look at the contents through their own object, which
 * shows that the change reached the shared pasteboard.
 */
#include "extras/vermilox7agent/agentcommands.h"
#include "extras/vermilox7agent/agentservices.h"

#include "agenttestfixture.h"
#include "platform/core/pasteboard.h"

namespace
{

using agentfixture::AgentTest;
const QString StringType = QString::fromLatin1(vx::PasteboardTypeString);

// Only the two known words narrow the list. An empty limit and an unknown one both give all
// groups, the built-in ones first.
TEST_F(AgentTest, GroupNamesByLimit)
{
    const struct {
        QString limit;
        QStringList names;
    } cases[] = {
        { "built-in", { "Library", ":Standard", ":Basics" } },
        { "user", { "Mine" } },
        { "", { "Library", ":Standard", ":Basics", "Mine" } },
        { "anything", { "Library", ":Standard", ":Basics", "Mine" } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(agentcmd::VXCmdGroupNames::perform(*agent, c.limit), c.names)
            << c.limit.toStdString();
}

// The flag chooses between display names and tokens. A label is plain "Case" as a name but
// "#LABEL:Case" as a token, while a separator is "#SPACER" in both, so positions in the two lists
// correspond.
TEST_F(AgentTest, GroupItemsNameLabelsAndSpacers)
{
    EXPECT_EQ(agentcmd::VXCmdGroupItems::perform(*agent, ":Standard", false),
        QStringList({ "Case", "Upper Case", "Lower Case", "#SPACER", "Zap Gremlins" }));
    EXPECT_EQ(agentcmd::VXCmdGroupItems::perform(*agent, ":Standard", true),
        QStringList({ "#LABEL:Case", "@@-uppercase", "@@-lowercase", "#SPACER", "#ZAVER" }));
    // No group name means the whole library.
    EXPECT_EQ(agentcmd::VXCmdGroupItems::perform(*agent, "", true), agent->namedList("Library"));
    // An unknown group gives an empty list; it does not fall back to the library as an empty name
    // does.
    EXPECT_TRUE(agentcmd::VXCmdGroupItems::perform(*agent, "No Such Group", false).isEmpty());
}

TEST_F(AgentTest, NamesAndTokens)
{
    EXPECT_EQ(agentcmd::VXCmdNameToToken::perform(*agent, "Zap Gremlins"), "#ZAVER");
    EXPECT_EQ(agentcmd::VXCmdTokenToName::perform(*agent, "#ZAVER"), "Zap Gremlins");
    // A token without a name comes back unchanged, so the caller always has something to show.
    EXPECT_EQ(agentcmd::VXCmdTokenToName::perform(*agent, "#UNKNOWN"), "#UNKNOWN");
    EXPECT_EQ(agentcmd::VXCmdTextEncodingList::perform(*agent), agent->textEncodingList());
}

TEST_F(AgentTest, PickAnswersNameTokenOrCancel)
{
    QString askedGroup;
    QString picked = "#ZAVER";
    // Stands in for the panel. It captures by reference, so assigning to picked later changes what
    // the next pick answers, and askedGroup shows which group was passed through.
    const agentcmd::VXCmdPickCleaner::Picker pick
        = [&](const QString &group, agentcmd::VXCmdPickCleaner::Answer answer) {
              askedGroup = group;
              answer(picked);
          };
    const auto perform = [&](bool asToken, const QString &group) {
        QString answer;
        agentcmd::VXCmdPickCleaner::perform(
            *agent, pick, asToken, group, [&](const QString &a) { answer = a; });
        return answer;
    };
    // The picker always answers with a token; the command looks up the name when asToken is false,
    // hence "Zap Gremlins" for "#ZAVER".
    EXPECT_EQ(perform(false, ":Basics"), "Zap Gremlins");
    EXPECT_EQ(askedGroup, ":Basics");
    EXPECT_EQ(perform(true, ""), "#ZAVER");
    picked = "#CANCEL";
    // A cancelled pick is never turned into a name.
    EXPECT_EQ(perform(false, ""), "#CANCEL");
    EXPECT_EQ(perform(true, ""), "#CANCEL");
}

TEST_F(AgentTest, CleanTextWithALocalCleanerAnswersAtOnceAndLeavesTheClipboardAlone)
{
    vx::Pasteboard general = vx::Pasteboard::general();
    general.clearContents();
    general.setString("untouched", StringType);
    const auto clean = [&](const QString &text, qsizetype maxLength) {
        // The outer optional tells whether the callback ran, the inner one whether it brought a
        // text. The two empty cases look alike once value_or has merged them, so has_value is
        // checked before that.
        std::optional<std::optional<QString>> answer;
        agentcmd::VXCmdCleanText::perform(*agent, text, VXAgent::UppercaseAction, maxLength,
            [&](const std::optional<QString> &cleaned, const vx::Error &error) {
                EXPECT_FALSE(error) << error.localizedDescription().toStdString();
                answer = cleaned;
            });
        EXPECT_TRUE(answer.has_value()) << "no answer at once";
        return answer.value_or(std::nullopt);
    };
    EXPECT_EQ(clean("Mixed case", 100), "MIXED CASE");
    // A result longer than the answer may be is no answer, and no failure either.
    EXPECT_EQ(clean(QString::fromUtf8("Straße"), 6), std::nullopt);
    EXPECT_EQ(general.stringForType(StringType), "untouched");
}

TEST_F(AgentTest, MakePlainLeavesOnlyTheFirstString)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
    vx::PasteboardItem first;
    first.setString("first", StringType);
    first.setData("{\\rtf1 first}", "public.rtf");
    vx::PasteboardItem second;
    second.setString("second", StringType);
    ASSERT_TRUE(pasteboard.writeItems({ first, second }));

    agentcmd::VXCmdMakePlainPasteboard::perform(pasteboard.name());
    const QList<vx::PasteboardItem> items = pasteboard.items();
    ASSERT_EQ(items.size(), 1);
    // The rich text of the first item must go as well as the whole second item; otherwise a paste
    // could still pick up formatting.
    EXPECT_EQ(items.first().types(), QStringList { StringType });
    EXPECT_EQ(items.first().stringForType(StringType), "first");

    // Without text nothing changes.
    vx::PasteboardItem image;
    image.setData("PNG", "public.png");
    pasteboard.clearContents();
    ASSERT_TRUE(pasteboard.writeItems({ image }));
    const qint64 before = pasteboard.changeCount();
    agentcmd::VXCmdMakePlainPasteboard::perform(pasteboard.name());
    // An equal count shows that nothing was written at all; comparing the items alone would also
    // pass if the same content had been written again.
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(pasteboard.items(), QList<vx::PasteboardItem> { image });
    pasteboard.releaseGlobally();
}

TEST_F(AgentTest, ServicesPickThenCleanOrLeaveUntouchedWhenCancelled)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
    QString picked = "#CANCEL";
    int picks = 0;
    // The picker counts its calls and reads picked at the time of each call, so one services
    // object can serve both the cancelled and the answered pick.
    VXAgentServices services(
        *agent, [&](const QString &group, agentcmd::VXCmdPickCleaner::Answer answer) {
            ++picks;
            EXPECT_TRUE(group.isEmpty());
            answer(picked);
        });
    pasteboard.clearContents();
    pasteboard.setString("Some text", StringType);
    const qint64 before = pasteboard.changeCount();

    // PickUserData makes the service ask first. The answer is "#CANCEL", so the pasteboard must
    // keep both its text and its change count.
    services.CleanText(pasteboard.name(), VXAgentServices::PickUserData, {});
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(pasteboard.stringForType(StringType), "Some text");

    picked = VXAgent::LowercaseAction;
    services.CleanText(pasteboard.name(), VXAgentServices::PickUserData, {});
    EXPECT_EQ(pasteboard.stringForType(StringType), "some text");

    // A token as user data cleans without asking.
    services.CleanText(pasteboard.name(), VXAgent::UppercaseAction, {});
    // The count stays at 2, one for the cancelled pick and one for the lowercase pick. The steps
    // build on each other: "Some text" became "some text", and that is what is now in capitals.
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(pasteboard.stringForType(StringType), "SOME TEXT");
    pasteboard.releaseGlobally();
}

} // namespace
