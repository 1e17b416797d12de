#include "common/foundation/widgetutilities.h"

#include <QList>

#include <gtest/gtest.h>

namespace
{

// Stands in for a widget: a view with children that can be hidden and enabled, and a menu
// bar's list of actions, without a GUI application.
class FakeView : public QObject
{
public:
    explicit FakeView(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    void setHidden(bool hidden) { this->hidden = hidden; }
    void setEnabled(bool enabled) { this->enabled = enabled; }
    void removeAction(QObject *action) { actions.removeOne(action); }

    bool hidden = false;
    bool enabled = true;
    QList<QObject *> actions;
};

} // namespace

TEST(WidgetUtilities, HidesDisablesAndRemoves)
{
    FakeView window;
    auto *button = new FakeView(&window);
    auto *grandchild = new FakeView(button);
    QObject plain(&window); // no view: left alone

    RQUtil_HideButton(button);
    EXPECT_TRUE(button->hidden);
    RQUtil_HideButton(&plain); // cannot be hidden: nothing happens
    RQUtil_HideButton<FakeView>(nullptr);

    QFEnableAllChildControls(&window, false);
    EXPECT_FALSE(button->enabled);
    EXPECT_TRUE(grandchild->enabled); // direct children only
    EXPECT_TRUE(window.enabled);

    QObject file, edit, help;
    FakeView menuBar;
    menuBar.actions = { &file, &edit, &help };
    removeItemFromMainMenu(&menuBar, &edit);
    EXPECT_EQ(menuBar.actions, (QList<QObject *> { &file, &help }));
}
