/*
 * Checks the windows that show help and notes: the prepared text, the page each one loads, where
 * its links lead and how its zoom behaves. The windows are shared instances that live on between
 * tests, so a test about navigation loads the start page before it begins and again when it ends.
 * Addresses for the browser are caught by a recorder installed for the length of one test.
 */
#include "platform/core/log.h"
#include "platform/dbus/workspace.h"
#include "src/app/help/notescontroller.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace
{

// Addresses the windows hand to the browser, kept instead of opened.
class BrowserRecorder
{
public:
    BrowserRecorder()
    {
        // The hook holds a pointer to this recorder, which is why the destructor has to take it
        // out again. Returning true reports the address as opened.
        vx::Workspace::setDesktopHooks({ [this](const QUrl &url) {
                                            opened.append(url);
                                            return true;
                                        },
            [] { return true; } });
    }
    ~BrowserRecorder() { vx::Workspace::setDesktopHooks({}); }
    QList<QUrl> opened;
};

TEST(ReleaseNotes, ExtrasGoBeforeEachSectionAndTheStoreLinkGoes)
{
    // Each h3 heading gets the extra text and a line break in front of it; with empty extras the
    // line break alone remains. The paragraph marked as the store link is removed completely.
    const QString page
        = QStringLiteral("<h2>Notes</h2><p id=\"appstore_link\"><a href=\"x\">Store</a></p>"
                         "<h3>7.1</h3><p>a</p><h3>7.0</h3>");
    EXPECT_EQ(ReleaseNotesController::preparedPage(page, QString()),
        QStringLiteral("<h2>Notes</h2>\n<h3>7.1</h3><p>a</p>\n<h3>7.0</h3>"));
    EXPECT_EQ(ReleaseNotesController::preparedPage(
                  QStringLiteral("<h3>7.1</h3>"), QStringLiteral("<p>E</p>")),
        QStringLiteral("<p>E</p>\n<h3>7.1</h3>"));
}

TEST(NotesWindows, EachShowsItsPage)
{
    struct Case {
        NotesController *window;
        const char *title;
        const char *text;
    } cases[] = {
        { &NotesController::shared(), "Notes", "Customize > Show Support Folder" },
        { &ReleaseNotesController::shared(), "Vermilox Release Notes", "Version 7.0" },
        { &RegexRefController::shared(), "Regex Reference", "Regular-Expression Reference" },
        { &HelpDisplay::shared(), "Vermilox Help", "Making your own cleaners" },
    };
    for (const Case &c : cases) {
        // Called by hand because the windows are not on screen at this point.
        c.window->windowDidLoad();
        EXPECT_EQ(c.window->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_TRUE(c.window->notesView()->toPlainText().contains(QString::fromUtf8(c.text)))
            << c.title;
    }
    EXPECT_FALSE(ReleaseNotesController::shared().notesView()->toPlainText().contains(
        QStringLiteral("App Store")));
    HelpDisplay::showHelp();
    EXPECT_TRUE(HelpDisplay::shared().isVisible());
    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        HelpDisplay::shared().grab().save(folder + QStringLiteral("/help.png"));
    HelpDisplay::shared().close();
}

TEST(NotesWindows, WebLinksOpenInTheBrowserAndPagesInTheWindow)
{
    BrowserRecorder browser;
    HelpDisplay &help = HelpDisplay::shared();
    help.windowDidLoad();
    // An earlier test may have left the shared window on another page.
    help.loadPage();
    const QUrl index = help.currentPage();
    ZoomScrollView *view = help.notesView();
    Q_EMIT view->anchorClicked(QUrl(QStringLiteral("https://www.quillfen.com/vermilox/faq/")));
    EXPECT_EQ(browser.opened,
        QList<QUrl> { QUrl(QStringLiteral("https://www.quillfen.com/vermilox/faq/")) });
    EXPECT_EQ(help.currentPage(), index);

    // A relative link is resolved against the page being shown and loaded in place; the browser's
    // list keeps its single entry.
    Q_EMIT view->anchorClicked(QUrl(QStringLiteral("cleaning.html")));
    EXPECT_EQ(help.currentPage(), index.resolved(QUrl(QStringLiteral("cleaning.html"))));
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Batch Cleaner")));
    EXPECT_EQ(browser.opened.size(), 1);
    help.loadPage();
}

TEST(NotesWindows, ZoomScalesByTheChosenTag)
{
    ZoomScrollView view;
    view.setHtml(QStringLiteral("<p>text</p>"));
    const qreal base = view.font().pointSizeF();
    view.changeZoom(150);
    EXPECT_DOUBLE_EQ(view.scaleFactor(), 1.5);
    EXPECT_NEAR(view.font().pointSizeF(), base * 1.5, 0.01);
    EXPECT_EQ(view.zoomButton()->currentText(), QStringLiteral("150%"));
    // Choosing the same zoom again must not add up: scaling the already scaled font would give
    // 2.25 times the base size.
    view.changeZoom(150);
    EXPECT_NEAR(view.font().pointSizeF(), base * 1.5, 0.01);
    view.changeZoom(100);
    EXPECT_NEAR(view.font().pointSizeF(), base, 0.01);

    vx::LogCapture log;
    // Zero is refused with a log message, and the factor reads 1.0 afterwards.
    view.setScaleFactor(0);
    EXPECT_DOUBLE_EQ(view.scaleFactor(), 1.0);
    EXPECT_TRUE(log.contains(QStringLiteral("Illegal scale factor. Set the tag!")));
}

} // namespace
