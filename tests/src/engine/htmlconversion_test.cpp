#include "engine_test_support.h"

#include "platform/core/log.h"
#include "src/engine/conversion/rtftohtmlaction.h"
#include "src/engine/core/actionengine.h"

#include <gtest/gtest.h>

namespace
{

// A process without a GUI (an agent, a command-line tool) has no HTML text system: the
// conversion says so and the text stays as it was, instead of the process ending.
TEST(HtmlConversionWithoutGui, LeavesTheTextAndSaysWhy)
{
    const vx::AttributedString original(QStringLiteral("<b>bold</b>"), underlineStyle);
    vx::AttributedString imported = original;
    vx::AttributedString exported = original;
    vx::LogCapture log;
    ActionEngine::doAction(QStringLiteral("#HTML_TEXT_TO_RTF"), imported);
    RTFtoHTMLAction::action()->performAction(exported);
    EXPECT_EQ(imported, original);
    EXPECT_EQ(exported, original);
    EXPECT_TRUE(log.contains(QStringLiteral("HTML import: the HTML text system needs a GUI")));
    EXPECT_TRUE(log.contains(QStringLiteral("HTML export: the HTML text system needs a GUI")));
}

} // namespace
