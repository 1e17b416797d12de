/*
 * Builds a small menu bar and checks how items are looked up by tag and taken out again. Lookup by
 * tag reaches the top-level items and the items directly in their menus, while removal by pointer
 * reaches deeper. A failed removal answers false and leaves one line in the log.
 */
#include "common/foundation/menuutilities.h"

#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace
{

// File (tag 1) with Open (tag 10) and Close (tag 7); Edit (tag 2) with Copy (tag 7) and a
// submenu Find (tag 3) holding Next (tag 30).
class MainMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = bar.addMenu("File");
        MenuUtilities::setTag(file->menuAction(), 1);
        open = file->addAction("Open");
        MenuUtilities::setTag(open, 10);
        close = file->addAction("Close");
        MenuUtilities::setTag(close, 7);
        edit = bar.addMenu("Edit");
        MenuUtilities::setTag(edit->menuAction(), 2);
        copy = edit->addAction("Copy");
        // Same tag as Close, so a lookup of 7 has two candidates and its result shows the search
        // order.
        MenuUtilities::setTag(copy, 7);
        QMenu *find = edit->addMenu("Find");
        MenuUtilities::setTag(find->menuAction(), 3);
        next = find->addAction("Next");
        MenuUtilities::setTag(next, 30);
    }

    // The bar owns the menus made by addMenu, and each menu owns its actions, so the pointers
    // below must not be used after the bar is gone.
    QMenuBar bar;
    QMenu *file = nullptr;
    QMenu *edit = nullptr;
    QAction *open = nullptr;
    QAction *close = nullptr;
    QAction *copy = nullptr;
    QAction *next = nullptr;
};

} // namespace

TEST_F(MainMenu, FindsTopLevelItemsAndOneLevelDown)
{
    using MenuUtilities::findMenuItemWithTag;
    EXPECT_EQ(findMenuItemWithTag<QMenu>(&bar, 1), file->menuAction());
    EXPECT_EQ(findMenuItemWithTag<QMenu>(&bar, 10), open);
    // Top-level items are asked from the last: Edit's Copy wins over File's Close.
    EXPECT_EQ(findMenuItemWithTag<QMenu>(&bar, 7), copy);
    // Two levels down is not searched.
    EXPECT_EQ(findMenuItemWithTag<QMenu>(&bar, 30), nullptr);
    EXPECT_EQ(findMenuItemWithTag<QMenu>(&bar, 99), nullptr);
    EXPECT_EQ(findMenuItemWithTag<QMenu>(static_cast<QMenuBar *>(nullptr), 1), nullptr);
}

TEST_F(MainMenu, RemovesFromTheHoldingMenu)
{
    vx::LogCapture log;
    EXPECT_TRUE(MenuUtilities::removeMenuItemWithTag<QMenu>(&bar, 10));
    EXPECT_EQ(file->actions(), QList<QAction *> { close });
    // Next sits in Find, which sits in Edit. It has to go before Edit does, because afterwards the
    // bar no longer leads to it.
    EXPECT_TRUE(MenuUtilities::removeMenuItem<QMenu>(&bar, next)); // any depth
    EXPECT_TRUE(MenuUtilities::removeMenuItem<QMenu>(&bar, edit->menuAction()));
    EXPECT_EQ(bar.actions(), QList<QAction *> { file->menuAction() });
    EXPECT_TRUE(log.lines().isEmpty());

    // This action belongs to no menu. Its text ends up in the log line, while a failed removal by
    // tag reports the number.
    QAction detached("Nowhere");
    EXPECT_FALSE(MenuUtilities::removeMenuItem<QMenu>(&bar, &detached));
    EXPECT_FALSE(MenuUtilities::removeMenuItemWithTag<QMenu>(&bar, 99));
    EXPECT_EQ(log.lines(),
        (QStringList { "Error: could not remove menuItem:Nowhere",
            "Error: could not remove menuItem with tag:99" }));
}
