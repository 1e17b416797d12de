/*
 * Drives a shortcut recorder the way a user would, with key presses and mouse clicks, and checks
 * what it records, refuses, stores and paints. A recording starts with Space or a click and ends
 * when a combination is accepted or the user cancels; a refused combination raises an alert and
 * leaves the recording open. The fixture places one recorder in a shown window, with a delegate
 * that logs changes and an alert runner that collects messages. Each accepted combination can then
 * be followed to the delegate, the object value and the user defaults.
 */
#include "keyboardtestsupport.h"

#include "platform/core/keyedarchiver.h"
#include "platform/core/userdefaults.h"
#include "platform/x11/modifierflags.h"
#include "widgets/keyboard/shortcutedit.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace vx;

namespace
{

constexpr quint64 Command = ModifierFlags::Command;
constexpr quint64 Shift = ModifierFlags::Shift;
constexpr quint64 Function = ModifierFlags::Function;

// Stands in for the application: it refuses one chosen key code, whatever the modifiers, and keeps
// a log of reported changes.
class RecordingDelegate : public ShortcutEditDelegate
{
public:
    bool shortcutRecorderIsKeyCodeAndFlagsTaken(
        ShortcutEdit *, qint64 keyCode, quint64, QString *reason) override
    {
        *reason = QStringLiteral("the test holds it");
        return keyCode == takenCode;
    }
    void shortcutRecorderKeyComboDidChange(ShortcutEdit *, KeyCombo combo) override
    {
        changes.append(combo);
    }
    // -1 is the code of an empty combination, so -2 is used to mean that nothing is taken.
    qint64 takenCode = -2;
    QList<KeyCombo> changes;
};

// Each test gets a fresh window, recorder, delegate and alert list. The recorder is a child of the
// window and is deleted with it.
class RecorderTest : public UsKeyboardTest
{
protected:
    void SetUp() override
    {
        UsKeyboardTest::SetUp();
        // The runner gets the finished message box instead of having it shown, so no modal dialog
        // blocks the test. Title text and explanation are joined with a bar to allow one
        // comparison for both.
        ShortcutValidator::setAlertRunner([this](QMessageBox &alert) {
            alerts.append(alert.text() + u'|' + alert.informativeText());
        });
        window.resize(200, 60);
        recorder = new ShortcutEdit(&window);
        recorder->setGeometry(10, 10, 160, 22);
        recorder->setDelegate(&delegate);
        window.show();
        // The keyboard tests need a focused recorder, since it is Space on the focused field that
        // starts a recording.
        recorder->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        // The runner captures this fixture, so it must be taken out before the fixture is
        // destroyed.
        ShortcutValidator::setAlertRunner({});
        UsKeyboardTest::TearDown();
    }

    // Expects recording to begin at once, so it does not suit a recorder with animation on, where
    // the press first starts a transition.
    void startRecording()
    {
        QTest::keyClick(recorder, Qt::Key_Space);
        ASSERT_TRUE(recorder->cell()->isRecording());
    }
    void clickAt(QPointF point)
    {
        QTest::mouseClick(recorder, Qt::LeftButton, {}, point.toPoint());
    }
    // Asks the cell for the button's place in the recorder's current rectangle, so the click
    // follows the real layout instead of fixed coordinates.
    QPointF clearButtonCentre() const
    {
        return recorder->cell()->removeButtonRect(QRectF(recorder->rect())).center();
    }

    QWidget window;
    ShortcutEdit *recorder = nullptr;
    RecordingDelegate delegate;
    QStringList alerts;
};

TEST_F(RecorderTest, RecordsCommandCombinationsAndIgnoresPlainKeys)
{
    // The name has to be set before recording, since it decides the defaults key under which the
    // result is stored.
    recorder->setAutosaveName(QStringLiteral("test-record"));
    QSignalSpy values(recorder, &ShortcutEdit::objectValueChanged);
    startRecording();

    // A letter without modifiers is neither accepted nor a reason to stop; the recording simply
    // goes on.
    QTest::keyClick(recorder, Qt::Key_A);
    EXPECT_TRUE(recorder->cell()->isRecording());
    EXPECT_TRUE(delegate.changes.isEmpty());

    QTest::keyClick(recorder, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(recorder->cell()->isRecording());
    ASSERT_EQ(delegate.changes.size(), 1);
    // The physical Ctrl key is recorded as Command, and A has key code 0, which is a valid code
    // and must not be mistaken for no key.
    EXPECT_EQ(delegate.changes.last(), SRMakeKeyCombo(0, Command));
    EXPECT_EQ(recorder->keyComboString(), QStringLiteral("Ctrl+A"));
    EXPECT_EQ(recorder->keyCharsIgnoringModifiers(), QStringLiteral("a"));
    const QVariantMap stored
        = UserDefaults::standard().dictionaryForKey(QStringLiteral("KeyRecorder test-record"));
    EXPECT_EQ(stored.value(QStringLiteral("keyCode")).toLongLong(), 0);
    EXPECT_EQ(stored.value(QStringLiteral("modifierFlags")).toULongLong(), Command);
    // The modifiers are stored twice, as the event flag 0x100000 and in the Carbon form 0x100.
    EXPECT_EQ(stored.value(QStringLiteral("modifiers")).toULongLong(), 0x100u);
    EXPECT_EQ(stored.value(QStringLiteral("keyChars")).toString(), QStringLiteral("a"));
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.last().first().toMap().value(QStringLiteral("keyCode")).toLongLong(), 0);

    // A second recorder under the same name starts with it; one under a name with nothing
    // stored stays empty rather than holding code 0.
    ShortcutEdit again;
    again.setAutosaveName(QStringLiteral("test-record"));
    EXPECT_EQ(again.keyCombo(), SRMakeKeyCombo(0, Command));
    EXPECT_EQ(again.keyChars(), QStringLiteral("a"));
    ShortcutEdit fresh;
    fresh.setAutosaveName(QStringLiteral("test-nothing-stored"));
    EXPECT_EQ(fresh.keyCombo(), KeyCombo());
    EXPECT_TRUE(fresh.keyComboString().isNull());
}

TEST_F(RecorderTest, CancelKeysSnapBackAndTheClearButtonEmpties)
{
    recorder->setKeyCombo(SRMakeKeyCombo(40, Command | Shift));
    // Starts the log afresh, so that the check after the loop sees just what the cancelled
    // recordings cause.
    delegate.changes.clear();

    for (Qt::Key cancel : { Qt::Key_Escape, Qt::Key_Backspace }) {
        startRecording();
        QTest::keyClick(recorder, cancel);
        EXPECT_FALSE(recorder->cell()->isRecording());
        // Cancelling keeps the previous combination instead of clearing it.
        EXPECT_EQ(recorder->keyCombo(), SRMakeKeyCombo(40, Command | Shift));
    }
    EXPECT_TRUE(delegate.changes.isEmpty());

    // Held with a modifier, Delete is recorded like any other key.
    startRecording();
    QTest::keyClick(recorder, Qt::Key_Backspace, Qt::ControlModifier);
    // Backspace has code 51 and cancels when pressed alone, but with Ctrl it becomes the new
    // combination.
    EXPECT_EQ(recorder->keyCombo(), SRMakeKeyCombo(51, Command));

    // Clearing is reported to the delegate as a change to the empty combination with code -1, and
    // the click must not start a recording as a click elsewhere in the field does.
    clickAt(clearButtonCentre());
    ASSERT_FALSE(delegate.changes.isEmpty());
    EXPECT_EQ(delegate.changes.last(), KeyCombo());
    EXPECT_EQ(delegate.changes.last().code, -1);
    EXPECT_FALSE(recorder->objectValue().isValid());
    EXPECT_FALSE(recorder->cell()->isRecording());

    // A click in the field starts recording; the snap-back button ends it unchanged.
    clickAt(QPointF(20, 11));
    EXPECT_TRUE(recorder->cell()->isRecording());
    // The snap-back button is found through the cell while it is recording, and ending this way
    // leaves the combination empty as it was.
    clickAt(recorder->cell()->snapbackRect(QRectF(recorder->rect())).center());
    EXPECT_FALSE(recorder->cell()->isRecording());
    EXPECT_EQ(recorder->keyCombo(), KeyCombo());
}

TEST_F(RecorderTest, CapturingGlobalHotKeysHoldsTheKeyboardWhileRecording)
{
    recorder->setCanCaptureGlobalHotKeys(true);
    startRecording();
    // The grab sends all key presses to the recorder while it records. It must be released on
    // cancel too, or no other widget would get keys.
    EXPECT_EQ(QWidget::keyboardGrabber(), recorder);
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST_F(RecorderTest, FunctionKeysCarryTheFunctionFlag)
{
    startRecording();
    QTest::keyClick(recorder, Qt::Key_F5);
    // F5 needs no modifier: it is accepted alone and gets the function flag, which the display
    // string leaves out.
    EXPECT_EQ(recorder->keyCombo(), SRMakeKeyCombo(96, Function));
    EXPECT_EQ(recorder->keyComboString(), QStringLiteral("F5"));

    startRecording();
    QTest::keyClick(recorder, Qt::Key_Delete);
    // The forward Delete key, code 117, is recorded, unlike Backspace, which cancels.
    EXPECT_EQ(recorder->keyCombo(), SRMakeKeyCombo(117, Function));
}

TEST_F(RecorderTest, KeyOnlyRecordingAndEscapeKeys)
{
    // The first argument admits keys without modifiers, the second also lets the cancel keys be
    // recorded.
    recorder->setAllowsKeyOnly(true, false);
    startRecording();
    QTest::keyClick(recorder, Qt::Key_B);
    EXPECT_EQ(recorder->keyCombo(), SRMakeKeyCombo(11, 0));
    EXPECT_FALSE(recorder->objectValue().isValid()); // no modifiers: no value

    startRecording();
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_FALSE(recorder->cell()->isRecording());
    // With the second argument false, Escape still cancels and the earlier B, code 11, stays.
    EXPECT_EQ(recorder->keyCombo(), SRMakeKeyCombo(11, 0));

    recorder->setAllowsKeyOnly(true, true);
    startRecording();
    QTest::keyClick(recorder, Qt::Key_Escape);
    // Now Escape is recorded as code 53, so it no longer serves as a way out.
    EXPECT_EQ(recorder->keyCombo(), SRMakeKeyCombo(53, 0));
}

TEST_F(RecorderTest, TakenCombinationsAlertAndKeepRecording)
{
    // This window is never shown; its menu shortcuts count as taken all the same.
    QMainWindow menuWindow;
    menuWindow.menuBar()
        ->addMenu(QStringLiteral("File"))
        ->addAction(QStringLiteral("Quit Vermilox"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Code 13 is W, so Ctrl+Q is refused by the menu and Ctrl+W by the delegate, giving two
    // different explanations.
    delegate.takenCode = 13;
    startRecording();

    QTest::keyClick(recorder, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(recorder->cell()->isRecording());
    QTest::keyClick(recorder, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(recorder->cell()->isRecording());
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0],
        QStringLiteral(
            "The key combination Ctrl+Q can't be used!|The key combination \"Ctrl + Q\" "
            "can't be used because it's already used by the menu item \"Quit Vermilox\"."));
    EXPECT_EQ(alerts[1],
        QStringLiteral("The key combination Ctrl+W can't be used!|The key combination \"Ctrl + W\" "
                       "can't be used because the test holds it."));
    EXPECT_TRUE(delegate.changes.isEmpty());

    // The recording is still open after both refusals. Adding Shift makes a combination that
    // neither the menu nor the delegate holds, so it is accepted.
    QTest::keyClick(recorder, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(recorder->keyCombo(), SRMakeKeyCombo(12, Command | Shift));
}

// Reading the desktop's shortcuts may run other programs: a recording reads them once, when
// it starts, whatever number of keys is typed; the next recording reads them again.
TEST_F(RecorderTest, TheDesktopsShortcutsAreReadOncePerRecording)
{
    int reads = 0;
    systemHotKeys = { { true, 1, 0x100 } }; // Ctrl+S belongs to the desktop
    // Replaces the fixture's source with one that counts how often it is asked.
    SystemShortcuts::setSource([&] {
        ++reads;
        return systemHotKeys;
    });
    startRecording();
    EXPECT_EQ(reads, 1);
    QTest::keyClick(recorder, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(recorder, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // The first key was refused and the second accepted, both checked against the list read when
    // the recording started.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(alerts.size(), 1) << "the desktop's shortcut is still refused";
    EXPECT_EQ(recorder->keyComboString(), QStringLiteral("Ctrl+Alt+Shift+D"));
    startRecording();
    EXPECT_EQ(reads, 2);
}

TEST_F(RecorderTest, FlagMasksFilterWhatIsRecordedAndShown)
{
    recorder->setRequiredFlags(Command);
    startRecording();
    // A required modifier counts as held from the start, before any key is pressed.
    EXPECT_EQ(recorder->cell()->recordingFlags(), Command);
    // Plain keys now carry Command.
    QTest::keyClick(recorder, Qt::Key_S);
    EXPECT_EQ(recorder->keyCombo(), SRMakeKeyCombo(1, Command));

    // The requirement is lifted first, so the next result shows the effect of the allowed mask
    // alone.
    recorder->setRequiredFlags(0);
    recorder->setAllowedFlags(Command);
    startRecording();
    QTest::keyClick(recorder, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // Shift is outside the allowed mask and is dropped; the rest of the combination is still
    // recorded.
    EXPECT_EQ(recorder->keyCombo(), SRMakeKeyCombo(1, Command));

    // A combination with a negative code is empty and has no value.
    recorder->setKeyCombo(SRMakeKeyCombo(-5, Command));
    EXPECT_TRUE(recorder->keyComboString().isNull());
    EXPECT_FALSE(recorder->objectValue().isValid());
}

TEST_F(RecorderTest, ObjectValuesAndSize)
{
    recorder->setObjectValue(QVariantMap {
        { QStringLiteral("keyCode"), 12 }, { QStringLiteral("modifierFlags"), qint64(Command) } });
    EXPECT_EQ(recorder->keyCombo(), SRMakeKeyCombo(12, Command));
    const QVariantMap value = recorder->objectValue().toMap();
    // The characters are derived from the key code, since the map passed in did not hold any.
    EXPECT_EQ(value.value(QStringLiteral("characters")).toString(), QStringLiteral("Q"));
    recorder->setObjectValue(QVariantMap { { QStringLiteral("keyCode"), QStringLiteral("12") },
        { QStringLiteral("modifierFlags"), qint64(Command) } });
    // A key code given as text is not accepted, and it empties the recorder instead of leaving the
    // previous combination in place.
    EXPECT_EQ(recorder->keyCombo(), KeyCombo());

    recorder->resize(10, 40);
    // The width has a lower limit of 50 and the height is held at 22, whatever size is asked for.
    EXPECT_EQ(recorder->width(), 50);
    EXPECT_EQ(recorder->height(), 22);
}

TEST_F(RecorderTest, AnimatedTransitionsTakeElevenTicks)
{
    recorder->setStyle(1);
    recorder->setAnimates(true);
    // Sends the key itself because startRecording() would fail: with animation the recording
    // begins only after the transition ends.
    QTest::keyClick(recorder, Qt::Key_Space);
    EXPECT_TRUE(recorder->cell()->isAnimatingNow());
    EXPECT_FALSE(recorder->cell()->isRecording());
    int ticks = 0;
    // Steps the transition by hand, so the result does not depend on a timer. The limit of 50
    // stops the loop if the transition never ends.
    while (recorder->cell()->isAnimatingNow() && ticks < 50) {
        recorder->cell()->transitionTick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 11);
    EXPECT_TRUE(recorder->cell()->isRecording());

    // Style 0 never animates.
    recorder->setStyle(7);
    // An unknown style number falls back to 0, so Escape below ends the recording at once, without
    // any ticks.
    EXPECT_EQ(recorder->style(), 0);
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_FALSE(recorder->cell()->isRecording());
}

TEST_F(RecorderTest, DrawsBothStylesAtEveryPixelRatio)
{
    recorder->setKeyCombo(SRMakeKeyCombo(0, Command));
    for (int style : { 0, 1 }) {
        recorder->setStyle(style);
        const QImage idle = recorder->grab().toImage();
        startRecording();
        const QImage recording = recorder->grab().toImage();
        // Returns the recorder to its idle face, so the next style starts from the same state.
        QTest::keyClick(recorder, Qt::Key_Escape);
        EXPECT_NE(idle, recording) << style;
        // The recording face is filled with the highlight gradient, the idle one is white.
        const QColor idleMiddle = idle.pixelColor(idle.width() / 2, 3);
        EXPECT_EQ(idleMiddle, QColor(Qt::white)) << style;
    }
    window.setAttribute(Qt::WA_DontShowOnScreen);
    QPixmap twice(recorder->size() * 2);
    twice.setDevicePixelRatio(2);
    twice.fill(Qt::transparent);
    recorder->render(&twice);
    // Row 6 at double resolution is the same place as row 3 in the loop above, so the idle face
    // must be white there as well.
    EXPECT_EQ(twice.toImage().pixelColor(twice.width() / 2, 6), QColor(Qt::white));
}

TEST_F(RecorderTest, ArchivedSettingsComeBack)
{
    recorder->setAllowsKeyOnly(true, true);
    recorder->setStyle(1);
    recorder->setKeyCombo(SRMakeKeyCombo(12, Command));
    recorder->setAllowedFlags(Command | Shift);
    KeyedArchiver archiver;
    // The settings are archived by the cell, not by the widget, and are read back through the
    // other recorder's cell.
    recorder->cell()->encodeWithCoder(archiver);

    ShortcutEdit copy;
    KeyedUnarchiver unarchiver(archiver.propertyList());
    copy.cell()->initWithCoder(unarchiver);
    EXPECT_EQ(copy.keyCombo(), SRMakeKeyCombo(12, Command));
    EXPECT_TRUE(copy.allowsKeyOnly());
    EXPECT_TRUE(copy.escapeKeysRecord());
    EXPECT_EQ(copy.style(), 1);
    // The function flag comes back in addition to the two flags that were set, so the masks are
    // not compared as plain equals of the input.
    EXPECT_EQ(copy.allowedFlags(), Command | Shift | Function);
}

} // namespace
