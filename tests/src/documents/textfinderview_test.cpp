#include "documents_test_support.h"
#include "documentwindows.h"

#include "src/documents/document/documentcontroller.h"
#include "src/documents/find/regexbuildersidebar.h"
#include "src/documents/find/textfinderpanel.h"
#include "src/documents/find/textfindersidebar.h"
#include "src/documents/find/textfinderview.h"
#include "src/documents/textview/findindicator.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/vxeditwindow.h"
#include "widgets/find/textfinderhistory.h"

#include "platform/core/pasteboard.h"
#include "platform/dbus/workspace.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include "tests/support/shortcutclashes.h"
#include "tests/support/spinuntil.h"

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace textfinderview_cases
{

namespace
{

    using namespace documents_test;

    // Types into the builder and waits for its live search to settle.
    void typeInto(RegexBuilderSidebar &builder, const QString &keys)
    {
        QTest::keyClicks(builder.findField(), keys);
        ASSERT_TRUE(vxtest::spinUntil([&builder] { return !builder.searchPending(); }));
    }

    void keyInto(RegexBuilderSidebar &builder, Qt::Key key)
    {
        QTest::keyClick(builder.findField(), key);
        ASSERT_TRUE(vxtest::spinUntil([&builder] { return !builder.searchPending(); }));
    }

    QString findPasteboardText()
    {
        return vx::Pasteboard::find().stringForType(QString::fromLatin1(vx::PasteboardTypeString));
    }

    class FinderTest : public ::testing::Test
    {
    protected:
        VXTextView view;
        int beeps = 0;

        void SetUp() override
        {
            vx::Workspace::setDesktopHooks({ {}, [this] {
                                                ++beeps;
                                                return true;
                                            } });
            vx::UserDefaults::standard().removeObject(QStringLiteral("findpanel.values"));
            TextFinderHistory::shared().clearAll();
            vx::Pasteboard::find().clearContents();
        }
        void TearDown() override { vx::Workspace::setDesktopHooks({}); }

        void setText(const QString &text, vx::Range selection = {})
        {
            view.setPlainText(text);
            view.setSelectedRanges({ selection });
        }
        vx::Range selection() const { return view.selectedRanges().constFirst(); }
        // The finder's parameters as a user sets them in the pane.
        void setUp(TextFinderView &finder, const QString &find, const QString &replace = {},
            qint64 type = 0, qint64 granularity = 0)
        {
            finder.setAssociatedTextView(&view);
            finder.setFindType(type);
            finder.setGranularity(granularity);
            finder.setIgnoreCase(false);
            finder.setRegexFlags(0);
            finder.setFindString(find);
            finder.setReplaceString(replace);
        }
    };

    TEST_F(FinderTest, FindNextAndPreviousWrapAround)
    {
        TextFinderView finder;
        setUp(finder, QStringLiteral("cat"));
        setText(QStringLiteral("cat dog cat dog"), { 15, 0 });
        EXPECT_TRUE(finder.find(true));
        EXPECT_EQ(selection(), (vx::Range { 0, 3 }));
        finder.findNext();
        EXPECT_EQ(selection(), (vx::Range { 8, 3 }));

        view.setSelectedRanges({ { 0, 0 } });
        finder.findPrevious();
        EXPECT_EQ(selection(), (vx::Range { 8, 3 }));
        EXPECT_EQ(beeps, 0);

        // Whole word: the hit inside "concat" is passed over.
        setUp(finder, QStringLiteral("cat"), {}, 0, 2);
        setText(QStringLiteral("concat cat"));
        finder.findNext();
        EXPECT_EQ(selection(), (vx::Range { 7, 3 }));

        // A pattern that matches only the empty string finds nothing.
        setUp(finder, QStringLiteral("^"), {}, 1);
        setText(QStringLiteral("one\ntwo"), { 2, 0 });
        EXPECT_FALSE(finder.find(true));
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(selection(), (vx::Range { 2, 0 }));
    }

    TEST_F(FinderTest, ReplaceMovesToTheNextMatchFirst)
    {
        TextFinderView finder;
        setUp(finder, QStringLiteral("cat"), QStringLiteral("dog"));
        setText(QStringLiteral("a cat and a cat"), { 0, 1 });
        finder.replace();
        EXPECT_EQ(view.toPlainText(), QStringLiteral("a dog and a cat"));
        // The selection is a match now: replaced in place.
        view.setSelectedRanges({ { 12, 3 } });
        finder.replace();
        EXPECT_EQ(view.toPlainText(), QStringLiteral("a dog and a dog"));
        EXPECT_EQ(beeps, 0);

        // No match anywhere: a beep, and the selected text stays.
        view.setSelectedRanges({ { 2, 3 } });
        finder.replace();
        EXPECT_EQ(view.toPlainText(), QStringLiteral("a dog and a dog"));
        EXPECT_EQ(beeps, 1);

        // A regular expression expands its template over the selected match.
        setUp(finder, QStringLiteral("(\\w+)@(\\w+)"), QStringLiteral("$2:$1"), 1);
        setText(QStringLiteral("x me@home"));
        finder.replaceAndFind();
        EXPECT_EQ(view.toPlainText(), QStringLiteral("x home:me"));

        // A view that refuses the change beeps.
        view.setReadOnly(true);
        setUp(finder, QStringLiteral("home"), QStringLiteral("away"));
        finder.replace();
        EXPECT_EQ(view.toPlainText(), QStringLiteral("x home:me"));
        view.setReadOnly(false);
    }

    TEST_F(FinderTest, ReplaceAllIsOneUndoStepAndAHistoryEntry)
    {
        TextFinderView finder;
        setUp(finder, QStringLiteral("a"), QStringLiteral("bb"));
        const QString original = QStringLiteral("a\na\nxa");
        setText(original);
        finder.replaceAll();
        EXPECT_EQ(view.toPlainText(), QStringLiteral("bb\nbb\nxbb"));
        EXPECT_EQ(view.undoActionName(), QStringLiteral("Replace All"));
        view.undo();
        EXPECT_EQ(view.toPlainText(), original);
        EXPECT_EQ(findPasteboardText(), QStringLiteral("a"));
        const QVariantList history = TextFinderHistory::shared().itemsArray();
        ASSERT_EQ(history.size(), 1);
        EXPECT_EQ(history[0].toMap().value("replaceValue").toString(), QStringLiteral("bb"));

        // An empty find text replaces nothing (not the whole text).
        setUp(finder, QString(), QStringLiteral("zz"));
        finder.replaceAll();
        EXPECT_EQ(view.toPlainText(), original);
        EXPECT_FALSE(finder.validateAction(TextFinderView::ReplaceAll));
        EXPECT_FALSE(finder.validateAction(TextFinderView::FindNext));
        // An invalid pattern stops silently.
        setUp(finder, QStringLiteral("(a"), QStringLiteral("zz"), 1);
        finder.replaceAll();
        EXPECT_EQ(view.toPlainText(), original);
    }

    TEST_F(FinderTest, FindAllListsMatchesAndRowsSelectThem)
    {
        TextFinderSidebar finder;
        setUp(finder, QStringLiteral("o"));
        setText(QStringLiteral("one\ntwo\nthree"), { 13, 0 });
        const int undoSteps = view.document()->availableUndoSteps();
        finder.findAll();
        EXPECT_EQ(finder.matchesArray(), (QList<vx::Range> { { 0, 1 }, { 6, 1 } }));
        EXPECT_EQ(finder.lineBreaksArray(), (QList<vx::Range> { { 0, 3 }, { 4, 3 } }));
        EXPECT_EQ(finder.matchesTableView()->model()->rowCount(), 2);
        EXPECT_EQ(finder.matchesTableView()->model()->index(1, 0).data().toString(),
            QStringLiteral("two"));
        EXPECT_TRUE(finder.matchesPaneVisible());
        EXPECT_EQ(selection(), (vx::Range { 0, 1 })); // the first match is selected
        // The matches are tinted temporarily: not in the text, not in its undo history.
        ASSERT_EQ(view.temporaryHighlights().size(), 2);
        EXPECT_EQ(view.temporaryHighlights()[1].cursor.selectionStart(), 6);
        EXPECT_EQ(view.temporaryHighlights()[1].format.background().color(),
            TextFinderView::highlightColor());
        EXPECT_EQ(view.document()->availableUndoSteps(), undoSteps);
        EXPECT_FALSE(view.document()->isModified());

        finder.matchesTableView()->selectRow(1);
        EXPECT_EQ(selection(), (vx::Range { 6, 1 }));
        // Find next deselects the row.
        finder.findNext();
        EXPECT_TRUE(finder.matchesTableView()->selectionModel()->selectedRows().isEmpty());

        finder.tabItemDidDeactivate();
        EXPECT_TRUE(view.temporaryHighlights().isEmpty());

        // No match: the pane shows an empty table and the selection stays.
        setUp(finder, QStringLiteral("zzz"));
        view.setSelectedRanges({ { 4, 2 } });
        finder.findAll();
        EXPECT_EQ(finder.matchesTableView()->model()->rowCount(), 0);
        EXPECT_TRUE(finder.matchesPaneVisible());
        EXPECT_EQ(selection(), (vx::Range { 4, 2 }));
        EXPECT_EQ(TextFinderHistory::shared().itemsArray().size(), 2);
    }

    TEST_F(FinderTest, FoundMatchesAreShownWithTheFindIndicator)
    {
        view.resize(400, 200);
        view.show();
        FindIndicator &indicator = *view.findIndicator();
        TextFinderSidebar finder;
        setUp(finder, QStringLiteral("cat"));
        setText(QStringLiteral("a cat and a cat\nno dog"));
        const int undoSteps = view.document()->availableUndoSteps();
        // Over the selected match, wherever the command came from.
        const auto expectIndicatorOnSelection = [&](const char *command) {
            EXPECT_TRUE(indicator.isVisible()) << command;
            EXPECT_EQ(indicator.range(), selection()) << command;
            ASSERT_EQ(indicator.textRects().size(), 1) << command;
            EXPECT_NEAR(indicator.textRects().constFirst().right(), view.cursorRect().left(), 1.5)
                << command; // the caret sits at the end of the selection
            indicator.hide();
        };

        finder.findNext();
        EXPECT_EQ(selection(), (vx::Range { 2, 3 }));
        expectIndicatorOnSelection("find next");
        finder.findPrevious();
        EXPECT_EQ(selection(), (vx::Range { 12, 3 }));
        expectIndicatorOnSelection("find previous");

        view.setSelectedRanges({ { 20, 0 } });
        finder.findAll();
        EXPECT_EQ(selection(), (vx::Range { 2, 3 }));
        EXPECT_EQ(view.temporaryHighlights().size(), 2); // the tints stay beside the indicator
        expectIndicatorOnSelection("find all");
        finder.matchesTableView()->selectRow(1);
        EXPECT_EQ(selection(), (vx::Range { 12, 3 }));
        expectIndicatorOnSelection("a row of the matches table");

        EXPECT_EQ(view.toPlainText(), QStringLiteral("a cat and a cat\nno dog"));
        EXPECT_EQ(view.document()->availableUndoSteps(), undoSteps);
        EXPECT_FALSE(view.document()->isModified());
    }

    TEST_F(FinderTest, FindPasteboardIsWrittenAndRead)
    {
        TextFinderView finder;
        finder.setAssociatedTextView(&view);
        setText(QStringLiteral("alpha beta"), { 6, 4 });
        finder.takeFindStringFromSelection();
        EXPECT_EQ(finder.findString(), QStringLiteral("beta"));
        EXPECT_EQ(finder.findField()->text(), QStringLiteral("beta"));
        EXPECT_EQ(findPasteboardText(), QStringLiteral("beta"));

        vx::Pasteboard::find().replaceWithString(
            QStringLiteral("gamma"), QString::fromLatin1(vx::PasteboardTypeString));
        finder.takeFindStringFromFindPasteboard();
        EXPECT_EQ(finder.findField()->text(), QStringLiteral("gamma"));

        // With "SearchAutoFindClip" on, the find pasteboard is read when the application is
        // activated.
        vx::Pasteboard::find().replaceWithString(
            QStringLiteral("epsilon"), QString::fromLatin1(vx::PasteboardTypeString));
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_EQ(finder.findString(), QStringLiteral("gamma"));
        {
            ScopedSetting autoFind(QStringLiteral("SearchAutoFindClip"), true);
            emit qApp->applicationStateChanged(Qt::ApplicationActive);
        }
        EXPECT_EQ(finder.findString(), QStringLiteral("epsilon"));

        // Typing a new find value puts it on the find pasteboard.
        finder.findField()->setFocus();
        finder.findField()->selectAll();
        QTest::keyClicks(finder.findField(), QStringLiteral("delta"));
        EXPECT_EQ(finder.findString(), QStringLiteral("delta"));
        EXPECT_EQ(findPasteboardText(), QStringLiteral("delta"));
    }

    // In a narrow sidebar the count wraps inside its width, whole, and takes no room while it says
    // nothing.
    TEST_F(FinderTest, RegexBuilderCountFitsTheSidebar)
    {
        RegexBuilderSidebar builder;
        builder.setAssociatedTextView(&view);
        setText(QStringLiteral("a1 b2 c3"), { 0, 0 });
        builder.resize(150, 500);
        builder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&builder));
        QLabel *count = builder.matchCountLabel();
        EXPECT_FALSE(count->isVisible()) << "no pattern, no count";
        builder.findField()->setFocus();
        typeInto(builder, QStringLiteral("\\d"));
        typeInto(builder, QStringLiteral("("));
        QApplication::processEvents();
        ASSERT_EQ(count->text(), "Not a valid regular expression");
        ASSERT_TRUE(count->isVisible());
        EXPECT_LE(builder.width(), 150) << "the count widened the sidebar";
        EXPECT_LE(count->geometry().right(), builder.width());
        EXPECT_GE(count->height(), count->heightForWidth(count->width())) << "the count is cut off";
    }

    TEST_F(FinderTest, RegexBuilderColoursMatchesAndLeavesNoTrace)
    {
        TextFinderHistory::shared().clearAll();
        vx::Pasteboard::find().replaceWithString(
            QStringLiteral("untouched"), QString::fromLatin1(vx::PasteboardTypeString));
        RegexBuilderSidebar builder;
        builder.setAssociatedTextView(&view);
        EXPECT_EQ(builder.findType(), 1);
        EXPECT_EQ(builder.regexFlags(), quint64(TextFinderRegexMultiline));
        setText(QStringLiteral("a1 b2 c3"), { 0, 0 });
        builder.findField()->setFocus();
        typeInto(builder, QStringLiteral("\\d"));

        EXPECT_EQ(builder.matchesArray().size(), 3);
        const QList<QTextEdit::ExtraSelection> highlights = view.temporaryHighlights();
        ASSERT_EQ(highlights.size(), 4);
        // The whole text grey, then each match in the two alternating colours on white.
        EXPECT_EQ(highlights[0].cursor.selectionEnd(), 8);
        EXPECT_EQ(highlights[0].format.foreground().color(), RegexBuilderSidebar::unmatchedColor());
        const QColor first = TextSearcher::MatchColor { -0.3, 0.1, 0.7, 1 }.toQColor();
        const QColor second = TextSearcher::MatchColor { 0.0, 0.4, 1.0, 1 }.toQColor();
        EXPECT_EQ(highlights[1].format.foreground().color(), first);
        EXPECT_EQ(highlights[2].format.foreground().color(), second);
        EXPECT_EQ(highlights[3].format.foreground().color(), first);
        EXPECT_EQ(highlights[2].format.background().color(), QColor(Qt::white));
        EXPECT_EQ(selection(), (vx::Range { 0, 0 })); // the selection does not move
        EXPECT_EQ(builder.matchesTableView()->model()->rowCount(), 3);

        // A pattern that does not compile (yet) shows nothing, and no stale rows.
        typeInto(builder, QStringLiteral("("));
        EXPECT_TRUE(view.temporaryHighlights().isEmpty());
        EXPECT_EQ(builder.matchesTableView()->model()->rowCount(), 0);
        keyInto(builder, Qt::Key_Backspace);
        EXPECT_EQ(builder.matchesTableView()->model()->rowCount(), 3);

        // No match: all grey, the table empty but shown.
        typeInto(builder, QStringLiteral("x"));
        EXPECT_EQ(view.temporaryHighlights().size(), 1);
        EXPECT_EQ(builder.matchesTableView()->model()->rowCount(), 0);
        EXPECT_TRUE(builder.matchesPaneVisible());

        builder.tabItemDidDeactivate();
        EXPECT_TRUE(view.temporaryHighlights().isEmpty());
        EXPECT_EQ(view.viewport()->palette().color(QPalette::Base), QColor(Qt::white));
        EXPECT_TRUE(TextFinderHistory::shared().itemsArray().isEmpty());
        EXPECT_EQ(findPasteboardText(), QStringLiteral("untouched"));
    }

    TEST_F(FinderTest, DocumentWindowHasAFindPaneAndFindMenu)
    {
        vx::Error error;
        Document *document
            = DocumentController::sharedDocumentController().openUntitledDocumentOfType(
                QStringLiteral("public.plain-text"), &error);
        ASSERT_NE(document, nullptr) << error.localizedDescription().toStdString();
        VXEditWindow *window = windowOf(document);
        ASSERT_NE(window->finder(), nullptr);
        EXPECT_EQ(window->finder()->associatedTextView(), window->mainTextView());
        auto *findMenu = window->menuBar()->findChild<QMenu *>(QStringLiteral("findMenu"));
        ASSERT_NE(findMenu, nullptr);
        // Every key of the document window and of the find window runs one command.
        EXPECT_EQ(vxtest::shortcutClashes(window), QStringList());
        EXPECT_EQ(vxtest::shortcutClashes(&TextFinderPanel::shared()), QStringList());

        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_EQ(VXEditWindow::keyEditWindow(), window);
        EXPECT_EQ(NewTextFinderProxy::shared().finderObject(), window->finder());

        window->mainTextView()->setPlainText(QStringLiteral("xx yy xx"));
        window->finder()->setFindString(QStringLiteral("xx"));
        window->finder()->setReplaceString(QStringLiteral("z"));
        window->finder()->setFindType(0);
        window->finder()->setGranularity(0);
        for (QAction *item : findMenu->actions())
            if (item->objectName() == QLatin1String("replaceAll"))
                item->trigger();
        EXPECT_EQ(window->mainTextView()->toPlainText(), QStringLiteral("z yy z"));

        if (const QString dir = qEnvironmentVariable("VX_SCREENSHOT_DIR"); !dir.isEmpty()) {
            window->mainTextView()->setPlainText(QStringLiteral(
                "The quick brown fox jumps over the lazy dog.\nA fox is quick; a dog is lazy.\n"
                "Foxes and dogs: neither is as quick as the other fox."));
            NewTextFinderProxy::shared().showFindInterface();
            window->resize(720, 560);
            window->grab().save(QDir(dir).filePath(QStringLiteral("documents-find-pane.png")));
            window->finder()->setFindString(QStringLiteral("fox"));
            window->finder()->setHighlightResultsInTarget(true);
            window->finder()->findAll();
            window->resize(720, 560);
            QCoreApplication::processEvents();
            // The first match as the indicator shows it once its pop has settled.
            QVariantAnimation &indicator = window->mainTextView()->findIndicator()->animation();
            indicator.pause();
            indicator.setCurrentTime(FindIndicator::PopDuration);
            window->grab().save(QDir(dir).filePath(QStringLiteral("documents-find.png")));
        }
        document->textView()->document()->setModified(false);
        window->close();
    }

    TEST_F(FinderTest, ProxyFallsBackToTheSharedFindWindow)
    {
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        NewTextFinderProxy &proxy = NewTextFinderProxy::shared();
        TextFinderPanel &panel = TextFinderPanel::shared();
        EXPECT_EQ(proxy.finderObject(), panel.finder());
        EXPECT_EQ(proxy.textObjectToSearchIn(), nullptr);

        // The shared window searches the key edit window's text when it has none of its own.
        VXEditWindow window;
        window.mainTextView()->setPlainText(QStringLiteral("find me"));
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_EQ(panel.textObjectToSearchIn(), window.mainTextView());
        panel.finder()->setFindString(QStringLiteral("me"));
        panel.finder()->setFindType(0);
        panel.finder()->setGranularity(0);
        proxy.findNext(); // the window has no finder: the shared one takes the command
        EXPECT_EQ(window.mainTextView()->textCursor().selectedText(), QStringLiteral("me"));
        EXPECT_EQ(window.mainTextView()->findIndicator()->range(), (vx::Range { 5, 2 }));
        EXPECT_TRUE(window.mainTextView()->findIndicator()->isVisible());

        proxy.showFindPanel();
        EXPECT_TRUE(panel.isVisible());
        panel.hide();
        EXPECT_EQ(vx::UserDefaults::standard()
                      .stringForKey(TextFinderPanel::frameAutosaveKey())
                      .split(u' ')
                      .size(),
            4);
    }

    // The builder on a text of megabytes with hundreds of thousands of matches: every key is
    // handled at once, the search runs on a worker, only the last pattern's matches arrive, and
    // only the first MaxShownMatches are coloured and listed.
    TEST_F(FinderTest, RegexBuilderSearchesLargeTextsWithoutHoldingTheWindow)
    {
        RegexBuilderSidebar builder;
        builder.setAssociatedTextView(&view);
        builder.show();
        QString text;
        text.reserve(2'700'000);
        for (int i = 0; i < 260'000; ++i)
            text += QStringLiteral("word %1 ab\n").arg(i % 10);
        setText(text, { 0, 0 });
        int finished = 0;
        QObject::connect(
            &builder, &RegexBuilderSidebar::liveSearchFinished, [&finished] { ++finished; });

        // A probe that notes the longest time the window's event loop went unserved.
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer probe;
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        probe.start();
        builder.findField()->setFocus();
        // Each key returns with its search still to come: none runs while the key is handled.
        for (const QChar key : QStringLiteral("\\w+")) {
            QTest::keyClicks(builder.findField(), QString(key));
            EXPECT_TRUE(builder.searchPending()) << "a key waited for its search";
        }
        ASSERT_TRUE(vxtest::spinUntil([&builder] { return !builder.searchPending(); }, 30000));
        QCoreApplication::processEvents();
        probe.stop();
        // Only a gross hold is a fault here, as a loaded machine stalls any window now and then:
        // searching or colouring everything on the window's thread takes seconds.
        EXPECT_LT(longest, 1000) << "the window went unserved for " << longest << " ms";
        EXPECT_EQ(finished, 1) << "the searches of the earlier keys were cancelled";
        EXPECT_EQ(builder.matchesArray().size(), RegexBuilderSidebar::MaxShownMatches);
        EXPECT_EQ(view.temporaryHighlights().size(), RegexBuilderSidebar::MaxShownMatches + 1);
        EXPECT_EQ(builder.matchesArray().first(), (vx::Range { 0, 4 }));
        EXPECT_EQ(builder.matchCountLabel()->text(),
            QStringLiteral("The first %1 of %2 matches are shown")
                .arg(QLocale().toString(RegexBuilderSidebar::MaxShownMatches),
                    QLocale().toString(260'000 * 3)));
    }

    // The builder keeps its copy of the text between keys, but searches the text as it is after
    // an edit; leaving it while the colours of thousands of matches are still being prepared
    // leaves the text without them.
    TEST_F(FinderTest, RegexBuilderFollowsEditsAndStopsColouringWhenLeft)
    {
        RegexBuilderSidebar builder;
        builder.setAssociatedTextView(&view);
        setText(QStringLiteral("a1 b2"), { 0, 0 });
        builder.findField()->setFocus();
        typeInto(builder, QStringLiteral("\\d"));
        EXPECT_EQ(builder.matchesArray().size(), 2);
        QTextCursor end(view.document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral(" c3"));
        typeInto(builder, QStringLiteral("+"));
        EXPECT_EQ(builder.matchesArray().size(), 3) << "the search saw the text before the edit";

        QString text;
        for (int i = 0; i < 20'000; ++i)
            text += QStringLiteral("word %1 ab\n").arg(i % 10);
        setText(text, { 0, 0 });
        // The tab is left in the turn after the one the matches arrive in.
        bool left = false;
        QObject::connect(builder.matchesTableView()->model(), &QAbstractItemModel::modelReset,
            &builder, [&builder, &left] {
                if (left || builder.matchesArray().size() <= 3)
                    return;
                left = true;
                QTimer::singleShot(0, &builder, [&builder] { builder.tabItemDidDeactivate(); });
            });
        builder.findField()->selectAll();
        QTest::keyClicks(builder.findField(), QStringLiteral("\\w+"));
        ASSERT_TRUE(vxtest::spinUntil([&] { return left && !builder.searchPending(); }, 30000));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(view.temporaryHighlights().isEmpty())
            << "the builder coloured the text after it was left";
    }

    // The shared find window works on the document window behind it, also while it is the key
    // window itself: Return in its own field selects the next match in the document.
    TEST_F(FinderTest, TheFindWindowSearchesTheDocumentBehindIt)
    {
        VXEditWindow window;
        window.mainTextView()->setPlainText(QStringLiteral("in the text, the end"));
        window.show();
        QApplication::setActiveWindow(&window);
        TextFinderPanel &panel = TextFinderPanel::shared();
        NewTextFinderProxy::shared().showFindPanel();
        QApplication::setActiveWindow(&panel);
        ASSERT_EQ(QApplication::activeWindow(), &panel);
        panel.finder()->setFindType(0);
        panel.finder()->setGranularity(0);
        QLineEdit *field = panel.finder()->findField();
        field->clear();
        QTest::keyClicks(field, QStringLiteral("the"));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(window.mainTextView()->textCursor().selectionStart(), 3);
        EXPECT_EQ(window.mainTextView()->textCursor().selectedText(), QStringLiteral("the"));
        EXPECT_EQ(beeps, 0);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(window.mainTextView()->textCursor().selectionStart(), 13);
        panel.hide();

        // With no document window left there is nothing to search: a beep, no crash.
        window.close();
        QApplication::setActiveWindow(&panel);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(beeps, 1);
    }

    // Replace All tells in the window's status line how many matches it replaced.
    TEST_F(FinderTest, ReplaceAllTellsItsCountInTheStatusLine)
    {
        VXEditWindow window;
        TextFinderView *finder = new TextFinderView(&window);
        finder->setAssociatedTextView(window.mainTextView());
        finder->setFindType(0);
        finder->setGranularity(0);
        finder->setIgnoreCase(false);
        for (const auto &[text, find, message] :
            std::initializer_list<std::tuple<const char *, const char *, const char *>> {
                { "a b a b a", "a", "3 replacements made." }, { "a b", "b", "1 replacement made." },
                { "a b", "x", "Nothing was replaced." } }) {
            window.mainTextView()->setPlainText(QString::fromUtf8(text));
            finder->setFindString(QString::fromUtf8(find));
            finder->setReplaceString(QStringLiteral("c"));
            finder->replaceAll();
            EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromUtf8(message)) << text;
        }
        // A regular expression counts its matches, not its groups.
        window.mainTextView()->setPlainText(QStringLiteral("a1 b22 c333"));
        finder->setFindType(1);
        finder->setFindString(QStringLiteral("([a-z])(\\d+)"));
        finder->setReplaceString(QStringLiteral("$2$1"));
        finder->replaceAll();
        EXPECT_EQ(window.mainTextView()->toPlainText(), QStringLiteral("1a 22b 333c"));
        EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("3 replacements made."));
    }

    // With no matches listed, the search tab keeps its controls together at the top however tall
    // the sidebar is.
    TEST_F(FinderTest, TheSearchTabKeepsItsControlsTogether)
    {
        TextFinderSidebar tab;
        tab.resize(280, 900);
        tab.show();
        QCoreApplication::processEvents();
        ASSERT_FALSE(tab.matchesPaneVisible());
        auto *replaceAll = tab.findChild<QPushButton *>(QStringLiteral("replaceAllButton"));
        ASSERT_NE(replaceAll, nullptr);
        const int fieldTop = tab.findField()->mapTo(&tab, QPoint()).y();
        const int buttonTop = replaceAll->mapTo(&tab, QPoint()).y();
        EXPECT_LT(buttonTop - fieldTop, 6 * tab.findField()->height())
            << "the controls spread over the tab";
    }

    // Tab goes from the find field straight to the replace field and Shift+Tab back, in the
    // sidebar's tab and in the find window alike; the find field's menu buttons come after.
    TEST_F(FinderTest, TabGoesFromFindStraightToReplace)
    {
        TextFinderSidebar tab;
        tab.resize(280, 600);
        tab.show();
        QApplication::setActiveWindow(&tab);
        QCoreApplication::processEvents();
        auto *find = tab.findChild<QLineEdit *>(QStringLiteral("searchField"));
        auto *replace = tab.findChild<QLineEdit *>(QStringLiteral("replaceField"));
        ASSERT_TRUE(find && replace);
        find->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(find, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), replace) << (QApplication::focusWidget()
                ? QApplication::focusWidget()->objectName().toStdString()
                : std::string("none"));
        QTest::keyClick(replace, Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), find);
    }

    TEST_F(FinderTest, RegexBuilderScreenshot)
    {
        const QString dir = qEnvironmentVariable("VX_SCREENSHOT_DIR");
        if (dir.isEmpty())
            GTEST_SKIP() << "VX_SCREENSHOT_DIR not set";
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *builder = new RegexBuilderSidebar(&window);
        auto *text = new VXTextView(&window);
        layout->addWidget(builder);
        layout->addWidget(text, 1);
        builder->setAssociatedTextView(text);
        builder->setFixedWidth(300);
        text->setPlainText(
            QStringLiteral("Order 1042 shipped on 2024-05-17.\nOrder 77 is waiting.\n"
                           "Call 555-0142 about order 3001."));
        window.resize(820, 420);
        window.show();
        builder->findField()->setFocus();
        typeInto(*builder, QStringLiteral("\\d+"));
        QCoreApplication::processEvents();
        window.grab().save(QDir(dir).filePath(QStringLiteral("documents-regex-builder.png")));
    }

} // namespace

} // namespace textfinderview_cases
