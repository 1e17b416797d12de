/*
 * Runs a table of shortcut strings through AtspiKeyBinding::parse and compares each returned list
 * with the expected one.
 */
#include "platform/x11/atspimenubar.h"

#include <gtest/gtest.h>

namespace
{

struct BindingCase {
    const char *text;
    QList<vx::AtspiKeyBinding> expected;
};

// Pass letters in upper case: "<Control>c" and "Ctrl+C" must both yield the key "C".
vx::AtspiKeyBinding binding(const char *key, bool control, bool shift = false, bool alt = false)
{
    vx::AtspiKeyBinding b;
    b.key = QString::fromLatin1(key);
    b.control = control;
    b.shift = shift;
    b.alt = alt;
    return b;
}

TEST(AtspiKeyBinding, readsTheFormsToolkitsWrite)
{
    // In "Ctrl++" the last plus is the key itself; an unknown modifier or a missing key must give
    // an empty list.
    const BindingCase cases[] = {
        { "Ctrl+C", { binding("C", true) } },
        { "Ctrl+Shift+C", { binding("C", true, true) } },
        { "<Control>c", { binding("C", true) } },
        { "<Primary><Shift>v", { binding("V", true, true) } },
        { "Alt+F4", { binding("F4", false, false, true) } },
        { "Ctrl++", { binding("+", true) } },
        // GTK: mnemonic; mnemonic path; accelerator.
        { "_C;<Alt>e:c;<Control>c", { binding("C", true) } },
        { "", {} },
        { "<Bogus>c", {} },
        { "Ctrl+", {} },
    };
    // A mismatch doesn't stop the later cases, so the streamed text tells which one failed.
    for (const BindingCase &c : cases)
        EXPECT_EQ(vx::AtspiKeyBinding::parse(QString::fromLatin1(c.text)), c.expected) << c.text;
}

} // namespace
