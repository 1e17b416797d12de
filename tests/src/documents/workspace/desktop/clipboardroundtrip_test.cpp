// The workspace on a real X clipboard: another program owns the clipboard at start-up, the
// workspace reads it, cleans it, and at quit a third program reads the result. Run under
// xvfb-run; skipped without a display.

#include "src/documents/workspace/clipboardworkspace.h"
#include "src/documents/workspace/clipworkspacedefaults.h"

#include "src/documents/textview/vxtextview.h"
#include "src/engine/core/vxengine.h"
#include "tests/src/documents/documents_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "tests/src/documents/workspace/desktop/clipboardtestsupport.h"
#include "tests/support/onx11display.h"
#include "tests/support/spinuntil.h"

#include <gtest/gtest.h>

namespace
{

using clipboardtest::finished;
using clipboardtest::helper;
using clipboardtest::readClipboard;
using vxtest::spinUntil;

// The clipboard must be the X display's, so the platform is chosen before the test main
// picks offscreen.
const bool onX11Display = vxtest::useX11Display();

class ClipboardRoundTrip
    : public ::testing::TestWithParam<std::tuple<const char *, QByteArray, bool>>
{
protected:
    void SetUp() override
    {
        if (!onX11Display)
            GTEST_SKIP() << "no X display";
        VXEngine::sharedInstance().startupEngine();
    }
};

TEST_P(ClipboardRoundTrip, AnotherProgramsTextIsCleanedAndGoesBack)
{
    const auto &[mimeType, data, rich] = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip"));
    documents_test::writeFile(path, data);
    documents_test::ScopedSetting richSetting(ClipWorkspaceDefaults::IsRichFormatKey, rich);

    QProcess owner;
    owner.start(helper(), { QStringLiteral("--serve"), QString::fromLatin1(mimeType), path });
    ASSERT_TRUE(spinUntil([&owner] { return owner.canReadLine(); }))
        << owner.readAllStandardError().toStdString();
    ASSERT_EQ(owner.readAllStandardOutput().trimmed(), QByteArray("ready"));
    // This process has heard that the clipboard is the other program's now.
    ASSERT_TRUE(spinUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); }));

    ClipboardWorkspace workspace;
    workspace.startup();
    EXPECT_EQ(workspace.textView()->toPlainText(), QStringLiteral("Dear reader,\nhello."));
    workspace.textView()->selectAll();
    workspace.applyCleaner(QStringLiteral("#CONVERT_TO_UPPERCASE"));
    workspace.shutdown();

    // The clipboard is the workspace's now: a third program reads the result.
    const QByteArray expected
        = rich ? QByteArray("DEAR READER,\nHELLO.") : QByteArray("DEAR READER,\r\nHELLO.");
    EXPECT_EQ(readClipboard(QStringLiteral("text/plain")), expected);
    const QByteArray rtf = readClipboard(QStringLiteral("text/rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("HELLO.")) << rtf.toStdString();
    owner.kill();
    finished(owner);
    if (QByteArray(mimeType) == "text/rtf") {
        EXPECT_TRUE(rtf.contains("\\b")) << "the bold word stays bold: " << rtf.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(FromEachKindOfText, ClipboardRoundTrip,
    ::testing::Values(
        std::tuple { "text/rtf",
            QByteArray("{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 {\\b Dear} "
                       "reader,\\par hello.}"),
            true },
        std::tuple { "text/html",
            QByteArray("<html><body><p>Dear reader,</p><p>hello.</p></body></html>"), true },
        std::tuple { "text/plain", QByteArray("Dear reader,\r\nhello."), false }));

} // namespace
