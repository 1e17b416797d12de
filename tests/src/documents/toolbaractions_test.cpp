// The toolbar items both text windows share, carried out in a real document window and a real
// clipboard workspace; speech through a recording engine (a test cannot listen).

#include "documents_test_support.h"
#include "documentwindows.h"
#include "recordingapplication.h"

#include "src/documents/checking/spellingpanel.h"
#include "src/documents/checking/textspeaker.h"
#include "src/documents/document/document.h"
#include "src/documents/document/documentcontroller.h"
#include "src/documents/find/textfinderpanel.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/documenttoolbar.h"
#include "src/documents/window/texttoolbaractions.h"
#include "src/documents/window/toolbarcustomizationpalette.h"
#include "src/documents/window/vxeditwindow.h"
#include "src/documents/workspace/clipboardworkspace.h"

#include "platform/core/log.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolBar>

#include <functional>
#include <memory>

namespace
{

using documents_test::ScopedSetting;
using documents_test::windowControllerOf;
using documents_test::windowOf;

// Says nothing aloud: keeps what it was asked.
class RecordingSpeechEngine : public TextSpeaker::Engine
{
public:
    // The list is borrowed, not copied, so it must outlive the engine; the fixture passes the
    // address of its own list.
    explicit RecordingSpeechEngine(QStringList *calls)
        : m_calls(calls)
    {
    }
    QString unavailableReason() const override { return {}; }
    void say(const QString &text) override
    {
        // Both kinds of call go into one list, with a prefix to tell them apart, so a test can
        // check their order as well as their content.
        m_calls->append(QStringLiteral("say:") + text);
        // Speech here never ends by itself: once something was said, the engine reports that it is
        // speaking until stop() is called.
        m_speaking = true;
    }
    void stop() override
    {
        m_calls->append(QStringLiteral("stop"));
        m_speaking = false;
    }
    bool isSpeaking() const override { return m_speaking; }

private:
    QStringList *m_calls;
    bool m_speaking = false;
};

// A document window or the clipboard workspace, with what its toolbar items do.
struct TextWindow {
    // Used only to name the window in failure messages.
    const char *name;
    VXEditWindow *window;
    // A document window takes its items through its window controller and the workspace takes them
    // itself; this function hides the difference, so one test body serves both.
    std::function<void(DocumentToolbarItem *)> toolbarAction;
    // The object name under which the QToolBar is found in the window, and also the name the
    // customization palette is expected to report.
    QString toolbarName;
};

// Sets up one plain text document and one clipboard workspace for each test, and replaces
// everything that would speak, open a dialog or call the application with a recorder. Tests loop
// over `windows`, let items act through perform(), and then look at the text view or at the
// recorded values.
class ToolbarActionsTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        TextSpeaker::shared().setEngine(std::make_unique<RecordingSpeechEngine>(&spoken));
        VXApplicationServices::install(application);
        // Stands in for the font dialog. It captures the fixture and reads chosenFont only when
        // called, so a test can set the answer after SetUp has run.
        TextToolbarActions::setFontChooser([this](const QFont &current, QWidget *) {
            offeredFont = current;
            return chosenFont;
        });
        TextToolbarActions::setColorChooser(
            [this](const QColor &, QWidget *) { return chosenColor; });
        ToolbarCustomizationPalette::setRunner([this](ToolbarCustomizationPalette &palette) {
            customized.append(palette.toolbarName());
            // The palette is never shown: its toolbar's name is noted and the run ends as if the
            // user had dismissed it.
            return int(QDialog::Rejected);
        });

        document = DocumentController::sharedDocumentController().newPlainTextDocument();
        workspace = std::make_unique<ClipboardWorkspace>();
        // The order matters to tests that index the list: windows[0] is the document, windows[1]
        // the workspace.
        windows = {
            { "document", windowOf(document),
                [this](DocumentToolbarItem *item) {
                    windowControllerOf(document)->toolbarAction(item);
                },
                QStringLiteral("TextToolbar3") },
            { "workspace", workspace->window(),
                [this](DocumentToolbarItem *item) { workspace->toolbarAction(item); },
                QStringLiteral("ClipToolbar3") },
        };
    }

    void TearDown() override
    {
        // The engine and the choosers hold pointers into this fixture while their owners are
        // shared beyond it, so they have to be taken out before the members are destroyed.
        TextSpeaker::shared().setEngine(nullptr);
        VXApplicationServices::install(nullptr);
        TextToolbarActions::setFontChooser({});
        TextToolbarActions::setColorChooser({});
        ToolbarCustomizationPalette::setRunner({});
        TextFinderPanel::shared().hide();
        workspace.reset();
        // Tests leave edits behind; with the modified flag cleared there are no unsaved changes
        // for the close below to ask about.
        document->textStorage()->setModified(false);
        DocumentController::sharedDocumentController().canCloseDocument(document);
        // Objects given to deleteLater() normally wait for an event loop, and none runs between
        // tests. Delivering the deletions here keeps them from reaching into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Builds a throwaway item that is in no toolbar and hands it straight to the window's action
    // function. The item lives on the stack and is gone when this returns.
    static void perform(
        const TextWindow &window, const QString &action, const QString &argument = {})
    {
        DocumentToolbarItem item(QStringLiteral(".TEST"));
        item.setCommand(action);
        item.setMyArgument(argument);
        window.toolbarAction(&item);
    }

    // The text, with "beta" selected.
    static void setText(VXTextView *view, const QString &text = QStringLiteral("alpha beta gamma"))
    {
        view->setPlainText(text);
        QTextCursor cursor(view->document());
        // Positions lie between characters: "alpha " takes up 0 to 6 and "beta" 6 to 10. A
        // replacement text has its own characters 6 to 9 selected, so "first line\nsecond line"
        // gives "line".
        cursor.setPosition(6);
        cursor.setPosition(10, QTextCursor::KeepAnchor);
        // The cursor is a separate object, so the view shows the selection only once it is set
        // back.
        view->setTextCursor(cursor);
    }

    // Written by the recording engine through a pointer. Tests that use several windows clear it
    // between them.
    QStringList spoken;
    // Shared with VXApplicationServices while installed; the fixture keeps its own reference to
    // read the recorded calls.
    std::shared_ptr<RecordingApplication> application = std::make_shared<RecordingApplication>();
    QFont offeredFont;
    // Empty means that the user cancelled the dialog, which is the state each test starts with.
    // The same holds for chosenColor.
    std::optional<QFont> chosenFont;
    std::optional<QColor> chosenColor;
    QStringList customized;
    // Opened and closed through the shared DocumentController, so the fixture does not delete it.
    Document *document = nullptr;
    std::unique_ptr<ClipboardWorkspace> workspace;
    QList<TextWindow> windows;
};

// Runs each case in both windows from the same starting state: the text with "beta" selected,
// "pasted" on the clipboard, and empty records. A case only names the action and checks the
// outcome.
TEST_F(ToolbarActionsTest, EveryActionWordActsInBothWindows)
{
    struct Case {
        QString action;
        QString argument;
        // Checks the effect on the window's text view (the text is "alpha beta gamma" with
        // "beta" selected before the item acts).
        std::function<void(ToolbarActionsTest &, const TextWindow &, VXTextView *)> check;
    };
    const QList<Case> cases {
        // Cutting a whole word takes one of its spaces along (smart cut is on by default).
        { "clipboard", "cut",
            [](auto &, auto &, VXTextView *view) {
                EXPECT_EQ(view->toPlainText(), QStringLiteral("alpha gamma"));
                EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("beta"));
            } },
        { "clipboard", "copyall",
            [](auto &, auto &, VXTextView *) {
                // The selection is ignored: the whole text is copied although only "beta" is
                // selected.
                EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha beta gamma"));
            } },
        { "clipboard", "paste",
            [](auto &, auto &, VXTextView *view) {
                // The loop puts "pasted" on the clipboard before each case, and it replaces the
                // selected "beta".
                EXPECT_EQ(view->toPlainText(), QStringLiteral("alpha pasted gamma"));
            } },
        { "clipboard", "nonsense",
            [](auto &, auto &, VXTextView *view) {
                EXPECT_EQ(view->toPlainText(), QStringLiteral("alpha beta gamma"));
            } },
        { "undo", "",
            [](auto &, auto &, VXTextView *view) {
                EXPECT_EQ(view->toPlainText(), QStringLiteral("alpha beta gamma"));
                // Redo brings the typed word back, which shows that the item undid that one edit
                // and did not restore the text in some other way.
                view->redo();
                EXPECT_EQ(view->toPlainText(), QStringLiteral("alpha typed gamma"));
            } },
        { "findpanel", "",
            [](auto &, auto &, VXTextView *) {
                EXPECT_TRUE(TextFinderPanel::shared().isVisible());
            } },
        { "find", "",
            [](auto &, auto &, VXTextView *view) {
                EXPECT_EQ(view->toPlainText(), QStringLiteral("alpha beta gamma"));
            } },
        { "speak", "",
            [](ToolbarActionsTest &test, auto &, VXTextView *) {
                EXPECT_EQ(test.spoken, QStringList { QStringLiteral("say:beta") });
            } },
        { "fonts", "",
            [](ToolbarActionsTest &test, auto &, VXTextView *view) {
                EXPECT_EQ(view->currentFont().pointSize(), 31);
                // The chooser must be given the font from before the change, so its size cannot
                // already be the chosen 31.
                EXPECT_NE(test.offeredFont.pointSize(), 31) << "offered the font the text has";
            } },
        { "colors", "",
            [](auto &, auto &, VXTextView *view) {
                EXPECT_EQ(view->textColor(), QColor(Qt::darkRed));
            } },
        { "cceditor", "",
            [](ToolbarActionsTest &test, auto &, VXTextView *) {
                EXPECT_EQ(test.application->calls, QStringList { QStringLiteral("cleaners") });
            } },
        { "editgroups", "",
            [](ToolbarActionsTest &test, auto &, VXTextView *) {
                EXPECT_EQ(test.application->calls, QStringList { QStringLiteral("groups") });
            } },
        { "customize", "",
            [](ToolbarActionsTest &test, const TextWindow &window, VXTextView *) {
                // The expected name differs by window, so a palette opened for the other window's
                // toolbar would fail here.
                EXPECT_EQ(test.customized, QStringList { window.toolbarName });
            } },
        { "clean", "#CONVERT_TO_UPPERCASE",
            [](auto &, auto &, VXTextView *view) {
                EXPECT_EQ(view->toPlainText(), QStringLiteral("alpha BETA gamma"));
            } },
        { "no such word", "",
            [](auto &, auto &, VXTextView *view) {
                EXPECT_EQ(view->toPlainText(), QStringLiteral("alpha beta gamma"));
            } },
    };
    const ScopedSetting selectionOnly(QStringLiteral("AppAllowNoSelection"), true);
    // The answers the choosers give for the whole run; the "fonts" and "colors" cases compare the
    // view with them.
    chosenFont = QFont(QStringLiteral("DejaVu Serif"), 31);
    chosenColor = QColor(Qt::darkRed);
    for (const TextWindow &window : windows) {
        VXTextView *view = window.window->mainTextView();
        for (const Case &test : cases) {
            SCOPED_TRACE(std::string(window.name) + " " + test.action.toStdString() + " "
                + test.argument.toStdString());
            // A new engine starts out silent. With the old one still speaking from an earlier
            // case, a "stop" would be recorded ahead of the expected "say:beta".
            TextSpeaker::shared().setEngine(std::make_unique<RecordingSpeechEngine>(&spoken));
            // Cleared after the engine is exchanged, so anything the old engine records on its way
            // out is dropped too.
            spoken.clear();
            application->calls.clear();
            customized.clear();
            // The panel is shared by both windows; left open, it would let the "findpanel" check
            // pass without the item doing anything.
            TextFinderPanel::shared().hide();
            QApplication::clipboard()->setText(QStringLiteral("pasted"));
            setText(view);
            if (test.action == QLatin1String("undo")) {
                // Replaces the selected "beta" through a cursor, as an edit that can be undone.
                // setText() alone would leave the "undo" case nothing of its own to take back.
                view->textCursor().insertText(QStringLiteral("typed"));
                ASSERT_EQ(view->toPlainText(), QStringLiteral("alpha typed gamma"));
            }
            perform(window, test.action, test.argument);
            test.check(*this, window, view);
        }
    }
}

// chosenFont and chosenColor are left empty here, so both choosers answer as cancelled dialogs.
TEST_F(ToolbarActionsTest, FontsAndColorsLeaveTheTextWhenTheUserCancels)
{
    for (const TextWindow &window : windows) {
        VXTextView *view = window.window->mainTextView();
        setText(view);
        const QFont font = view->currentFont();
        const QColor color = view->textColor();
        perform(window, QStringLiteral("fonts"));
        perform(window, QStringLiteral("colors"));
        EXPECT_EQ(view->currentFont(), font) << window.name;
        EXPECT_EQ(view->textColor(), color) << window.name;
    }
}

TEST_F(ToolbarActionsTest, SpeakSaysTheSelectionOrTheWholeTextAndAltStops)
{
    for (const TextWindow &window : windows) {
        SCOPED_TRACE(window.name);
        TextSpeaker::shared().setEngine(std::make_unique<RecordingSpeechEngine>(&spoken));
        spoken.clear();
        VXTextView *view = window.window->mainTextView();
        setText(view, QStringLiteral("first line\nsecond line"));
        perform(window, QStringLiteral("speak"));
        // Nothing selected: the whole text, line breaks as they are.
        view->moveCursor(QTextCursor::End);
        perform(window, QStringLiteral("speak"));
        // A selection over two paragraphs reads as two lines.
        view->selectAll();
        // Qt separates paragraphs in a cursor's selected text with U+2029, so the "\n" expected
        // below also shows that the separator is turned into a line break before it is spoken.
        perform(window, QStringLiteral("speak"));

        // Alt held, as the keyboard reports it: stop.
        window.window->show();
        // The key event needs a native window, and windowHandle() has one only after the window
        // has been shown.
        QTest::keyPress(window.window->windowHandle(), Qt::Key_Alt, Qt::AltModifier);
        // Without this check, a platform that does not report the key would make the next step
        // speak instead of stop, and the failure would be hard to read.
        ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
        perform(window, QStringLiteral("speak"));
        // Released before the comparison, so Alt is not still held when the next window takes its
        // turn.
        QTest::keyRelease(window.window->windowHandle(), Qt::Key_Alt, Qt::NoModifier);
        // The first item says the selected "line". The engine is then still speaking, so the
        // second and third each stop it before saying the whole text, and the fourth, with Alt
        // held, only stops: six entries in all.
        EXPECT_EQ(spoken,
            (QStringList { QStringLiteral("say:line"), QStringLiteral("stop"),
                QStringLiteral("say:first line\nsecond line"), QStringLiteral("stop"),
                QStringLiteral("say:first line\nsecond line"), QStringLiteral("stop") }));
        window.window->hide();
    }
}

TEST_F(ToolbarActionsTest, TheEditMenuSpeaksAndStops)
{
    for (const TextWindow &window : windows) {
        SCOPED_TRACE(window.name);
        TextSpeaker::shared().setEngine(std::make_unique<RecordingSpeechEngine>(&spoken));
        spoken.clear();
        VXTextView *view = window.window->mainTextView();
        setText(view);
        auto *speech = window.window->menuBar()->findChild<QMenu *>(QStringLiteral("speechMenu"));
        ASSERT_TRUE(speech);
        auto *start = speech->findChild<QAction *>(QStringLiteral("startSpeaking"));
        auto *stop = speech->findChild<QAction *>(QStringLiteral("stopSpeaking"));
        ASSERT_TRUE(start && stop);
        // Emitted by hand in place of opening the menu; the state of the stop item is read only
        // after this signal, here and again once speech has started.
        emit speech->aboutToShow();
        EXPECT_FALSE(stop->isEnabled()) << "nothing is being spoken";
        start->trigger();
        emit speech->aboutToShow();
        EXPECT_TRUE(stop->isEnabled());
        stop->trigger();
        EXPECT_EQ(spoken, (QStringList { QStringLiteral("say:beta"), QStringLiteral("stop") }));
    }
}

// Uses a speaker of its own instead of the shared one, so no recording engine is involved.
TEST(TextSpeakerTest, WithoutAnEngineSpeakingBeepsAndSaysWhy)
{
    // A folder without speech plug-ins stands for a machine that has none installed.
    QTemporaryDir noPlugins;
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({ noPlugins.path() });
    TextSpeaker speaker;
    vx::LogCapture log;
    EXPECT_FALSE(speaker.startSpeaking(QStringLiteral("hello")));
    speaker.stopSpeaking();
    EXPECT_FALSE(speaker.isSpeaking());
    // Restored before the next ASSERT, which would leave the function on failure and keep the
    // changed plug-in paths for later tests.
    QCoreApplication::setLibraryPaths(paths);
    // Exactly one line: the failed start logs its reason, while stopSpeaking() and isSpeaking()
    // add nothing.
    ASSERT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("Speech is not available: ")));
    // Nothing to say is no failure.
    EXPECT_FALSE(speaker.startSpeaking(QString()));
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(ToolbarActionsTest, SpellingShowsTheTextViewsSpellingPanel)
{
    for (const TextWindow &window : windows) {
        VXTextView *view = window.window->mainTextView();
        // The view has no panel until one is asked for, so the panel found afterwards comes from
        // the item.
        ASSERT_EQ(view->spellingPanel(), nullptr) << window.name;
        perform(window, QStringLiteral("spell"));
        ASSERT_NE(view->spellingPanel(), nullptr) << window.name;
        EXPECT_TRUE(view->spellingPanel()->isVisible()) << window.name;
        view->spellingPanel()->close();
    }
}

TEST_F(ToolbarActionsTest, EditorRequestsWithoutAnApplicationAreLogged)
{
    // Takes out the recording application that SetUp installed, so the request has nobody to go
    // to.
    VXApplicationServices::install(nullptr);
    vx::LogCapture log;
    perform(windows[0], QStringLiteral("cceditor"));
    EXPECT_TRUE(log.contains(
        QStringLiteral("No application to show the cleaner editor (editCustomCleaners)")));
}

TEST_F(ToolbarActionsTest, TheViewMenuAndTheToolbarsMenuRunThePaletteOnTheWindowsToolbar)
{
    for (const TextWindow &window : windows) {
        SCOPED_TRACE(window.name);
        customized.clear();
        auto *view = window.window->menuBar()->findChild<QMenu *>(QStringLiteral("viewMenu"));
        ASSERT_TRUE(view);
        auto *item = view->findChild<QAction *>(QStringLiteral("runToolbarCustomizationPalette"));
        ASSERT_TRUE(item);
        item->trigger();

        auto *toolbar = window.window->findChild<QToolBar *>(window.toolbarName);
        ASSERT_TRUE(toolbar);
        // Stands for a right click on the toolbar. The menu is looked up directly afterwards, so
        // the handler has to open it without waiting for a choice; a blocking menu would hold the
        // test here.
        emit toolbar->customContextMenuRequested(QPoint(2, 2));
        auto *menu = toolbar->findChild<QMenu *>(QStringLiteral("toolbarContextMenu"));
        ASSERT_TRUE(menu);
        auto *fromMenu
            = menu->findChild<QAction *>(QStringLiteral("runToolbarCustomizationPalette"));
        ASSERT_TRUE(fromMenu);
        fromMenu->trigger();
        menu->close();
        // Two entries, one from the View menu and one from the toolbar's own menu, both naming
        // this window's toolbar.
        EXPECT_EQ(customized, QStringList(2, window.toolbarName));
    }
}

TEST_F(ToolbarActionsTest, AnItemPlacedInTheToolbarActsThroughIt)
{
    const ScopedSetting keep(
        DocumentToolbar::configurationKey(QStringLiteral("TextToolbar3")), QVariant());
    DocumentToolbar &manager = DocumentToolbar::shared();
    // Reduces the toolbar to the single speak item, shown as an icon.
    manager.applyConfiguration(QStringLiteral("TextToolbar3"),
        { { QStringLiteral(".SPEAK") }, DocumentToolbar::IconOnly });
    auto *toolbar = windowOf(document)->findChild<QToolBar *>(QStringLiteral("TextToolbar3"));
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // Items in a toolbar are found by their identifier, which serves as their object name.
    auto *speak = toolbar->findChild<DocumentToolbarItem *>(QStringLiteral(".SPEAK"));
    ASSERT_TRUE(speak);
    setText(windowOf(document)->mainTextView());
    // Unlike perform(), this triggers the item that really sits in the toolbar, so its connection
    // to the window is tested as well.
    speak->trigger();
    EXPECT_EQ(spoken, QStringList { QStringLiteral("say:beta") });
}

} // namespace
