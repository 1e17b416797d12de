// What a program of the suite leaves on a real X clipboard outlives it: the keeper takes it
// (every form of it) where no clipboard manager runs and ends when another program takes the
// clipboard; where a manager runs, the keeper leaves the text to it. Run under xvfb-run;
// skipped without a display.

#include "platform/gui/clipboardkeeper.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTimer>

#include "tests/src/documents/workspace/desktop/clipboardtestsupport.h"
#include "tests/support/onx11display.h"
#include "tests/support/spinuntil.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <memory>

namespace
{

using clipboardtest::readClipboard;
using vx::ClipboardKeeper;
using vxtest::spinUntil;

// The clipboard must be the X display's, so the platform is chosen before the test main
// picks offscreen.
const bool onX11Display = vxtest::useX11Display();

// Whether the process has ended (a child of nobody here, so it may linger unreaped).
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

// The keeper is no child of this process, so nothing wakes its event loop when the keeper
// ends: a timer does, a few times a second.
bool waitUntilEnded(qint64 pid)
{
    QTimer wake;
    wake.start(20);
    return spinUntil([pid] { return ended(pid); });
}

void putOnClipboard()
{
    auto *mime = new QMimeData;
    mime->setText(QStringLiteral("kept text"));
    mime->setHtml(QStringLiteral("<b>kept</b> text"));
    QGuiApplication::clipboard()->setMimeData(mime);
    ASSERT_TRUE(spinUntil([] { return QGuiApplication::clipboard()->ownsClipboard(); }));
}

class ClipboardKeeperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!onX11Display)
            GTEST_SKIP() << "no X display";
    }
};

TEST_F(ClipboardKeeperTest, TheKeeperOwnsEveryFormUntilAnotherProgramTakesTheClipboard)
{
    putOnClipboard();
    qint64 keeper = 0;
    ASSERT_EQ(ClipboardKeeper::keepAfterExit(&keeper), ClipboardKeeper::Outcome::Kept);
    ASSERT_GT(keeper, 0);
    EXPECT_TRUE(spinUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); }));
    EXPECT_EQ(readClipboard(QStringLiteral("text/plain")), QByteArray("kept text"));
    EXPECT_EQ(readClipboard(QStringLiteral("text/html")), QByteArray("<b>kept</b> text"));
    EXPECT_FALSE(ended(keeper));

    // Another program copies: the keeper has nothing left to keep and ends.
    QGuiApplication::clipboard()->setText(QStringLiteral("newer"));
    EXPECT_TRUE(waitUntilEnded(keeper)) << "the keeper lingers";
    EXPECT_EQ(readClipboard(QStringLiteral("text/plain")), QByteArray("newer"));

    // What is not this program's is not kept.
    ASSERT_EQ(ClipboardKeeper::keepAfterExit(&keeper), ClipboardKeeper::Outcome::Kept);
    // (Heard here first, which also brings this program's idea of the server's time forward.)
    ASSERT_TRUE(spinUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); }));
    EXPECT_EQ(ClipboardKeeper::keepAfterExit(), ClipboardKeeper::Outcome::NothingToKeep);
    EXPECT_EQ(readClipboard(QStringLiteral("text/plain")), QByteArray("newer"));
    QGuiApplication::clipboard()->setText(QStringLiteral("last"));
    EXPECT_TRUE(waitUntilEnded(keeper));
}

// A clipboard manager takes the text itself when the program ends (Qt hands it over), so the
// keeper does not start.
TEST_F(ClipboardKeeperTest, ARunningClipboardManagerGetsTheTextInstead)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closer(
        connection, &xcb_disconnect);
    const xcb_window_t manager = xcb_generate_id(connection);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, manager, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char name[] = "CLIPBOARD_MANAGER";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr),
        &free);
    ASSERT_TRUE(atom);
    xcb_set_selection_owner(connection, manager, atom->atom, XCB_CURRENT_TIME);
    xcb_flush(connection);
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &free);
    ASSERT_TRUE(owner && owner->owner == manager);

    putOnClipboard();
    EXPECT_EQ(ClipboardKeeper::keepAfterExit(), ClipboardKeeper::Outcome::ManagerTakesIt);
    EXPECT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
    xcb_destroy_window(connection, manager);
    xcb_flush(connection);
}

// The forms travel to the keeper whole; damaged input is refused.
TEST(ClipboardKeeperForms, EncodeAndDecodeAgree)
{
    const ClipboardKeeper::Forms forms { { QStringLiteral("text/plain"), QByteArray("a\0b", 3) },
        { QStringLiteral("text/html"), QByteArray("<i>a</i>") } };
    const QByteArray bytes = ClipboardKeeper::encode(forms);
    EXPECT_EQ(ClipboardKeeper::decode(bytes), forms);
    EXPECT_FALSE(ClipboardKeeper::decode(bytes.left(bytes.size() - 2)));
    EXPECT_FALSE(ClipboardKeeper::decode(QByteArray("nonsense")));
    EXPECT_FALSE(ClipboardKeeper::decode(bytes + "x"));
}

} // namespace
