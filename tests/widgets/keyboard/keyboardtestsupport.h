#pragma once
// Every keyboard test types on a US layout and, unless it says otherwise, on a desktop without
// system-wide shortcuts, whatever the machine running it has.

#include "platform/x11/keyboardlayout.h"
#include "widgets/keyboard/systemshortcuts.h"

#include <gtest/gtest.h>

class UsKeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vx::KeyboardLayout::current().useLayout(QStringLiteral("us")));
        SystemShortcuts::setSource([this] { return systemHotKeys; });
    }
    void TearDown() override { SystemShortcuts::setSource({}); }

    QList<SymbolicHotKey> systemHotKeys;
};
