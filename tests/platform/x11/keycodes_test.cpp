#include "platform/x11/keyboardlayout.h"
#include "platform/x11/keycodes.h"
#include "platform/x11/modifierflags.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace keycodes_cases
{

using namespace vx;

namespace
{

    class KeyCodesTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(KeyboardLayout::current().useLayout(QStringLiteral("us")));
        }
        void TearDown() override { KeyboardLayout::current().useLayout(QStringLiteral("us")); }
    };

    TEST(ModifierFlagsTest, ConvertsBetweenFormsAndDropsOtherBits)
    {
        EXPECT_EQ(ModifierFlags::cocoaToCarbon(0x120000), 0x300u);
        EXPECT_EQ(ModifierFlags::carbonToCocoa(0x1800), 0xC0000u);
        // Caps lock (0x10000) and device bits go; Function stays in both directions.
        EXPECT_EQ(ModifierFlags::cocoaToCarbon(0x100000 | 0x10000 | 0x800000 | 0x8), 0x800100u);
        EXPECT_EQ(ModifierFlags::carbonToCocoa(0x200 | 0x400 | 0x800000), 0x820000u);
        EXPECT_EQ(
            ModifierFlags::fromQtModifiers(Qt::ControlModifier | Qt::MetaModifier), 0x140000u);
        EXPECT_EQ(ModifierFlags::toQtModifiers(0xA0000), Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_EQ(
            ModifierFlags::toX11Mask(ModifierFlags::Command | ModifierFlags::Control), 4 | 64);
    }

    TEST_F(KeyCodesTest, SpecialKeysHaveFixedSymbolsAndGrabKeycodes)
    {
        struct Case {
            int code;
            quint32 x11;
            quint32 keysym;
            int qtKey;
        } cases[] = {
            { 36, 36, XKB_KEY_Return, Qt::Key_Return },
            { 49, 65, XKB_KEY_space, Qt::Key_Space },
            { 53, 9, XKB_KEY_Escape, Qt::Key_Escape },
            { 122, 67, XKB_KEY_F1, Qt::Key_F1 },
            { 111, 96, XKB_KEY_F12, Qt::Key_F12 },
            { 126, 111, XKB_KEY_Up, Qt::Key_Up },
            { 114, 118, XKB_KEY_Insert, Qt::Key_Insert },
            { 117, 119, XKB_KEY_Delete, Qt::Key_Delete },
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.code);
            EXPECT_EQ(KeyCodes::x11Keycode(c.code), c.x11);
            EXPECT_EQ(KeyCodes::fromX11Keycode(c.x11), c.code);
            EXPECT_EQ(KeyCodes::keysym(c.code), c.keysym);
            EXPECT_EQ(KeyCodes::fromKeysym(c.keysym), c.code);
            EXPECT_EQ(KeyCodes::qtKey(c.code), c.qtKey);
            EXPECT_EQ(KeyCodes::fromQtKey(c.qtKey, false), c.code);
        }
        EXPECT_EQ(KeyCodes::x11Keycode(52), 0u); // no key
        EXPECT_EQ(KeyCodes::x11Keycode(-1), 0u);
        EXPECT_EQ(KeyCodes::fromX11Keycode(0), KeyCodes::None);
        // A Mac keyboard's F13 and Help keys still give their codes.
        EXPECT_EQ(KeyCodes::fromX11Keycode(183 + 8), 105);
        EXPECT_EQ(KeyCodes::fromQtKey(Qt::Key_Help, false), 114);
    }

    TEST_F(KeyCodesTest, CharacterKeysFollowTheLayout)
    {
        EXPECT_EQ(KeyCodes::keysym(0), quint32(XKB_KEY_a));
        EXPECT_EQ(KeyCodes::qtKey(0), int(Qt::Key_A));
        EXPECT_EQ(KeyCodes::fromQtKey(Qt::Key_A, false), 0);
        EXPECT_EQ(KeyCodes::fromQtKey(Qt::Key_Exclam, false), 18); // Shift+1
        EXPECT_EQ(KeyCodes::fromKeysym(XKB_KEY_q), 12);
        EXPECT_EQ(KeyCodes::layoutText(0, true, false), QStringLiteral("A"));
        // Keypad keys read as with NumLock on, and keep apart from the main block.
        EXPECT_EQ(KeyCodes::layoutText(83, false, false), QStringLiteral("1"));
        EXPECT_EQ(KeyCodes::fromQtKey(Qt::Key_1, true), 83);
        EXPECT_EQ(KeyCodes::fromQtKey(Qt::Key_1, false), 18);
        EXPECT_TRUE(KeyCodes::isKeypad(83));
        EXPECT_TRUE(KeyCodes::carriesFunctionFlag(96));
        EXPECT_FALSE(KeyCodes::carriesFunctionFlag(0));

        // On a German layout the Z and Y keys swap; the codes stay with the positions.
        ASSERT_TRUE(KeyboardLayout::current().useLayout(QStringLiteral("de")));
        EXPECT_EQ(KeyCodes::keysym(6), quint32(XKB_KEY_y));
        EXPECT_EQ(KeyCodes::fromQtKey(Qt::Key_Z, false), 16);
        EXPECT_EQ(KeyCodes::layoutText(12, false, true), QStringLiteral("@")); // AltGr+Q
    }

    TEST_F(KeyCodesTest, LayoutChangesAreAnnounced)
    {
        int changes = 0;
        QObject::connect(&KeyboardLayout::current(), &KeyboardLayout::changed, [&] { ++changes; });
        EXPECT_TRUE(KeyboardLayout::current().useLayout(QStringLiteral("fr")));
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(KeyCodes::fromQtKey(Qt::Key_A, false), 12);
        EXPECT_FALSE(KeyboardLayout::current().useLayout(QStringLiteral("no-such-layout")));
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(KeyCodes::fromQtKey(Qt::Key_A, false), 12);
    }

    // Run under a virtual X server: the desktop's layout comes from the server.
    TEST(KeyboardLayoutXServerTest, ReadsTheServersKeymap)
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X server";
        KeyboardLayout &layout = KeyboardLayout::current();
        ASSERT_TRUE(layout.useLayout(QString()));
        ASSERT_TRUE(layout.isValid());
        EXPECT_FALSE(KeyCodes::layoutText(0, false, false).isEmpty());
        EXPECT_EQ(KeyCodes::keysym(36), quint32(XKB_KEY_Return));
    }

} // namespace

} // namespace keycodes_cases
