#include "src/app/modelessalert.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace notices_cases
{

namespace
{

    using namespace std::chrono_literals;

    QVariantMap notice(const QString &title, const QVariantMap &more = {})
    {
        QVariantMap n = more;
        n.insert("title", title);
        n.insert("message", title + " message");
        return n;
    }

    // The manager is driven by hand: each checkStatus() is one poll, each endAlert() one notice's
    // time running out.
    TEST(ModelessNotices, QueuedNoticesAreShownOneAfterAnotherInQueueingOrder)
    {
        ModelessAlertManager manager;
        manager.startup();
        EXPECT_TRUE(manager.isPolling());
        ModelessAlertController *panel = manager.alertPanel();
        ASSERT_NE(panel, nullptr);

        for (const char *title : { "one", "two", "three" })
            manager.addMessage(notice(title));
        EXPECT_GT(manager.queuedMessages().first().value("timestamp").toDouble(), 1.6e9);

        QStringList shown;
        for (int i = 0; i < 3; ++i) {
            manager.checkStatus();
            ASSERT_TRUE(manager.isAlertActive());
            ASSERT_TRUE(panel->isVisible());
            shown.append(panel->title());
            EXPECT_EQ(panel->message(), panel->title() + " message");
            // While one is shown the polls take no other.
            manager.checkStatus();
            EXPECT_EQ(panel->title(), shown.last());
            EXPECT_EQ(manager.activeAlertTime(), std::optional(5000ms));
            EXPECT_FALSE(panel->isCloseButtonShown());
            manager.endAlert();
            EXPECT_FALSE(panel->isVisible());
        }
        EXPECT_EQ(shown, (QStringList { "one", "two", "three" }));
        EXPECT_TRUE(manager.queuedMessages().isEmpty());
        manager.checkStatus();
        EXPECT_FALSE(manager.isAlertActive());
    }

    TEST(ModelessNotices, TimeCloseButtonAndNoticesThatStayUntilClosed)
    {
        ModelessAlertManager manager;
        manager.startup();
        ModelessAlertController *panel = manager.alertPanel();

        manager.addMessage(notice("short", { { "time", 0.5 }, { "showClose", true } }));
        manager.checkStatus();
        EXPECT_EQ(manager.activeAlertTime(), std::optional(500ms));
        EXPECT_TRUE(panel->isCloseButtonShown());
        manager.endAlert();

        manager.addMessage(notice("stays", { { "autoClose", false } }));
        manager.addMessage(notice("next"));
        manager.checkStatus();
        EXPECT_EQ(panel->title(), "stays");
        EXPECT_EQ(manager.activeAlertTime(), std::nullopt);
        EXPECT_TRUE(panel->isCloseButtonShown());
        // A clickable panel: its button closes it, and the next poll shows the next notice.
        EXPECT_FALSE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
        panel->findChild<QToolButton *>("closeButton")->click();
        EXPECT_FALSE(manager.isAlertActive());
        EXPECT_FALSE(panel->isVisible());
        EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
        manager.checkStatus();
        EXPECT_EQ(panel->title(), "next");
        // The texts of one notice never stay for the next.
        manager.endAlert();
        manager.addMessage({ { "message", "only a message" } });
        manager.checkStatus();
        EXPECT_EQ(panel->title(), QString());
    }

    // The window flags say so to every desktop; whether a window system keeps to them needs a real
    // one (xvfb-run with QT_QPA_PLATFORM=xcb): the offscreen platform activates every window shown.
    TEST(ModelessNotices, TheNoticeTakesNeitherFocusNorClicks)
    {
        QMainWindow front;
        auto *field = new QLineEdit;
        front.setCentralWidget(field);
        front.show();
        front.activateWindow();
        field->setFocus();
        QApplication::processEvents();
        QWidget *focused = QApplication::focusWidget();

        ModelessAlertManager manager;
        manager.startup();
        manager.addMessage(notice("quiet"));
        manager.checkStatus();
        QApplication::processEvents();
        ModelessAlertController *panel = manager.alertPanel();
        ASSERT_TRUE(panel->isVisible());
        EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_FALSE(panel->testAttribute(Qt::WA_QuitOnClose));

        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP()
                << "focus needs a real window system (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        EXPECT_FALSE(panel->isActiveWindow());
        EXPECT_EQ(QApplication::focusWidget(), focused);
    }

} // namespace

} // namespace notices_cases
