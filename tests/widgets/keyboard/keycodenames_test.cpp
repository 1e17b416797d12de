/*
 * Converts key codes and modifier flags to text and back, and checks the results against a known
 * keyboard layout. Modifiers come in two numeric forms, Cocoa flags and the smaller Carbon flags,
 * and both must give the same names. Key names depend on the current layout, so the fixture
 * selects the US one before each test, and a test may switch layouts without disturbing the next.
 */
#include "keyboardtestsupport.h"

#include "platform/x11/modifierflags.h"
#include "widgets/keyboard/keycodenames.h"

using namespace vx;

namespace
{

using KeyCodeNamesTest = UsKeyboardTest;

TEST_F(KeyCodeNamesTest, ModifierStrings)
{
    // 0x1E0000 is the sum of 0x20000, 0x40000, 0x80000 and 0x100000, shown as Shift, Meta, Alt and
    // Ctrl; the order in the text is fixed.
    EXPECT_EQ(SRStringForCocoaModifierFlags(0x1E0000), QStringLiteral("Meta+Ctrl+Alt+Shift+"));
    // The function flag has no text in the compact form, but the readable form below writes it as
    // Fn.
    EXPECT_EQ(SRStringForCocoaModifierFlags(0x800000), QString());
    EXPECT_EQ(SRStringForCarbonModifierFlags(0x1800), QStringLiteral("Meta+Alt+"));
    EXPECT_EQ(SRReadableStringForCocoaModifierFlagsAndKeyCode(0x900000, 122),
        QStringLiteral("Fn + Ctrl + F1"));
    EXPECT_EQ(SRReadableStringForCarbonModifierFlagsAndKeyCode(0x300, 40),
        QStringLiteral("Ctrl + Shift + K"));
    EXPECT_EQ(SRStringForCarbonModifierFlagsAndKeyCode(0x300, 40), QStringLiteral("Ctrl+Shift+K"));
    // Each bit is mapped on its own: 0x100000 becomes 0x100 and 0x20000 becomes 0x200, together
    // 0x300.
    EXPECT_EQ(SRCocoaToCarbonFlags(0x120000), 0x300u);
    EXPECT_EQ(SRCarbonToCocoaFlags(0x1800), 0xC0000u);
}

TEST_F(KeyCodeNamesTest, KeyNamesOnTheUsLayout)
{
    const std::pair<QVariant, QString> cases[] = {
        { 49, QStringLiteral("Space") },
        { 36, QStringLiteral("↩") },
        { 76, QStringLiteral("⌅") },
        { 53, QStringLiteral("⎋") },
        { 114, QStringLiteral("?") },
        { 83, QStringLiteral("Pad 1") },
        { 65, QStringLiteral("Pad .") },
        { 0, QStringLiteral("A") },
        { 50, QStringLiteral("`") },
        { 122, QStringLiteral("F1") },
        { 80, QStringLiteral("F19") },
        { qint64(0x10000 + 12), QStringLiteral("Q") }, // read as a 16-bit code
        { -1, QString() },
        { 52, QString() }, // no key
        { QStringLiteral("12"), QString() }, // not a number
        { QVariant(), QString() },
    };
    for (const auto &[value, name] : cases) {
        SCOPED_TRACE(value.toString().toStdString());
        EXPECT_EQ(KeyCodeTransformer::shared().transformedValue(value), name);
    }
}

TEST_F(KeyCodeNamesTest, NamesTurnBackIntoCodesAndFollowLayoutChanges)
{
    KeyCodeTransformer &transformer = KeyCodeTransformer::shared();
    EXPECT_EQ(transformer.reverseTransformedValue(QStringLiteral("Q")), QVariant(12));
    EXPECT_EQ(transformer.reverseTransformedValue(QStringLiteral("F1")), QVariant(122));
    EXPECT_FALSE(transformer.reverseTransformedValue(QStringLiteral("no key")).isValid());
    // Only text can be turned back; a number gives an invalid value.
    EXPECT_FALSE(transformer.reverseTransformedValue(12).isValid());

    // On a French layout the key in the Q position types A.
    ASSERT_TRUE(KeyboardLayout::current().useLayout(QStringLiteral("fr")));
    EXPECT_EQ(SRStringForKeyCode(12), QStringLiteral("A"));
    // On the US layout A is code 0, so a name table kept from before the switch would give the
    // wrong answer.
    EXPECT_EQ(transformer.reverseTransformedValue(QStringLiteral("A")), QVariant(12));
}

TEST_F(KeyCodeNamesTest, CharactersTypedWithShiftAndOption)
{
    // Letters come back in upper case even without Shift.
    EXPECT_EQ(SRCharacterForKeyCodeAndCocoaFlags(0, 0), QStringLiteral("A"));
    EXPECT_EQ(SRCharacterForKeyCodeAndCocoaFlags(18, ModifierFlags::Shift), QStringLiteral("!"));
    // Command plays no part; keys that type nothing fall back to their names.
    EXPECT_EQ(SRCharacterForKeyCodeAndCarbonFlags(18, 0x100), QStringLiteral("1"));
    EXPECT_EQ(SRCharacterForKeyCodeAndCocoaFlags(122, 0), QStringLiteral("F1"));
    ASSERT_TRUE(KeyboardLayout::current().useLayout(QStringLiteral("de")));
    EXPECT_EQ(SRCharacterForKeyCodeAndCocoaFlags(12, ModifierFlags::Option), QStringLiteral("@"));
}

TEST(KeyCodeNamesEasingTest, EasesInAndOut)
{
    EXPECT_DOUBLE_EQ(SRAnimationEaseInOut(0), 0);
    EXPECT_DOUBLE_EQ(SRAnimationEaseInOut(0.5), 0.5);
    EXPECT_DOUBLE_EQ(SRAnimationEaseInOut(1), 1);
    // A quarter of the way in, the eased value must lag behind a linear one.
    EXPECT_LT(SRAnimationEaseInOut(0.25), 0.25);
}

} // namespace
