/*
 * Exercises the shortcut value and the text field that captures one. KeyShortcut combines a
 * character, a key code and modifiers, and the first tests check how these become display text,
 * equality, hashes and archives. The last test types into a ShortcutEditorView inside a window
 * with a menu, and checks that each key press replaces the stored shortcut and emits one signal.
 */
#include "keyboardtestsupport.h"

#include "platform/core/keyedarchiver.h"
#include "widgets/keyboard/keyshortcut.h"
#include "widgets/keyboard/shortcuteditorview.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

using namespace vx;

namespace
{

// In display strings Command appears as Ctrl, Option as Alt and Control as Meta.
constexpr quint64 Command = 0x100000;
constexpr quint64 Shift = 0x20000;
constexpr quint64 Option = 0x80000;
constexpr quint64 Control = 0x40000;

TEST(KeyShortcutTest, DisplayStrings)
{
    // The character decides the text: function keys count up from 0xF704, so 0xF726 is 34 further
    // and gives F35 even with key code 0. The key code matters for the digit 5, where 87 is the
    // keypad key and gives [5], while 23 gives a plain 5.
    const struct {
        char16_t character;
        quint16 keyCode;
        quint64 modifiers;
        QString shown;
    } cases[] = {
        { u'k', 40, Command | Shift, QStringLiteral("Ctrl+Shift+K") },
        { 0xF704, 122, 0, QStringLiteral("F1") },
        { 0xF726, 0, 0, QStringLiteral("F35") },
        { u'5', 87, 0, QStringLiteral("[5]") },
        { u'5', 23, 0, QStringLiteral("5") },
        { 13, 36, Control | Option, QStringLiteral("Meta+Alt+Return") },
        { 27, 53, 0, QStringLiteral("Esc") },
        { 32, 49, 0, QStringLiteral("Space") },
        { 0xF700, 126, 0, QStringLiteral("Up") },
        { 0xF729, 115, 0, QStringLiteral("Home") },
        { 0xF72D, 121, 0, QStringLiteral("PgDown") },
        { 0xF738, 0, 0, QStringLiteral("Print") },
        { 0xF73E, 0, 0, QStringLiteral("Del") },
        { 0xF747, 0, 0, QStringLiteral("ModeSwitch") },
        { u'é', 0, 0, QStringLiteral("É") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(KeyShortcut(c.character, c.keyCode, c.modifiers).displayString(), c.shown);
    }
    // Without a character the shortcut is invalid, even with a key code and modifiers; what
    // remains to show is the modifier prefix.
    const KeyShortcut empty(QString(), 12, Command);
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.displayString(), QStringLiteral("Ctrl+"));
}

TEST(KeyShortcutTest, ServiceCharactersEqualityAndArchives)
{
    EXPECT_EQ(KeyShortcut(u'k', 40, Command | Shift).serviceCharacter(), QStringLiteral("K"));
    // Case carries the Shift state here: upper case with Shift, lower case without. Space and é
    // have no service character and give a null string.
    EXPECT_EQ(KeyShortcut(u'k', 40, Command).serviceCharacter(), QStringLiteral("k"));
    EXPECT_TRUE(KeyShortcut(u' ', 49, Command).serviceCharacter().isNull());
    EXPECT_TRUE(KeyShortcut(u'é', 0, Command).serviceCharacter().isNull());

    const KeyShortcut a(u'k', 40, Command);
    // Only the first character of the text is kept, and the key code is cut to 16 bits, so 0x10000
    // + 99 becomes 99.
    const KeyShortcut b(QStringLiteral("kx"), 0x10000 + 99, Command);
    EXPECT_EQ(b.keyCode(), 99);
    EXPECT_EQ(a, b); // key codes do not count
    // Equal values must hash alike for QHash and QSet to work, so the key code has to stay out of
    // the hash too.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, KeyShortcut(u'k', 40, Command | Shift));
    // The parts are written in hexadecimal: k is 6b, key code 40 is 28.
    EXPECT_EQ(a.description(), QStringLiteral(" 6b,28,100000"));

    KeyShortcut::registerArchivedClass();
    const KeyShortcut stored(0xF704, 122, Command | Option);
    const QVariant back = KeyedUnarchiver::unarchivedObject(
        KeyedArchiver::archivedData(QVariant::fromValue(stored)));
    ASSERT_TRUE(back.canConvert<KeyShortcut>());
    const KeyShortcut read = back.value<KeyShortcut>();
    // Fields are compared one by one because the equality operator would not notice a lost key
    // code.
    EXPECT_EQ(read.character(), stored.character());
    EXPECT_EQ(read.keyCode(), stored.keyCode());
    EXPECT_EQ(read.modifiers(), stored.modifiers());
}

class ShortcutEditorTest : public UsKeyboardTest
{
};

TEST_F(ShortcutEditorTest, CapturesKeyEquivalentsBeforeTheMenus)
{
    QMainWindow window;
    QAction *quit
        = window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QSignalSpy triggered(quit, &QAction::triggered);
    auto *editor = new ShortcutEditorView;
    window.setCentralWidget(editor);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    editor->setFocus();
    QSignalSpy edited(editor, &ShortcutEditorView::shortcutEdited);
    EXPECT_FALSE(editor->shortcut().has_value());

    // Ctrl+Q is also the shortcut of the Quit action, so the editor has to claim the press before
    // the menu acts on it.
    QTest::keyClick(editor, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(triggered.size(), 0);
    ASSERT_TRUE(editor->shortcut().has_value());
    EXPECT_EQ(*editor->shortcut(), KeyShortcut(u'q', 12, Command));
    EXPECT_EQ(editor->shortcut()->keyCode(), 12);
    // The captured combination must not leave text in the field.
    EXPECT_EQ(editor->text(), QString());
    EXPECT_EQ(edited.size(), 1);

    // Plain keys are typed as well as captured.
    QTest::keyClick(editor, Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(*editor->shortcut(), KeyShortcut(u'A', 0, Shift));
    EXPECT_EQ(editor->text().toUpper(), QStringLiteral("A"));
    QTest::keyClick(editor, Qt::Key_F1);
    EXPECT_EQ(editor->shortcut()->displayString(), QStringLiteral("F1"));
    // One signal for each press: Ctrl+Q, Shift+A and F1.
    EXPECT_EQ(edited.size(), 3);
}

} // namespace
