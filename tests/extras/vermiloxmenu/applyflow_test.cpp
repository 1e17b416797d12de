/*
 * Checks what choosing a cleaner in the menu does to the front application and the clipboard, and
 * then the copy and paste steps on their own. Fakes write each step into a journal in the order it
 * happens, so the tests compare whole sequences: a missing, extra or misplaced step fails them.
 * The ApplyFlow tests go through the delegate and Qt's clipboard; the UIElement tests build the
 * element alone, with a fake clock that records its waits and a pasteboard whose change count
 * follows the journal.
 */
#include "menutestsupport.h"
#include "platform/core/log.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace
{

using menutest::FakeApplication;
using menutest::MenuApp;

constexpr quint64 Command = VXMenuAppDelegate::CommandKeyMask;
constexpr quint64 Shift = VXMenuAppDelegate::ShiftKeyMask;

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

TEST(ApplyFlow, sequencesTheFrontApplicationByTheModifiers)
{
    const struct {
        const char *name;
        quint64 modifiers;
        QStringList events;
    } cases[] = {
        { "plain", 0, { "copy", "clean:@@-uppercase", "activate", "paste", "activate" } },
        // The result stays on the clipboard; the window still comes forward.
        { "shift", Shift, { "copy", "clean:@@-uppercase", "activate" } },
    };
    for (const auto &c : cases) {
        MenuApp app;
        // Set to other text first, so the HELLO WORLD expected below can only come from what the
        // fake application copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("old contents"));
        app.delegate->newAppActivated();
        app.delegate->applyCleanerWithModifiers(QStringLiteral("@@-uppercase"), c.modifiers);
        EXPECT_EQ(app.journal.events, c.events) << c.name;
        EXPECT_EQ(clipboardText(), u"HELLO WORLD") << c.name;
        EXPECT_EQ(app.journal.beeps, 0) << c.name;
    }
}

TEST(ApplyFlow, withCommandHeldCleansOnlyTheClipboard)
{
    // Command wins over Shift: with both held, the steps are the same as with Command alone.
    for (const quint64 modifiers : { Command, Command | Shift }) {
        MenuApp app;
        QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
        app.delegate->newAppActivated();
        app.delegate->applyCleanerWithModifiers(QStringLiteral("@@-uppercase"), modifiers);
        // No copy, no paste, no window brought forward.
        EXPECT_EQ(app.journal.events, QStringList { "clean:@@-uppercase" });
        EXPECT_EQ(clipboardText(), u"ON THE CLIPBOARD");
    }
}

TEST(ApplyFlow, aCopyThatChangedNothingBeepsAndLeavesTheClipboardAlone)
{
    MenuApp app;
    app.front.copyChangesClipboard = false;
    QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
    app.delegate->newAppActivated();
    app.delegate->applyCleanerWithModifiers(QStringLiteral("@@-uppercase"), 0);
    // One retry after Select All, then nothing: the stale text is neither cleaned nor pasted.
    EXPECT_EQ(app.journal.events, (QStringList { "copy", "selectall", "copy" }));
    EXPECT_EQ(app.journal.beeps, 1);
    EXPECT_EQ(clipboardText(), u"stale");
}

TEST(ApplyFlow, aFailedCleanBeepsAndPastesNothing)
{
    MenuApp app;
    app.delegate->newAppActivated();
    app.delegate->applyCleanerWithModifiers(app.failingToken, 0);
    // The journal ends at the clean: the failure is known before the window is activated, so
    // nothing is sent to the application.
    EXPECT_EQ(app.journal.events, (QStringList { "copy", "clean:#FAILS" }));
    EXPECT_EQ(app.journal.beeps, 1);
}

// With no application in front there is no text to take: the user hears so, and the
// clipboard's text is cleaned instead of nothing happening.
TEST(ApplyFlow, withNoApplicationInFrontSaysSoAndCleansTheClipboard)
{
    MenuApp app;
    app.frontWindowKnown = false;
    // Has to exist before newAppActivated(), which is where the message is logged.
    vx::LogCapture log;
    QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
    app.delegate->newAppActivated();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Could not accurately determine frontmost application")));
    app.delegate->applyCleanerWithModifiers(QStringLiteral("@@-uppercase"), 0);
    EXPECT_EQ(app.journal.events, QStringList { "clean:@@-uppercase" });
    EXPECT_EQ(clipboardText(), u"ON THE CLIPBOARD");
    ASSERT_EQ(app.journal.notices.size(), 1);
    EXPECT_TRUE(app.journal.notices.first().contains(QStringLiteral("No application is in front")));
    EXPECT_EQ(app.journal.beeps, 0);
}

TEST(ApplyFlow, withoutAWayToTheApplicationCleansTheClipboardAndSaysSoOnce)
{
    MenuApp app;
    app.canReachApplications = false;
    QGuiApplication::clipboard()->setText(QStringLiteral("first"));
    app.delegate->applyCleanerWithModifiers(QStringLiteral("@@-uppercase"), 0);
    EXPECT_EQ(clipboardText(), u"FIRST");
    QGuiApplication::clipboard()->setText(QStringLiteral("second"));
    // The second run cleans again but adds no notice; the delegate remembers that it has told the
    // user.
    app.delegate->applyCleanerWithModifiers(QStringLiteral("@@-uppercase"), 0);
    EXPECT_EQ(clipboardText(), u"SECOND");
    EXPECT_EQ(app.journal.events, (QStringList { "clean:@@-uppercase", "clean:@@-uppercase" }));
    EXPECT_EQ(app.journal.notices.size(), 1);
}

TEST(ApplyFlow, theMenuItemAppliesWithTheModifiersOfTheMenusOpening)
{
    MenuApp app;
    app.held = Qt::ShiftModifier;
    app.delegate->newAppActivated();
    app.delegate->menuNeedsUpdate();
    app.held = Qt::NoModifier; // let go before the click
    QAction *upper = nullptr;
    for (QAction *item : app.delegate->statusMenu()->actions())
        if (item->data().toString() == u"@@-uppercase")
            upper = item;
    ASSERT_TRUE(upper);
    upper->trigger();
    // This is the Shift sequence, with no paste: the modifiers read by menuNeedsUpdate() count,
    // not those held at the click.
    EXPECT_EQ(app.journal.events, (QStringList { "copy", "clean:@@-uppercase", "activate" }));
}

// The copy-and-paste steps themselves.

struct ElementFixture {
    // Shared by the fake application, which writes to it, and the pasteboard function in
    // element(), which counts the copies in it. That function captures this, so the fixture has to
    // outlive the element.
    menutest::Journal journal;
    menutest::FakeClock clock;
    qint64 changeCount = 0;
    // The pasteboard changes when Copy has been pressed this many times (0: never).
    int changesOnCopy = 1;

    VXUIElement element(FakeApplication::Behaviour behaviour)
    {
        // Turned off whatever the test asked for, so the fake leaves the clipboard alone and a
        // change shows only through the count below.
        behaviour.copyChangesClipboard = false;
        auto application = std::make_unique<FakeApplication>(journal, behaviour);
        VXUIElement::Pasteboard pasteboard {
            [this] {
                // With changesOnCopy at 2, the first copy still reports changeCount and the second
                // changeCount + 1, which the element takes for new contents. 0 ends the condition
                // at once, so no change is ever reported.
                return changesOnCopy && journal.events.count("copy") >= changesOnCopy
                    ? changeCount + 1
                    : changeCount;
            },
            [] { return QStringLiteral("copied"); },
        };
        return VXUIElement(std::move(application), clock.clock(), pasteboard);
    }
};

TEST(UIElement, looksEveryTenthOfASecondAndRetriesOnceAfterSelectAll)
{
    ElementFixture f;
    f.changesOnCopy = 2;
    // The second copy is seen at its first look, so only the round before the retry adds waits:
    // four of 100 ms.
    VXUIElement element = f.element({});
    EXPECT_TRUE(element.copyToClipboard());
    EXPECT_EQ(f.journal.events, (QStringList { "copy", "selectall", "copy" }));
    // Looks at 0, 100, 200 and 300 ms; past 0.3 s at 400 ms it retries.
    EXPECT_EQ(f.clock.waits, (QList<int> { 100, 100, 100, 100 }));
}

TEST(UIElement, aCopyThatNeverShowsFailsAfterTheRetry)
{
    ElementFixture f;
    f.changesOnCopy = 0;
    VXUIElement element = f.element({});
    EXPECT_FALSE(element.performCopy(true).has_value());
    EXPECT_EQ(f.journal.events, (QStringList { "copy", "selectall", "copy" }));
    // Two rounds, before and after Select All, of four waits each: 2 x 4 = 8.
    EXPECT_EQ(f.clock.waits.size(), 8);
}

TEST(UIElement, selectsAllFirstWhenCopyIsDisabled)
{
    ElementFixture f;
    FakeApplication::Behaviour behaviour;
    behaviour.copyEnabled = false;
    VXUIElement element = f.element(behaviour);
    EXPECT_TRUE(element.copyToClipboard());
    EXPECT_EQ(f.journal.events, (QStringList { "selectall", "copy" }));
    // The single copy is seen at the first look, at 0 ms, so there is nothing to wait for.
    EXPECT_TRUE(f.clock.waits.isEmpty());
}

TEST(UIElement, logsMissingCommands)
{
    ElementFixture f;
    FakeApplication::Behaviour noCopy;
    // Missing is not the same as disabled: with no Copy command, Select All cannot help, and both
    // ways of copying report failure.
    noCopy.hasCopy = false;
    vx::LogCapture log;
    VXUIElement withoutCopy = f.element(noCopy);
    EXPECT_FALSE(withoutCopy.performCopy(true).has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("Error - unable to perform copy to clipboard action")));
    EXPECT_FALSE(withoutCopy.copyToClipboard());

    FakeApplication::Behaviour noSelectAll;
    noSelectAll.hasSelectAll = false;
    // No change is ever seen, which forces the retry; that is the step that needs Select All and
    // logs its absence.
    f.changesOnCopy = 0;
    VXUIElement withoutSelectAll = f.element(noSelectAll);
    EXPECT_FALSE(withoutSelectAll.copyToClipboard());
    EXPECT_TRUE(log.contains(QStringLiteral("Error - unable to perform a Select All")));
}

TEST(UIElement, pastesOnlyIntoAWindowThatCameForward)
{
    ElementFixture f;
    FakeApplication::Behaviour gone;
    // The activation is tried and recorded but fails, so the paste is given up before it could
    // reach some other window.
    gone.activates = false;
    VXUIElement element = f.element(gone);
    EXPECT_FALSE(element.pasteFromClipboard());
    EXPECT_EQ(f.journal.events, QStringList { "activate" });
}

} // namespace
