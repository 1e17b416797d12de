// The Markdown preview window offscreen with the real web engine: the page it composes, what
// the page may run and load, where links go, the source colours and the style-sheet menu.

#include "src/markdownpreview/htmlsourcecoloring.h"
#include "src/markdownpreview/markdownpreviewwindowcontroller.h"
#include "src/markdownpreview/markdownwebview.h"
#include "src/markdownpreview/webview/previewpage.h"

#include "common/foundation/supportfolder.h"
#include "platform/core/atomicfile.h"
#include "platform/core/log.h"
#include "platform/dbus/workspace.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "tests/support/spinuntil.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace
{

using vxtest::spinUntil;

// Before the application object exists: the engine shares its drawing contexts, and runs
// without its sandbox (which cannot start as root or in a container).
const bool webEngineReady = [] {
    // The initializer of a namespace-scope constant runs before main, and that is what gets these
    // settings in ahead of the application object. Set from a test body, the attribute would come
    // too late for the engine.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Flags given by whoever runs the tests win; these are only filled in when the variable is
    // unset or empty.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    return true;
}();

// The controller's web view; the library that makes it is linked here, and is given this
// program as its host on first use.
QWebEngineView *webView(MarkdownPreviewWindowController &controller)
{
    // The cast gives null when the preview is null, as it is in the plain-view fallback, so this
    // is for controllers that have an engine view.
    return qobject_cast<QWebEngineView *>(controller.preview());
}

// The shared window goes when the tests end, and with it the files its large pages were
// written to: nothing of a run stays in the temporary folder.
class SharedWindowCleanup : public ::testing::Environment
{
public:
    // GoogleTest calls this once the last test has ended, so tests can go on sharing one window
    // until then.
    void TearDown() override
    {
        // Deleting a window deletes the windows it owns: each is looked at only while it lives.
        QList<QPointer<QWidget>> windows;
        for (QWidget *window : QApplication::topLevelWidgets())
            windows.append(window);
        for (const QPointer<QWidget> &window : std::as_const(windows)) {
            if (window && window->objectName() == QLatin1String("MarkdownPreview"))
                delete window.data();
        }
    }
};
// GoogleTest takes ownership of the environment and deletes it itself, so nothing here may.
// Registering has to happen before the tests start, which the initializer of a namespace-scope
// constant ensures.
const ::testing::Environment *const sharedWindowCleanup
    = ::testing::AddGlobalTestEnvironment(new SharedWindowCleanup);

// A web server on this machine that counts who comes and sends them away.
struct CountingServer : QTcpServer {
    // Goes up only when the event loop delivers newConnection, so a test must let events run
    // before it reads the count.
    int connections = 0;
    CountingServer()
    {
        connect(this, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null. The sockets are children of the server and are freed with it, so
            // closing them is enough.
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++connections;
                socket->close();
            }
        });
    }
};

// Shows the fragment and answers the text of the loaded page.
QString shownText(MarkdownPreviewWindowController &controller, const QString &html)
{
    // Set whether the load succeeded or not: a failed load ends the wait too, and shows up in the
    // text instead of as a timeout.
    bool loaded = false;
    // Connected before the page is shown, so a load that ends quickly cannot be missed.
    const QMetaObject::Connection connection = QObject::connect(&controller,
        &MarkdownPreviewWindowController::pageLoaded, [&loaded](bool) { loaded = true; });
    // This static call goes to the shared window, so the controller passed in has to be the shared
    // one; with another, the wait would be for a signal that does not come from this page.
    MarkdownPreviewWindowController::showPreviewWithHTMLString(html);
    // A large page takes seconds on a quiet machine and many times that on a busy one.
    EXPECT_TRUE(spinUntil([&loaded] { return loaded; }, 120000)) << "the page did not load";
    // The shared controller outlives this call, and the lambda holds a reference to a local
    // variable. Left connected, the next page load would write to a variable that is gone.
    QObject::disconnect(connection);
    QString text;
    bool answered = false;
    // The engine hands the text over later, through the event loop, so the function has to wait
    // for the callback before it can return anything. The callback writes to local variables by
    // reference.
    webView(controller)->page()->toPlainText([&](const QString &plain) {
        text = plain;
        answered = true;
    });
    EXPECT_TRUE(spinUntil([&answered] { return answered; }, 60000));
    return text;
}

// Checks three views of one preview against each other: the text the engine laid out, the composed
// page, and the source view.
TEST(MarkdownPreview, ShowsTheFragmentInTheTemplateWithTheDefaultStyleSheet)
{
    MarkdownPreviewWindowController &controller = MarkdownPreviewWindowController::shared();
    const QString table = QStringLiteral(
        "<table><tr><th>Cleaner</th><th>Token</th></tr><tr><td>Upper</td><td>#UP</td></tr></table>"
        "<pre><code>int x = 1;</code></pre>");
    const QString text = shownText(controller, table);
    EXPECT_TRUE(text.contains(QStringLiteral("Cleaner"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("int x = 1;"))) << text.toStdString();
    EXPECT_TRUE(controller.composedPage().contains(table));
    EXPECT_TRUE(controller.composedPage().contains(QStringLiteral("href=\"Default.css\"")));
    // Placeholders in the template begin with this text, so finding it would mean that one was
    // left unfilled.
    EXPECT_FALSE(controller.composedPage().contains(QStringLiteral("{markdown_")));
    EXPECT_EQ(controller.baseURL(),
        QUrl::fromLocalFile(MarkdownPreviewWindowController::defaultCSSPath()));
    // The source view holds the whole composed page, template included, and not just the fragment.
    EXPECT_EQ(controller.sourceTextView()->toPlainText(), controller.composedPage());

    // A second preview replaces the first in the same window.
    QMainWindow *window = controller.window();
    const QString second = shownText(controller, QStringLiteral("<p>Second fragment</p>"));
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(second.contains(QStringLiteral("Second fragment")));
    EXPECT_FALSE(second.contains(QStringLiteral("Cleaner")));
    EXPECT_FALSE(controller.sourceTextView()->toPlainText().contains(QStringLiteral("Cleaner")));
    EXPECT_EQ(controller.markdownHTML(), QStringLiteral("<p>Second fragment</p>"));
}

// The engine's setHtml cannot show content over 2 MB, so a page of this size only appears whole if
// it reaches the engine another way.
TEST(MarkdownPreview, APageOverTwoMegabytesIsShownWhole)
{
    MarkdownPreviewWindowController &controller = MarkdownPreviewWindowController::shared();
    QString html;
    // The size is counted in UTF-16 units, here at least 3,145,728 of them. The accented letter
    // takes two bytes in UTF-8, so the page is larger still in bytes. The counter only numbers the
    // paragraphs; the size ends the loop.
    for (int i = 0; html.size() < 3 * 1024 * 1024; ++i)
        html += QStringLiteral("<p>paragraph %1 with \u00e9 and some words to fill the line</p>\n")
                    .arg(i);
    html += QStringLiteral("<p>the last one</p>");
    const QString text = shownText(controller, html);
    // The first and last paragraphs together show that neither end was cut off, and the accented
    // letter shows that the encoding survived the trip.
    EXPECT_TRUE(text.startsWith(QStringLiteral("paragraph 0 with \u00e9")));
    EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("the last one")));
    // Relative addresses still resolve against the style sheets' folder.
    EXPECT_EQ(controller.baseURL(),
        QUrl::fromLocalFile(MarkdownPreviewWindowController::defaultCSSPath()));
    // Going back to a small page must work as well: the exact match shows that nothing of the
    // large one is left.
    EXPECT_EQ(shownText(controller, QStringLiteral("<p>small again</p>")).trimmed(),
        QStringLiteral("small again"));
}

// A large page goes through a file: a disk that fails while it is written is logged, and the
// file keeps the page it held, whole.
TEST(MarkdownPreview, ALargePageThatCannotBeWrittenIsLoggedAndKeepsTheFileWhole)
{
    // The first large page is written without faults and gives a file to compare with; the second
    // meets the faults. The file's bytes and its folder's listing must then be the same as before.
    MarkdownPreviewWindowController &controller = MarkdownPreviewWindowController::shared();
    // Just over what travels in memory.
    const auto large = [](const QString &word) {
        QString html;
        for (int i = 0; html.size() < 600 * 1024; ++i)
            html += QStringLiteral("<p>%1 %2</p>\n").arg(word).arg(i);
        return html;
    };
    EXPECT_TRUE(shownText(controller, large(QStringLiteral("first")))
                    .startsWith(QStringLiteral("first 0")));
    const QUrl url = webView(controller)->url();
    // Shows that the page did travel through a file, without which the rest would prove nothing.
    // The message is cut to 200 characters because another kind of address could carry the whole
    // page in it.
    ASSERT_TRUE(url.isLocalFile()) << url.toString().left(200).toStdString();
    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Hidden files are listed too, so a temporary file left beside the page by the failed write
    // would show up in the comparison.
    const QStringList folder = QFileInfo(file).dir().entryList(QDir::Files | QDir::Hidden);

    // The faults surround the second page only: the first has to be written whole, and later tests
    // write files of their own. ENOSPC is the system's error for a full disk.
    vx::injectWriteFaultsForTesting({ ENOSPC, 64 * 1024, 0, 0 });
    vx::LogCapture log;
    // The text is not looked at, but shownText still expects pageLoaded, so a page that could not
    // be written must end its load as well and not leave listeners waiting.
    shownText(controller, large(QStringLiteral("second")));
    vx::injectWriteFaultsForTesting({});
    EXPECT_TRUE(log.contains(QStringLiteral("The preview cannot be shown: ")));
    // Opened again by its path, so this reads whatever file stands there now and would notice one
    // put in its place as well as one written over.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
    EXPECT_EQ(QFileInfo(file).dir().entryList(QDir::Files | QDir::Hidden), folder);
}

TEST(MarkdownPreview, RunsNoScriptAndLoadsNothingFromTheNetwork)
{
    CountingServer server;
    // No port is named, so the system picks a free one and runs side by side do not collide. The
    // page's addresses are built from it afterwards.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    const QString fragment = QStringLiteral(
        "<p id=\"target\">untouched</p>"
        "<script>document.getElementById('target').textContent = 'script ran';</script>"
        "<img src=\"x\" onerror=\"document.body.textContent = 'handler ran'\">"
        "<img src=\"%1image.png\"><link rel=\"stylesheet\" href=\"%1sheet.css\">"
        "<iframe src=\"%1frame.html\"></iframe>")
                                 .arg(remote);
    MarkdownPreviewWindowController &controller = MarkdownPreviewWindowController::shared();
    const QString text = shownText(controller, fragment);
    EXPECT_TRUE(text.contains(QStringLiteral("untouched"))) << text.toStdString();
    // Both script and handler would leave a text containing "ran", so one check covers the two.
    EXPECT_FALSE(text.contains(QStringLiteral("ran"))) << text.toStdString();
    // Anything that reached the server would be waiting by now: the page has loaded.
    QCoreApplication::processEvents();
    // Two checks, because a connection may still be queued at the server or may already have been
    // taken off the queue and counted.
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_EQ(server.connections, 0);
}

TEST(MarkdownPreview, ThePreviewsProfileBlocksRemoteRequestsEvenWhenThePageWouldAllowThem)
{
    ASSERT_TRUE(MarkdownWebView::functions()); // the page logs and opens links through it
    CountingServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // No template, no content policy, and a page that lets local content reach remote
    // addresses: only the profile's interceptor stands between the page and the server.
    MarkdownPreviewPage page;
    page.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
    // The local base address makes this local content, which is what the setting above applies to.
    // Without it, the page could be held back for a reason other than the interceptor.
    page.setHtml(
        QStringLiteral("<img src=\"http://127.0.0.1:%1/image.png\">").arg(server.serverPort()),
        QUrl::fromLocalFile(QDir::tempPath() + u'/'));
    ASSERT_TRUE(spinUntil([&loaded] { return loaded; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_EQ(server.connections, 0);
}

TEST(MarkdownPreview, OnlyLocalAddressesLoad)
{
    for (const auto &[address, local] :
        { std::pair { "file:///tmp/a.css", true }, std::pair { "data:image/png;base64,AAAA", true },
            std::pair { "about:blank", true }, std::pair { "http://127.0.0.1/a.png", false },
            std::pair { "https://example.com/", false }, std::pair { "ftp://example.com/x", false },
            std::pair { "ws://example.com/", false } }) {
        EXPECT_EQ(LocalOnlyRequestInterceptor::isLocal(QUrl(QString::fromLatin1(address))), local)
            << address;
    }
}

TEST(MarkdownPreview, ClickedWebLinksOpenInTheBrowserFileLinksInThePreview)
{
    ASSERT_TRUE(MarkdownWebView::functions()); // the page logs and opens links through it
    QList<QUrl> opened;
    // The hook records the address in place of starting a browser. It holds a reference to a local
    // list, so the hooks must be cleared before the test ends.
    vx::Workspace::setDesktopHooks({ [&opened](const QUrl &url) {
                                        opened.append(url);
                                        return true;
                                    },
        [] { return true; } });
    MarkdownPreviewPage page;
    const QUrl web(QStringLiteral("https://example.com/page"));
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/notes.html"));
    // The page is asked directly and nothing is loaded. False means that the preview stays where
    // it is, the link having gone to the desktop.
    EXPECT_FALSE(
        page.acceptNavigationRequest(web, QWebEnginePage::NavigationTypeLinkClicked, true));
    EXPECT_TRUE(
        page.acceptNavigationRequest(file, QWebEnginePage::NavigationTypeLinkClicked, true));
    // The same web address is accepted when it was not clicked, so it is the kind of navigation
    // together with the address that decides.
    EXPECT_TRUE(page.acceptNavigationRequest(web, QWebEnginePage::NavigationTypeTyped, true));
    // Exactly one entry: neither the file link nor the typed address was handed to the browser.
    EXPECT_EQ(opened, QList<QUrl> { web });
    vx::Workspace::setDesktopHooks({});
}

TEST(MarkdownPreview, AnUnreadableTemplateKeepsThePage)
{
    MarkdownPreviewWindowController controller;
    controller.setHTMLString(QStringLiteral("<p>kept</p>"));
    const QString page = controller.composedPage();
    vx::LogCapture log;
    // A template that cannot be read must be refused before anything is replaced, so both the
    // composed page and the source view are compared with what they held earlier.
    EXPECT_FALSE(controller.updateWithTemplateURL(QStringLiteral("/nonexistent/template.html")));
    EXPECT_TRUE(log.contains(QStringLiteral("Error loading template: ")));
    EXPECT_EQ(controller.composedPage(), page);
    EXPECT_EQ(controller.sourceTextView()->toPlainText(), page);
}

TEST(MarkdownPreview, AUserStyleSheetIsAddressedFromTheSupportFolder)
{
    MarkdownPreviewWindowController controller;
    controller.setHTMLString(QStringLiteral("<p>x</p>"));
    // The space in the name is deliberate: it has to arrive in the page as %20.
    const QUrl sheet = QUrl::fromLocalFile(QStringLiteral("/home/someone/My Sheet.css"));
    ASSERT_TRUE(
        controller.updateWithTemplateURL(MarkdownPreviewWindowController::templatePath(), sheet));
    EXPECT_TRUE(controller.composedPage().contains(
        QStringLiteral("href=\"file:///home/someone/My%20Sheet.css\"")));
    // With a user's sheet the base moves to the support folder. The closing slash matters, since
    // without it relative addresses would resolve beside the folder and not inside it.
    EXPECT_EQ(controller.baseURL(),
        QUrl::fromLocalFile(DirectoryLocations::applicationSupportDirectory() + u'/'));
}

TEST(MarkdownPreview, AChosenStyleSheetStaysForTheNextPreviewsUntilDefaultIsChosen)
{
    const QString userFolder
        = DirectoryLocations::applicationSupportDirectory() + QStringLiteral("/CSSTemplates");
    ASSERT_TRUE(QDir().mkpath(userFolder));
    QFile users(userFolder + QStringLiteral("/Mine.css"));
    // An empty file will do, as only its name and presence count here.
    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
    users.close();
    MarkdownPreviewWindowController controller;
    controller.setHTMLString(QStringLiteral("<p>first</p>"));
    const QString defaultPage = controller.composedPage();
    // Asks for the menu afresh on each call, with an owner that lives only as long as the call, so
    // just the texts are handed out and no action is.
    const auto checkedItems = [&controller] {
        QStringList names;
        QObject owner;
        for (QAction *item : controller.menuItemArrayForCSS(&owner)) {
            if (item->isChecked())
                names.append(item->text());
        }
        return names;
    };
    EXPECT_EQ(checkedItems(), QStringList { QStringLiteral("Default") });

    const QString paper = QUrl::fromLocalFile(MarkdownPreviewWindowController::defaultCSSPath())
                              .toString(QUrl::FullyEncoded)
                              .replace(QStringLiteral("Default.css"), QStringLiteral("Paper.css"));
    // Chosen through the menu, as a person would.
    {
        QObject owner;
        for (QAction *item : controller.menuItemArrayForCSS(&owner)) {
            if (item->text() == QLatin1String("Paper"))
                item->trigger();
        }
    }
    EXPECT_EQ(controller.chosenStyleSheet(), QStringLiteral("Paper"));
    EXPECT_TRUE(controller.composedPage().contains(paper))
        << controller.composedPage().toStdString();
    // No sheet is chosen again here, so the new fragment must pick up the earlier choice by
    // itself.
    controller.setHTMLString(QStringLiteral("<p>second</p>"));
    EXPECT_TRUE(controller.composedPage().contains(paper));
    EXPECT_TRUE(controller.composedPage().contains(QStringLiteral("<p>second</p>")));
    EXPECT_EQ(checkedItems(), QStringList { QStringLiteral("Paper") });

    // A user's sheet is named with its suffix, while the built-in ones go by the bare name.
    ASSERT_TRUE(controller.chooseStyleSheet(QStringLiteral("Mine.css")));
    EXPECT_TRUE(controller.composedPage().contains(
        QUrl::fromLocalFile(users.fileName()).toString(QUrl::FullyEncoded)));

    // A name not on offer changes nothing.
    const QString before = controller.composedPage();
    EXPECT_FALSE(controller.chooseStyleSheet(QStringLiteral("Missing.css")));
    EXPECT_EQ(controller.composedPage(), before);

    ASSERT_TRUE(controller.chooseStyleSheet(QStringLiteral("Default")));
    // The fragment of the beginning is set again so that the whole page can be compared: a trace
    // of either chosen sheet would make it differ.
    controller.setHTMLString(QStringLiteral("<p>first</p>"));
    EXPECT_EQ(controller.composedPage(), defaultPage);
    QDir(userFolder).removeRecursively();
}

TEST(MarkdownPreview, TagsAndTheirQuotedValuesAreColouredTextIsNot)
{
    using HtmlSourceColoring::Run;
    const QString html = QStringLiteral("<a href=\"x.html\" title='t'>link</a> text");
    // Each run is a start, a length and a colour. Inside a tag the runs touch: 0+8=8, 8+8=16,
    // 16+7=23, 23+3=26. The quotes belong to the red value. The word "link" at 27 to 30 falls in
    // no run, so the closing tag starts at 31.
    const QList<Run> expected {
        { 0, 8, Qt::blue }, // <a href=
        { 8, 8, Qt::red }, // "x.html"
        { 16, 7, Qt::blue }, //  title=
        { 23, 3, Qt::red }, // 't'
        { 26, 1, Qt::blue }, // >
        { 31, 4, Qt::blue }, // </a>
    };
    EXPECT_EQ(HtmlSourceColoring::runs(html), expected);
    // Quotes are only coloured inside a tag.
    EXPECT_TRUE(HtmlSourceColoring::runs(QStringLiteral("no tags, \"quotes\" stay")).isEmpty());
}

// What the source view draws, not only the runs it is given: values red, the rest of each tag
// blue.
TEST(MarkdownPreview, TheSourceViewDrawsTagsBlueAndTheirValuesRed)
{
    MarkdownPreviewWindowController controller;
    ASSERT_TRUE(controller.updateWithTemplateURL(MarkdownPreviewWindowController::templatePath()));
    QTextEdit *source = controller.sourceTextView();
    // This replaces the composed page, so the colours have to be worked out again for the new
    // text. The long values give enough red pixels to count.
    source->setPlainText(QStringLiteral("<a href=\"xxxxxxxxxxxxxxxx\" title=\"yyyyyyyyyyyy\">"));
    controller.updateFormattingColoring();
    source->resize(900, 200);
    // Grabbing renders the widget even though its window was never shown.
    const QImage drawn = source->viewport()->grab().toImage();
    int red = 0;
    int blue = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // Each true comparison adds one. The limits leave room for smoothed letter edges, but
            // a pixel halfway from red to white (255, 128, 128) is not counted.
            red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            blue += c.blue() > 150 && c.red() < 100 && c.green() < 100;
        }
    EXPECT_GT(red, 20) << "no attribute value is drawn red";
    EXPECT_GT(blue, 20) << "no tag is drawn blue";
}

// Where the web engine cannot be used, the page is shown in a plain view under a notice that
// says why, and the window works on.
TEST(MarkdownPreview, WithoutItsWebEngineThePageShowsInAPlainViewWithANotice)
{
    const QByteArray kept = qgetenv("QTWEBENGINEPROCESS_PATH");
    qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
    MarkdownPreviewWindowController controller;
    // Creating the window is what settles whether the engine can be used, so the false path needs
    // to stand only during this call; it is put back before later tests need the engine.
    controller.window();
    // A variable that was not set is removed again, not left behind with an empty value.
    if (kept.isEmpty())
        qunsetenv("QTWEBENGINEPROCESS_PATH");
    else
        qputenv("QTWEBENGINEPROCESS_PATH", kept);
    EXPECT_EQ(controller.preview(), nullptr);
    ASSERT_NE(controller.plainPreview(), nullptr);
    ASSERT_NE(controller.plainPreviewNotice(), nullptr);
    EXPECT_TRUE(
        controller.plainPreviewNotice()->text().contains(QStringLiteral("QtWebEngineProcess")));
    bool loaded = false;
    // Unlike in shownText, the flag takes the reported result, so a load that reports failure
    // makes the wait below time out.
    QObject::connect(&controller, &MarkdownPreviewWindowController::pageLoaded,
        [&loaded](bool ok) { loaded = ok; });
    controller.setHTMLString(
        QStringLiteral("<table><tr><td>one row</td></tr></table><p>Hello</p>"));
    ASSERT_TRUE(spinUntil([&loaded] { return loaded; }));
    EXPECT_TRUE(controller.plainPreview()->toPlainText().contains(QStringLiteral("Hello")));
    EXPECT_TRUE(controller.plainPreview()->toPlainText().contains(QStringLiteral("one row")));
    EXPECT_TRUE(
        controller.sourceTextView()->toPlainText().contains(QStringLiteral("<p>Hello</p>")));
}

// The preview program as it is started by a person or a script: whoever runs it (root too,
// whose sandbox the engine refuses) and whether or not the engine can be used, it shows the
// file and ends normally.
TEST(MarkdownPreview, TheProgramShowsAFileWhoeverRunsIt)
{
    QTemporaryDir folder;
    const QString markdown = folder.filePath(QStringLiteral("table.md"));
    ASSERT_TRUE(vx::writeFileDurably(markdown,
        "| a | b |\n|---|---|\n| x | the suite's files |\n| y | the cleaners' actions |\n"));
    for (const bool engine : { true, false }) {
        SCOPED_TRACE(engine ? "web engine" : "plain view");
        // Each run has its own picture, so the second cannot pass on the file the first one wrote.
        const QString picture
            = folder.filePath(engine ? QStringLiteral("web.png") : QStringLiteral("plain.png"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The program would inherit what webEngineReady set for this process. The variable is
        // removed and the flags replaced by a set without --no-sandbox, so the program has to cope
        // with the sandbox by itself.
        environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        environment.insert(
            QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!engine)
            environment.insert(
                QStringLiteral("QTWEBENGINEPROCESS_PATH"), QStringLiteral("/nonexistent"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(
            qEnvironmentVariable("VERMILOX_BIN_DIR") + QStringLiteral("/vxmarkdownpreview"),
            { QStringLiteral("--screenshot"), picture, markdown });
        // Also false when the program could not be started at all, for instance because the folder
        // variable is not set.
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        // The image is null when the file is missing or cannot be decoded, so this shows that a
        // real picture was saved.
        EXPECT_FALSE(QImage(picture).isNull());
    }
}

TEST(MarkdownPreview, TheStyleSheetMenuListsBuiltInSheetsDefaultFirstThenTheUsersOwn)
{
    const QString userFolder
        = DirectoryLocations::applicationSupportDirectory() + QStringLiteral("/CSSTemplates");
    // The first half needs the folder to be absent, whatever an earlier test or run left there.
    QDir(userFolder).removeRecursively();
    MarkdownPreviewWindowController controller;
    auto titles = [&controller] {
        QStringList names;
        QObject owner;
        for (QAction *item : controller.menuItemArrayForCSS(&owner))
            names.append(item->isSeparator() ? QStringLiteral("--") : item->text());
        return names;
    };
    {
        vx::LogCapture log;
        // Without a user folder the built-in sheets are still offered, with no separator after
        // them, and the failure to read the folder is only logged.
        EXPECT_EQ(titles(), (QStringList { QStringLiteral("Default"), QStringLiteral("Paper") }));
        EXPECT_TRUE(log.contains(QStringLiteral("Error: ")));
    }
    ASSERT_TRUE(QDir().mkpath(userFolder));
    // Created in the reverse of the expected order, so the menu cannot pass by listing them as
    // they were made.
    for (const char *name : { "zebra.css", "Apple.css" }) {
        QFile file(userFolder + u'/' + QString::fromLatin1(name));
        // Opening for writing creates the empty file, and it is closed when the object goes at the
        // end of each turn.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(titles(),
        (QStringList { QStringLiteral("Default"), QStringLiteral("Paper"), QStringLiteral("--"),
            QStringLiteral("Apple.css"), QStringLiteral("zebra.css") }));
    QDir(userFolder).removeRecursively();
}

} // namespace
