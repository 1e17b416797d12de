// The Markdown preview on an X display, drawn by its helper process: the window keeps answering
// while the helper starts its web engine, the page appears where it belongs, and the helper
// ends when the application lets it go or sends what cannot be read.

#include "src/markdownpreview/markdownpreviewwindowcontroller.h"
#include "src/markdownpreview/previewchannel.h"
#include "src/markdownpreview/previewprocess.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "tests/support/onx11display.h"
#include "tests/support/spinuntil.h"
#include "tests/support/threadbusy.h"

#include <gtest/gtest.h>

namespace
{

using vxtest::spinUntil;

// Set before the test main picks its platform: the helper's window is embedded through the X
// display. The engine's sandbox cannot start as root or in a container.
const bool onX11Display = [] {
    if (!vxtest::useX11Display())
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    return true;
}();

// Pixels of the screen that are nearly black.
int darkPixels(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 40;
    return dark;
}

TEST(MarkdownPreviewOnX11, TheHelperDrawsThePageWhileTheWindowKeepsAnswering)
{
    if (!onX11Display)
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE(PreviewProcess::available()) << PreviewProcess::programPath().toStdString();
    MarkdownPreviewWindowController controller;
    QMainWindow *window = controller.window();
    EXPECT_EQ(controller.preview(), nullptr);
    EXPECT_NE(window->findChild<QLabel *>(QStringLiteral("previewLoading")), nullptr);
    bool loaded = false;
    QObject::connect(&controller, &MarkdownPreviewWindowController::pageLoaded,
        [&loaded](bool ok) { loaded = ok; });

    // The longest the event loop went without a turn while the helper started, counted for as
    // long as this thread worked through it (a loaded machine stretches the rest).
    QElapsedTimer sinceBeat;
    qint64 cpuAtBeat = 0;
    qint64 longest = 0;
    qint64 longestWait = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 cpu = vxtest::windowThreadCpuMs(QCoreApplication::applicationPid());
        const qint64 took = sinceBeat.restart();
        longest = std::max(longest, vxtest::busyStallMs(took, cpu - cpuAtBeat));
        longestWait = std::max(longestWait, took);
        cpuAtBeat = cpu;
    });
    window->move(0, 0);
    window->show();
    cpuAtBeat = vxtest::windowThreadCpuMs(QCoreApplication::applicationPid());
    sinceBeat.start();
    heartbeat.start();
    controller.setHTMLString(
        QStringLiteral("<div style=\"background:#000;width:240px;height:120px\"></div><p>drawn by "
                       "the helper</p>"));
    ASSERT_TRUE(spinUntil([&loaded] { return loaded; }, 60000)) << "the page did not load";
    heartbeat.stop();
    // Starting the engine in this process held the loop for half a second and more.
    EXPECT_LT(longest, 250) << "the window stopped answering for " << longest
                            << " ms of its own work (the longest wait " << longestWait << " ms)";

    QWidget *pane = window->findChild<QWidget *>(QStringLiteral("preview"));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(spinUntil(
        [window] { return !window->findChild<QLabel *>(QStringLiteral("previewLoading")); }));
    // The black box of the page, on the screen inside the pane.
    const QRect area(pane->mapToGlobal(QPoint()), pane->size());
    int dark = 0;
    EXPECT_TRUE(spinUntil(
        [&] {
            dark = darkPixels(window->screen()
                                  ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                  .toImage());
            return dark >= 240 * 120;
        },
        15000))
        << "dark pixels in the pane: " << dark;
}

// Runs the helper under a window of this process until it has loaded a page; its messages.
std::vector<PreviewChannel::Message> loadOnePage(QProcess &helper, const QWindow &host)
{
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(PreviewProcess::programPath(),
        { QLatin1String(PreviewProcess::EmbedOption), QString::number(host.winId()) });
    helper.write(PreviewChannel::encode(PreviewChannel::Page,
        PreviewChannel::pagePayload(QStringLiteral("<p>one page</p>"), QUrl())));
    PreviewChannel::Reader reader;
    std::vector<PreviewChannel::Message> messages;
    spinUntil(
        [&] {
            reader.append(helper.readAllStandardOutput());
            while (std::optional<PreviewChannel::Message> message = reader.next())
                messages.push_back(*message);
            return !messages.empty() && messages.back().kind == PreviewChannel::Loaded;
        },
        60000);
    return messages;
}

TEST(MarkdownPreviewOnX11, TheHelperEndsWhenTheApplicationLetsGoOrSendsWhatCannotBeRead)
{
    if (!onX11Display)
        GTEST_SKIP() << "no X display";
    QWindow host;
    host.create();
    for (const QByteArray &ending : { QByteArray(), QByteArray("P\xff\xff\xff\xff", 5) }) {
        SCOPED_TRACE(ending.isEmpty() ? "input closed" : "a length beyond any page");
        QProcess helper;
        const std::vector<PreviewChannel::Message> messages = loadOnePage(helper, host);
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages.front().kind, PreviewChannel::Window);
        EXPECT_NE(messages.front().payload.toULongLong(), 0u);
        EXPECT_EQ(messages.back().payload, "1");
        if (ending.isEmpty())
            helper.closeWriteChannel();
        else
            helper.write(ending);
        EXPECT_TRUE(helper.waitForFinished(20000));
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    }
}

} // namespace
