#include "documents_test_support.h"
#include "tests/support/nestedhtml.h"

#include "src/documents/document/documentcontroller.h"
#include "src/documents/document/documentdefaults.h"
#include "src/documents/document/namedundohistory.h"
#include "src/documents/textview/displaybreaks.h"
#include "src/documents/textview/invisiblecharactermarks.h"
#include "src/documents/textview/laidouttext.h"
#include "src/documents/textview/vxtextview.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/core/icleanerlibrary.h"

#include "platform/core/color.h"
#include "platform/core/imagesize.h"
#include "platform/core/rtfreader.h"
#include "platform/core/typedstream.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/gui/alerts.h"
#include "platform/gui/htmlcodec.h"
#include "platform/gui/textdocumentbridge.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QUrl>

#include <sys/stat.h>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace
{

using namespace documents_test;

const QString Uppercase = QStringLiteral("#CONVERT_TO_UPPERCASE");
const QString ExpandTabs = QStringLiteral("#EXPAND_TABS");
const QString SingleSpaces = QStringLiteral("#STRIP_GT_1SPACE");

// The view's protected entry points, as Qt calls them.
class TestView : public VXTextView
{
public:
    using VXTextView::canInsertFromMimeData;
    using VXTextView::createMimeDataFromSelection;
    using VXTextView::dropEvent;
    using VXTextView::insertFromMimeData;
};

vx::AttributedString styledSample()
{
    vx::AttributedString text(QStringLiteral("plain "), fontAttributes("Helvetica", 12));
    vx::Attributes bold = fontAttributes("Helvetica", 12, true);
    bold.insert(QString::fromLatin1(vx::ForegroundColorAttributeName),
        QVariant::fromValue(vx::Color::deviceRgb(0.8, 0.1, 0.1)));
    text.append(vx::AttributedString(QStringLiteral("bold red"), bold));
    text.append(
        vx::AttributedString(QStringLiteral("\tend\nnext line"), fontAttributes("Courier", 14)));
    return text;
}

class TextViewTest : public ::testing::Test
{
protected:
    void setText(const vx::AttributedString &text)
    {
        view.document()->setUndoRedoEnabled(false);
        vx::TextDocumentBridge::toDocument(text, view.document());
        view.document()->setUndoRedoEnabled(true);
    }
    // The characters as they are, but for paragraph breaks, which Qt keeps as U+2029, and for
    // the breaks the document only shows, which are no characters of the text.
    QString plain() const
    {
        return DisplayBreaks::Positions(*view.document())
            .textOf(view.document()->toRawText(), 0)
            .replace(QChar::ParagraphSeparator, u'\n');
    }

    TestView view;
};

TEST_F(TextViewTest, OneRangeEndsSelectingTheCleanedText)
{
    setText(vx::AttributedString(QStringLiteral("one  two   three four")));
    view.setSelectedRanges({ { 5, 11 } });
    view.applyCleaner(SingleSpaces);
    EXPECT_EQ(plain(), QStringLiteral("one  two three four"));
    EXPECT_EQ(view.selectedRanges(), (QList<vx::Range> { { 5, 9 } }));
}

// Cleaning what the cleaner leaves as it is, in one range or several, is no edit: the document
// stays unmodified and Undo still takes back what came before.
TEST_F(TextViewTest, ACleaningThatChangesNothingIsNoEdit)
{
    for (const QList<vx::Range> &ranges :
        { QList<vx::Range> { { 0, 7 } }, QList<vx::Range> { { 0, 3 }, { 4, 3 } } }) {
        setText(vx::AttributedString(QStringLiteral("one two\n")));
        view.document()->setModified(false);
        view.setSelectedRanges(ranges);
        view.applyCleaner(SingleSpaces);
        EXPECT_EQ(plain(), QStringLiteral("one two\n"));
        EXPECT_FALSE(view.document()->isModified()) << ranges.size() << " ranges";
        EXPECT_FALSE(view.document()->isUndoAvailable()) << ranges.size() << " ranges";
    }
}

struct SeveralRangesCase {
    const char *name;
    QString text;
    QString cleaner;
    QList<vx::Range> ranges;
    QString cleaned;
    QList<vx::Range> selected;
};

class SeveralRanges : public TextViewTest, public ::testing::WithParamInterface<SeveralRangesCase>
{
};

// The cleaned pieces stay selected where they are now, however their lengths changed, and no
// range reaches past the end of the text.
TEST_P(SeveralRanges, AreCleanedInOneStepAndStaySelectedWhereTheyAreNow)
{
    const SeveralRangesCase &c = GetParam();
    setText(vx::AttributedString(c.text));
    view.setSelectedRanges(c.ranges);
    ASSERT_EQ(view.selectedRanges(), c.ranges);
    view.applyCleaner(c.cleaner);
    EXPECT_EQ(plain(), c.cleaned);
    EXPECT_EQ(view.selectedRanges(), c.selected);
    for (const vx::Range &range : view.selectedRanges())
        EXPECT_LE(range.end(), view.textLength());

    view.undo();
    EXPECT_EQ(plain(), c.text);
    EXPECT_FALSE(view.document()->isUndoAvailable());
}

INSTANTIATE_TEST_SUITE_P(TextView, SeveralRanges,
    ::testing::Values(
        SeveralRangesCase { "Longer", QStringLiteral("x\ty\tz\tw"), ExpandTabs,
            { { 0, 2 }, { 4, 2 } }, QStringLiteral("x    y\tz    w"), { { 0, 5 }, { 7, 5 } } },
        SeveralRangesCase { "ShorterAtTheEnd", QStringLiteral("a   b   c   d"), SingleSpaces,
            { { 0, 5 }, { 8, 5 } }, QStringLiteral("a b   c d"), { { 0, 3 }, { 6, 3 } } },
        // No-break spaces and line separators are one character each, as everywhere.
        SeveralRangesCase { "AfterSeparators", QStringLiteral("a\u00A0b\u2028c d\ne"), Uppercase,
            { { 2, 1 }, { 4, 3 }, { 8, 1 } }, QStringLiteral("a\u00A0B\u2028C D\nE"),
            { { 2, 1 }, { 4, 3 }, { 8, 1 } } },
        SeveralRangesCase { "Three", QStringLiteral("ab cd ef"), Uppercase,
            { { 0, 1 }, { 3, 2 }, { 7, 1 } }, QStringLiteral("Ab CD eF"),
            { { 0, 1 }, { 3, 2 }, { 7, 1 } } }),
    [](const ::testing::TestParamInfo<SeveralRangesCase> &info) { return info.param.name; });

// Selecting with Ctrl (the Command key) held adds a range; a plain click starts afresh.
TEST_F(TextViewTest, CtrlWhileSelectingAddsARange)
{
    setText(vx::AttributedString(QStringLiteral("alpha beta gamma")));
    view.resize(400, 100);
    view.show();
    QCoreApplication::processEvents();
    auto pointAt = [&](int position) {
        QTextCursor cursor(view.document());
        cursor.setPosition(position);
        return QPointF(view.cursorRect(cursor).center());
    };
    auto mouse = [&](QEvent::Type type, int position, Qt::KeyboardModifiers modifiers) {
        const QPointF point = pointAt(position);
        QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(view.viewport(), &event);
    };
    view.setSelectedRanges({ { 0, 5 } });
    mouse(QEvent::MouseButtonPress, 11, Qt::ControlModifier);
    mouse(QEvent::MouseMove, 16, Qt::ControlModifier);
    mouse(QEvent::MouseButtonRelease, 16, Qt::ControlModifier);
    EXPECT_EQ(view.selectedRanges(), (QList<vx::Range> { { 0, 5 }, { 11, 5 } }));
    view.applyCleaner(Uppercase);
    EXPECT_EQ(plain(), QStringLiteral("ALPHA beta GAMMA"));

    mouse(QEvent::MouseButtonPress, 7, Qt::NoModifier);
    mouse(QEvent::MouseButtonRelease, 7, Qt::NoModifier);
    EXPECT_EQ(view.selectedRanges(), (QList<vx::Range> { { 7, 0 } }));
}

TEST_F(TextViewTest, NothingSelectedCleansTheWholeTextOnlyWhenAllowed)
{
    for (const bool allowed : { true, false }) {
        SCOPED_TRACE(allowed);
        const ScopedSetting setting(DocumentDefaults::AllowNoSelectionKey, allowed);
        setText(vx::AttributedString(QStringLiteral("quiet words")));
        view.setSelectedRanges({ { 3, 0 } });
        view.applyCleaner(Uppercase);
        if (allowed) {
            EXPECT_EQ(plain(), QStringLiteral("QUIET WORDS"));
            EXPECT_EQ(view.selectedRanges(), (QList<vx::Range> { { 0, 11 } }));
        } else {
            EXPECT_EQ(plain(), QStringLiteral("quiet words"));
            EXPECT_FALSE(view.document()->isUndoAvailable());
            EXPECT_TRUE(view.undoActionName().isEmpty());
        }
    }
}

TEST_F(TextViewTest, OneUndoNamedAfterTheCleanerRestoresTextAndAttributesExactly)
{
    const vx::AttributedString original = styledSample();
    setText(original);
    const vx::AttributedString before = view.attributedText();
    for (const QList<vx::Range> &ranges :
        { QList<vx::Range> { { 0, before.length() } }, QList<vx::Range> { { 0, 3 }, { 6, 8 } } }) {
        view.setSelectedRanges(ranges);
        view.applyCleaner(Uppercase);
        EXPECT_NE(view.attributedText().string(), before.string());
        EXPECT_EQ(view.undoActionName(), QStringLiteral("UPPERCASE"));
        view.undo();
        EXPECT_EQ(view.attributedText(), before);
        EXPECT_EQ(view.redoActionName(), QStringLiteral("UPPERCASE"));
        EXPECT_FALSE(view.document()->isUndoAvailable());
    }
    // Cleaning keeps the attributes of the characters it changes.
    view.selectAll();
    view.applyCleaner(Uppercase);
    const vx::AttributedString cleaned = view.attributedText();
    EXPECT_TRUE(fontAt(cleaned, 7).bold);
    EXPECT_TRUE(
        cleaned.attributeAt(QString::fromLatin1(vx::ForegroundColorAttributeName), 7).isValid());
}

TEST_F(TextViewTest, PlainViewKeepsItsOwnAttributes)
{
    view.setRichText(false);
    setText(
        vx::AttributedString(QStringLiteral("plain text\nsecond"), fontAttributes("Courier", 12)));
    view.document()->setModified(false);
    view.selectAll();
    view.applyCleaner(QStringLiteral("#PARAGRAPH_ALIGN_CENTER"));
    // A change of attributes alone shows nothing in plain text: it is no edit.
    EXPECT_FALSE(view.document()->isModified());
    view.selectAll();
    view.applyCleaner(Uppercase);
    const vx::AttributedString text = view.attributedText();
    EXPECT_EQ(text.string(), QStringLiteral("PLAIN TEXT\nSECOND"));
    for (qsizetype i = 0; i < text.length(); ++i) {
        EXPECT_EQ(fontAt(text, i).family, QStringLiteral("Courier")) << i;
        EXPECT_FALSE(
            text.attributeAt(QString::fromLatin1(vx::ParagraphStyleAttributeName), i).isValid());
    }
}

// RTF whose paragraphs keep the default style: every paragraph cleaner styles each of them.
TEST_F(TextViewTest, ParagraphCleanersStyleDefaultParagraphsOfRichText)
{
    const std::optional<vx::RichTextDocument> read
        = vx::RtfReader().read("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\pard\\f0\\fs24 a\\par b}");
    ASSERT_TRUE(read);
    const struct {
        const char *token;
        std::optional<vx::TextAlignment> alignment; // none: as it was
        double lineHeightMultiple;
    } cases[] = {
        { "#PARAGRAPH_ALIGN_LEFT", vx::TextAlignment::Left, 0 },
        { "#PARAGRAPH_ALIGN_RIGHT", vx::TextAlignment::Right, 0 },
        { "#PARAGRAPH_ALIGN_CENTER", vx::TextAlignment::Center, 0 },
        { "#PARAGRAPH_ALIGN_FULL", vx::TextAlignment::Justified, 0 },
        { "#LINESPACE_10", std::nullopt, 1.0 },
        { "#LINESPACE_15", std::nullopt, 1.5 },
        { "#LINESPACE_20", std::nullopt, 2.0 },
        { "#PARAGRAPH_SINGLESPACE", std::nullopt, 1.0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.token);
        view.setRichText(true);
        setText(read->text);
        view.selectAll();
        view.applyCleaner(QString::fromLatin1(c.token));
        const vx::AttributedString text = view.attributedText();
        ASSERT_EQ(text.string(), QStringLiteral("a\nb"));
        for (qsizetype i = 0; i < text.length(); ++i) {
            const auto style
                = text.attributeAt(QString::fromLatin1(vx::ParagraphStyleAttributeName), i)
                      .value<vx::ParagraphStyle>();
            if (c.alignment) {
                EXPECT_EQ(style.alignment, *c.alignment) << i;
            }
            EXPECT_EQ(style.lineHeightMultiple, c.lineHeightMultiple) << i;
        }
    }
}

TEST_F(TextViewTest, RefusedChangeLeavesTextAndSelection)
{
    setText(vx::AttributedString(QStringLiteral("keep this")));
    QList<vx::Range> asked;
    view.setChangeFilter([&](const QList<vx::Range> &ranges, const QStringList &replacements) {
        asked = ranges;
        EXPECT_EQ(replacements, QStringList { QStringLiteral("THIS") });
        return false;
    });
    view.setSelectedRanges({ { 5, 4 } });
    view.applyCleaner(Uppercase);
    EXPECT_EQ(plain(), QStringLiteral("keep this"));
    EXPECT_EQ(asked, (QList<vx::Range> { { 5, 4 } }));
    EXPECT_EQ(view.selectedRanges(), (QList<vx::Range> { { 5, 4 } }));
    EXPECT_FALSE(view.document()->isUndoAvailable());
}

// Cleaning on the worker thread, made to apply to every text.
class BackgroundCleaning : public TextViewTest
{
protected:
    BackgroundCleaning()
    {
        VXTextView::setBackgroundCleaningLength(1);
        QObject::connect(&view, &VXTextView::cleaningFinished,
            [this](bool applied) { outcomes.append(applied); });
    }
    ~BackgroundCleaning() override
    {
        VXTextView::setBackgroundCleaningLength(defaultLength);
        VXTextView::setCleaningProgressDelay(defaultDelay);
    }
    bool finished(int count = 1)
    {
        return waitFor([&] { return outcomes.size() >= count; }, 20000);
    }

    const qsizetype defaultLength = VXTextView::backgroundCleaningLength();
    const int defaultDelay = VXTextView::cleaningProgressDelay();
    QList<bool> outcomes;
};

TEST_F(BackgroundCleaning, TextIsReadOnlyMeanwhileAndTheResultIsOneNamedUndoStep)
{
    for (const bool rich : { false, true }) {
        SCOPED_TRACE(rich ? "rich" : "plain");
        outcomes.clear();
        view.setRichText(rich);
        setText(rich ? styledSample()
                     : vx::AttributedString(QStringLiteral("some  text\nsecond  line"),
                         fontAttributes("Courier", 12)));
        const vx::AttributedString before = view.attributedText();
        // A long change of a rich text goes in with its layout paused; the page size it is
        // laid out with, as a window gives it one, comes back after every step.
        const QSizeF pageSize(400, -1);
        view.document()->setPageSize(pageSize);
        view.setSelectedRanges({ { 0, 0 } });
        view.applyCleaner(Uppercase);
        EXPECT_TRUE(view.isCleaning());
        EXPECT_TRUE(view.isReadOnly());
        QTest::keyClicks(&view, QStringLiteral("typed"));
        view.applyCleaner(SingleSpaces); // ignored while the first one runs
        EXPECT_EQ(view.attributedText(), before);
        ASSERT_TRUE(finished());
        EXPECT_EQ(outcomes, QList<bool> { true });
        EXPECT_FALSE(view.isReadOnly());
        EXPECT_EQ(plain(), before.string().toUpper());
        EXPECT_EQ(view.selectedRanges(), (QList<vx::Range> { { 0, before.length() } }));
        EXPECT_EQ(view.undoActionName(), QStringLiteral("UPPERCASE"));
        EXPECT_EQ(view.document()->pageSize(), pageSize);
        view.undo();
        EXPECT_EQ(view.attributedText(), before);
        EXPECT_FALSE(view.document()->isUndoAvailable());
        EXPECT_EQ(view.redoActionName(), QStringLiteral("UPPERCASE"));
        view.redo();
        EXPECT_EQ(plain(), before.string().toUpper());
        view.undo();
        EXPECT_EQ(view.attributedText(), before);
        EXPECT_EQ(view.document()->pageSize(), pageSize);
    }
}

TEST_F(BackgroundCleaning, CancelKeepsTheTextAndALaterCleaningGetsOnlyItsOwnResult)
{
    VXTextView::setCleaningProgressDelay(0);
    setText(vx::AttributedString(QStringLiteral("keep  this")));
    {
        // The worker waits for the engine, as behind a long run of another thread.
        const std::unique_lock engineBusy(ActionEngine::runLock());
        view.applyCleaner(Uppercase);
        ASSERT_TRUE(waitFor([&] { return view.cleaningProgress() != nullptr; }));
        EXPECT_TRUE(view.cleaningProgress()->isVisible());
        QTest::mouseClick(view.cleaningProgress()->findChild<QPushButton *>(), Qt::LeftButton);
    }
    EXPECT_EQ(outcomes, QList<bool> { false });
    EXPECT_FALSE(view.isCleaning());
    EXPECT_FALSE(view.isReadOnly());
    EXPECT_EQ(plain(), QStringLiteral("keep  this"));
    EXPECT_FALSE(view.document()->isUndoAvailable());
    // The cancelled run ends on the worker before the next one may start there.
    view.applyCleaner(SingleSpaces);
    ASSERT_TRUE(finished(2));
    EXPECT_EQ(outcomes.last(), true);
    EXPECT_EQ(plain(), QStringLiteral("keep this"));
}

TEST_F(BackgroundCleaning, TextChangedMeanwhileDropsTheResult)
{
    setText(vx::AttributedString(QStringLiteral("some text")));
    view.applyCleaner(Uppercase);
    // Read-only stops the person, not the program: an edit made anyway wins.
    QTextCursor edit(view.document());
    edit.insertText(QStringLiteral("new "));
    ASSERT_TRUE(finished());
    EXPECT_EQ(outcomes, QList<bool> { false });
    EXPECT_EQ(plain(), QStringLiteral("new some text"));
}

// A long cleaning of a plain text goes in, and is undone and redone, a slice per turn of the
// event loop; here each slice takes one change.
class SlicedCleaning : public BackgroundCleaning
{
protected:
    SlicedCleaning()
    {
        VXTextView::setCleaningSliceDuration(0);
        view.setRichText(false);
        setText(vx::AttributedString(QStringLiteral("one  two\nkeep\nthree   four\nkeep  this")));
        view.document()->setModified(false);
    }
    ~SlicedCleaning() override { VXTextView::setCleaningSliceDuration(defaultSlice); }
    bool historyDone()
    {
        return waitFor([&] { return !view.isSteppingHistory(); });
    }
    // Typing at the end, as one step of the history.
    void type(const QString &text)
    {
        QTextCursor cursor(view.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }

    const int defaultSlice = VXTextView::cleaningSliceDuration();
    const QString original = QStringLiteral("one  two\nkeep\nthree   four\nkeep  this");
    const QString typed = original + QStringLiteral(" x  y");
    const QString cleaned = QStringLiteral("one two\nkeep\nthree four\nkeep this x y");
    const QString cleanerName = CleanerLibrary::sharedInstance().nameForToken(SingleSpaces);
};

TEST_F(SlicedCleaning, IsOneStepOfTheHistoryBetweenOthers)
{
    type(QStringLiteral(" x  y"));
    view.setSelectedRanges({ { 0, 0 } });
    view.applyCleaner(SingleSpaces);
    EXPECT_TRUE(view.isReadOnly());
    ASSERT_TRUE(finished());
    EXPECT_EQ(outcomes, QList<bool> { true });
    EXPECT_EQ(plain(), cleaned);
    EXPECT_FALSE(view.isReadOnly());
    EXPECT_EQ(view.undoActionName(), cleanerName);

    // The cleaning is taken back over several turns, read-only meanwhile; the second Undo,
    // asked for meanwhile, takes the typing back after it.
    view.undo();
    EXPECT_TRUE(view.isSteppingHistory());
    EXPECT_TRUE(view.isReadOnly());
    view.undo();
    ASSERT_TRUE(historyDone());
    EXPECT_EQ(plain(), original);
    EXPECT_FALSE(view.isReadOnly());
    EXPECT_FALSE(view.document()->isModified());
    EXPECT_FALSE(view.document()->isUndoAvailable());
    EXPECT_EQ(view.redoActionName(), NamedUndoHistory::typingName());

    view.redo();
    ASSERT_TRUE(historyDone());
    EXPECT_EQ(plain(), typed);
    EXPECT_EQ(view.redoActionName(), cleanerName);
    view.redo();
    ASSERT_TRUE(historyDone());
    EXPECT_EQ(plain(), cleaned);
    EXPECT_TRUE(view.document()->isModified());
    EXPECT_FALSE(view.document()->isRedoAvailable());
    EXPECT_EQ(view.undoActionName(), cleanerName);

    // The context menu's Undo takes the whole cleaning back too, not one slice of it.
    std::unique_ptr<QMenu> menu(view.createContextMenu(QPoint(1, 1)));
    QAction *undo = menu->findChild<QAction *>(QStringLiteral("edit-undo"));
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    ASSERT_TRUE(historyDone());
    EXPECT_EQ(plain(), typed);
    EXPECT_EQ(view.undoActionName(), NamedUndoHistory::typingName());
}

// A save holds the text: what goes in or back is finished first, and a cleaning's result and
// Undo wait until the last hold ends; the view is editable again only then.
TEST_F(SlicedCleaning, AHoldWaitsForTheTextAndKeepsItsChangesWaiting)
{
    view.setSelectedRanges({ { 0, 0 } });
    view.applyCleaner(SingleSpaces);
    ASSERT_TRUE(waitFor([&] { return plain() != original; }));
    view.holdText(); // while the changes go in: they are all put in first
    EXPECT_EQ(plain(), QStringLiteral("one two\nkeep\nthree four\nkeep this"));
    ASSERT_TRUE(finished());
    EXPECT_TRUE(view.isReadOnly());
    view.releaseText();
    EXPECT_FALSE(view.isReadOnly());

    // Held while a long Undo goes back, and again meanwhile by a second save.
    view.undo();
    ASSERT_TRUE(view.isSteppingHistory());
    view.holdText();
    EXPECT_FALSE(view.isSteppingHistory());
    EXPECT_EQ(plain(), original);
    view.redo(); // waits for the holds
    view.holdText();
    view.applyCleaner(SingleSpaces); // refused while held
    view.releaseText();
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_EQ(plain(), original);
    view.releaseText();
    ASSERT_TRUE(historyDone());
    EXPECT_EQ(plain(), QStringLiteral("one two\nkeep\nthree four\nkeep this"));
    EXPECT_FALSE(view.isReadOnly());
    EXPECT_EQ(outcomes, QList<bool> { true });

    // A cleaning whose result comes while the text is held puts it in once released.
    view.undo();
    ASSERT_TRUE(historyDone());
    view.applyCleaner(SingleSpaces);
    view.holdText();
    QTest::qWait(50);
    EXPECT_EQ(plain(), original);
    view.releaseText();
    ASSERT_TRUE(finished(2));
    EXPECT_EQ(outcomes, (QList<bool> { true, true }));
    EXPECT_EQ(plain(), QStringLiteral("one two\nkeep\nthree four\nkeep this"));
    EXPECT_FALSE(view.isReadOnly());
}

TEST_F(SlicedCleaning, SeveralRangesAndACleaningThatChangesNothingKeepTheHistoryWhole)
{
    view.setSelectedRanges({ { 0, 8 }, { 14, 12 } }); // "one  two", "three   four"
    view.applyCleaner(SingleSpaces);
    ASSERT_TRUE(finished());
    EXPECT_EQ(plain(), QStringLiteral("one two\nkeep\nthree four\nkeep  this"));
    EXPECT_EQ(view.selectedRanges(), (QList<vx::Range> { { 0, 7 }, { 13, 10 } }));
    // Cleaned again, the same ranges change no more: no step, and Undo still takes back the
    // first cleaning whole.
    view.applyCleaner(SingleSpaces);
    ASSERT_TRUE(finished(2));
    EXPECT_EQ(view.undoActionName(), cleanerName);
    view.undo();
    ASSERT_TRUE(historyDone());
    EXPECT_EQ(plain(), original);
    EXPECT_FALSE(view.document()->isUndoAvailable());
}

TEST_F(SlicedCleaning, ALongParagraphAllChangedGoesInAndOutAChunkAtATime)
{
    // One paragraph of 200 K characters, all changed, with a surrogate pair across the place
    // where the first chunk of its new text ends.
    QString paragraph = QStringLiteral("ab cd ").repeated(200 * 1024 / 6);
    paragraph.insert(64 * 1024 - 1, QString::fromUtf8("\xF0\x9F\x98\x80"));
    setText(vx::AttributedString(paragraph + QStringLiteral("\nlast line")));
    view.setSelectedRanges({ { 0, 0 } });
    view.applyCleaner(Uppercase);
    ASSERT_TRUE(finished());
    EXPECT_EQ(plain(), (paragraph + QStringLiteral("\nlast line")).toUpper());
    view.undo();
    ASSERT_TRUE(historyDone());
    EXPECT_EQ(plain(), paragraph + QStringLiteral("\nlast line"));
    view.redo();
    ASSERT_TRUE(historyDone());
    EXPECT_EQ(plain(), (paragraph + QStringLiteral("\nlast line")).toUpper());
}

TEST_F(SlicedCleaning, CancelLeavesTheTextAndItsHistory)
{
    VXTextView::setCleaningProgressDelay(0);
    type(QStringLiteral(" x  y"));
    {
        const std::unique_lock engineBusy(ActionEngine::runLock());
        view.applyCleaner(SingleSpaces);
        ASSERT_TRUE(waitFor([&] { return view.cleaningProgress() != nullptr; }));
        QTest::mouseClick(view.cleaningProgress()->findChild<QPushButton *>(), Qt::LeftButton);
    }
    EXPECT_EQ(outcomes, QList<bool> { false });
    EXPECT_FALSE(view.isReadOnly());
    EXPECT_EQ(plain(), typed);
    EXPECT_EQ(view.undoActionName(), NamedUndoHistory::typingName());
    view.undo();
    EXPECT_EQ(plain(), original);
    EXPECT_FALSE(view.document()->isModified());
}

TEST_F(SlicedCleaning, ChangeMadeByAnotherWhileTheChangesGoInStopsThem)
{
    // Once the first slice is in, the program writes at the start of the text.
    QObject::connect(view.document(), &QTextDocument::undoCommandAdded, &view, [this] {
        QMetaObject::invokeMethod(
            &view,
            [this] {
                if (!plain().startsWith(u'X'))
                    QTextCursor(view.document()).insertText(QStringLiteral("X"));
            },
            Qt::QueuedConnection);
    });
    view.applyCleaner(SingleSpaces);
    ASSERT_TRUE(finished());
    EXPECT_EQ(outcomes, QList<bool> { false });
    EXPECT_FALSE(view.isReadOnly());
    EXPECT_FALSE(view.isCleaning());
    // The last change went in at its place, and nothing after the other one.
    EXPECT_EQ(plain(), QStringLiteral("Xone  two\nkeep\nthree   four\nkeep this"));
}

// A long cleaning of a rich text: read a few paragraphs per turn, and put in, undone and redone
// a slice per turn, as changes of whole paragraphs; here each slice takes one chunk.
class SlicedRichCleaning : public BackgroundCleaning
{
protected:
    SlicedRichCleaning() { VXTextView::setCleaningSliceDuration(0); }
    ~SlicedRichCleaning() override { VXTextView::setCleaningSliceDuration(defaultSlice); }

    // Paragraphs in styles of their own, runs of fonts, colours and a link, spaces to clean,
    // an empty paragraph and one ended by a carriage return.
    static vx::AttributedString sample()
    {
        const auto styled
            = [](vx::Attributes attributes, vx::TextAlignment alignment, double indent) {
                  vx::ParagraphStyle style;
                  style.alignment = alignment;
                  style.headIndent = indent;
                  style.firstLineHeadIndent = indent;
                  attributes.insert(QString::fromLatin1(vx::ParagraphStyleAttributeName),
                      QVariant::fromValue(style));
                  return attributes;
              };
        vx::Attributes red = fontAttributes("Helvetica", 12, true);
        red.insert(QString::fromLatin1(vx::ForegroundColorAttributeName),
            QVariant::fromValue(vx::Color::deviceRgb(0.8, 0.1, 0.1)));
        red.insert(QString::fromLatin1(vx::BackgroundColorAttributeName),
            QVariant::fromValue(vx::Color::deviceRgb(1, 1, 0.5)));
        vx::Attributes link = fontAttributes("Helvetica", 12);
        link.insert(QString::fromLatin1(vx::LinkAttributeName),
            QUrl(QStringLiteral("https://example.org/")));
        link.insert(QString::fromLatin1(vx::UnderlineStyleAttributeName), 1);

        vx::AttributedString text(QStringLiteral("Title  of  it\n"),
            styled(fontAttributes("Helvetica", 18, true), vx::TextAlignment::Center, 0));
        text.append(
            vx::AttributedString(QStringLiteral("plain  words "), fontAttributes("Helvetica", 12)));
        text.append(vx::AttributedString(QStringLiteral("bold  red"), red));
        text.append(vx::AttributedString(QStringLiteral(" and \"a  link\""), link));
        text.append(vx::AttributedString(QStringLiteral("\n\n"), fontAttributes("Helvetica", 12)));
        text.append(vx::AttributedString(QStringLiteral("\tindented  line\r"),
            styled(fontAttributes("Courier", 14), vx::TextAlignment::Right, 36)));
        text.append(vx::AttributedString(
            QStringLiteral("zebra  stripes\napple   last"), fontAttributes("Times", 13)));
        return text;
    }

    bool historyDone()
    {
        return waitFor([&] { return !view.isSteppingHistory(); });
    }

    const int defaultSlice = VXTextView::cleaningSliceDuration();
};

TEST_F(SlicedRichCleaning, EndsAsTheWholeCleanedTextPutInAtOnceAndIsUndoneExactly)
{
    const QStringList cleaners { Uppercase, SingleSpaces, QStringLiteral("#REMOVE_STYLE_FROM_TEXT"),
        QStringLiteral("#REMOVE_FORECOLOR_FROM_TEXT"),
        QStringLiteral("#REMOVE_BACKCOLOR_FROM_TEXT"),
        QStringLiteral("#REMOVE_HYPERLINKING_FROM_TEXT"), QStringLiteral("#PARAGRAPH_ALIGN_CENTER"),
        QStringLiteral("#SMARTEN_QUOTES"), QStringLiteral("#TRIM_LINES"),
        QStringLiteral("#LINE_SORT_ASCENDING"), QStringLiteral("#STRIP_GT_1CR"),
        QStringLiteral("#WRAP_AT_50"), QStringLiteral("#NOTHING") };
    // The whole text, and two ranges that start and end inside paragraphs.
    const QList<QList<vx::Range>> selections { { { 0, 0 } }, { { 3, 20 }, { 40, 25 } } };
    for (const QString &cleaner : cleaners) {
        for (const QList<vx::Range> &selection : selections) {
            SCOPED_TRACE(cleaner.toStdString() + (selection.size() > 1 ? " on two ranges" : ""));
            VXTextView reference;
            vx::TextDocumentBridge::toDocument(sample(), reference.document());
            reference.applyCleanerToRanges(cleaner,
                selection.size() > 1 ? selection
                                     : QList<vx::Range> { { 0, reference.textLength() } });
            const vx::AttributedString expected = reference.attributedText();

            view.setSelectedRanges({ { 0, 0 } });
            setText(sample());
            const vx::AttributedString original = view.attributedText();
            outcomes.clear();
            view.setSelectedRanges(selection);
            view.applyCleaner(cleaner);
            ASSERT_TRUE(finished());
            EXPECT_EQ(view.attributedText(), expected);
            if (expected == original)
                continue;
            EXPECT_EQ(
                view.undoActionName(), CleanerLibrary::sharedInstance().nameForToken(cleaner));
            view.undo();
            // Taken back a slice per turn: it went in as changes, not as a whole new text. A
            // change that went in as one edit of a few characters is taken back at once.
            const bool stepping = view.isSteppingHistory();
            ASSERT_TRUE(historyDone());
            if (!stepping) {
                EXPECT_LE(view.document()->availableRedoSteps(), 2);
            }
            EXPECT_EQ(view.attributedText(), original);
            EXPECT_FALSE(view.document()->isUndoAvailable());
            view.redo();
            ASSERT_TRUE(historyDone());
            EXPECT_EQ(view.attributedText(), expected);
        }
    }
}

TEST_F(SlicedRichCleaning, AListGoesInWholeAndALongParagraphInChunks)
{
    // A list is kept only by a whole new text: the result is the same as put in at once.
    vx::ParagraphStyle item;
    item.textLists = { vx::TextList { 1, QStringLiteral("{decimal}.") } };
    vx::Attributes itemAttributes = fontAttributes("Helvetica", 12);
    itemAttributes.insert(
        QString::fromLatin1(vx::ParagraphStyleAttributeName), QVariant::fromValue(item));
    vx::AttributedString list(QStringLiteral("first  item\nsecond  item\n"), itemAttributes);
    list.append(
        vx::AttributedString(QStringLiteral("after  the list"), fontAttributes("Helvetica", 12)));
    // One paragraph of 200 K characters in runs of two fonts, all changed.
    vx::AttributedString paragraph;
    for (int i = 0; i < 2000; ++i)
        paragraph.append(vx::AttributedString(QStringLiteral("ab cd ").repeated(17),
            fontAttributes(i % 2 ? "Courier" : "Helvetica", 12, i % 3 == 0)));
    paragraph.append(
        vx::AttributedString(QStringLiteral("\nlast  line"), fontAttributes("Times", 12)));

    for (const vx::AttributedString &sampleText : { list, paragraph }) {
        VXTextView reference;
        vx::TextDocumentBridge::toDocument(sampleText, reference.document());
        reference.applyCleanerToRanges(Uppercase, { { 0, reference.textLength() } });
        const vx::AttributedString expected = reference.attributedText();
        setText(sampleText);
        const vx::AttributedString original = view.attributedText();
        outcomes.clear();
        view.setSelectedRanges({ { 0, 0 } });
        view.applyCleaner(Uppercase);
        ASSERT_TRUE(finished());
        EXPECT_EQ(view.attributedText(), expected);
        view.undo();
        ASSERT_TRUE(historyDone());
        EXPECT_EQ(view.attributedText(), original);
        view.redo();
        ASSERT_TRUE(historyDone());
        EXPECT_EQ(view.attributedText(), expected);
    }
}

TEST_F(TextViewTest, PastedPlainTextComesInWithLineFeedsAndRichTextAsItIs)
{
    QMimeData crlf;
    crlf.setText(QStringLiteral("a\r\nb\r\nc"));
    view.insertFromMimeData(&crlf);
    QMimeData cr;
    cr.setText(QStringLiteral("\rd"));
    view.insertFromMimeData(&cr);
    EXPECT_EQ(view.attributedText().string(), QStringLiteral("a\nb\nc\nd"));

    view.clear();
    QMimeData html;
    html.setHtml(QStringLiteral("<b>strong</b> words"));
    html.setText(QStringLiteral("strong words"));
    view.insertFromMimeData(&html);
    const vx::AttributedString text = view.attributedText();
    EXPECT_EQ(text.string(), QStringLiteral("strong words"));
    EXPECT_TRUE(fontAt(text, 0).bold);
    EXPECT_FALSE(fontAt(text, 8).bold);
}

TEST_F(TextViewTest, PastedRtfKeepsItsFontsInRichTextAndGivesPlainTextItsCharacters)
{
    // As a word processor (or xclip -t text/rtf) offers it: RTF and nothing else.
    QMimeData rtf;
    rtf.setData(QStringLiteral("text/rtf"),
        R"({\rtf1\ansi{\fonttbl{\f0 Times;}{\f1 Courier;}}\f0\fs36 big\par\f1\fs20 small\par})");
    ASSERT_TRUE(view.canInsertFromMimeData(&rtf));

    view.setRichText(true);
    setText(vx::AttributedString(QStringLiteral("[]"), fontAttributes("Helvetica", 12)));
    view.setSelectedRanges({ { 1, 0 } });
    view.insertFromMimeData(&rtf);
    const vx::AttributedString text = view.attributedText();
    EXPECT_EQ(text.string(), QStringLiteral("[big\nsmall\n]"));
    EXPECT_EQ(fontAt(text, 1).family, QStringLiteral("Times"));
    EXPECT_EQ(fontAt(text, 1).pointSize, 18);
    EXPECT_EQ(fontAt(text, 5).family, QStringLiteral("Courier"));
    EXPECT_EQ(fontAt(text, 5).pointSize, 10);
    view.undo();
    EXPECT_EQ(plain(), QStringLiteral("[]"));

    view.setRichText(false);
    view.clear();
    view.insertFromMimeData(&rtf);
    EXPECT_EQ(plain(), QStringLiteral("big\nsmall\n"));

    // Plain text offered beside it wins in a plain view; unreadable RTF pastes nothing.
    view.clear();
    QMimeData both;
    both.setData(QStringLiteral("text/rtf"), rtf.data(QStringLiteral("text/rtf")));
    both.setText(QStringLiteral("plain words"));
    view.insertFromMimeData(&both);
    EXPECT_EQ(plain(), QStringLiteral("plain words"));
    view.clear();
    view.setRichText(true);
    QMimeData broken;
    broken.setData(QStringLiteral("text/rtf"), "not rtf at all");
    view.insertFromMimeData(&broken);
    EXPECT_EQ(plain(), QString());
}

// A plain view takes the text of HTML offered alone (a browser's or mail program's selection
// as some put it), its paragraphs and line breaks as line feeds, its pictures left out.
TEST_F(TextViewTest, PlainViewTakesTheTextOfHtmlOfferedAlone)
{
    view.setRichText(false);
    setText(vx::AttributedString(QStringLiteral("[]")));
    view.setSelectedRanges({ { 1, 0 } });
    QMimeData html;
    html.setHtml(QStringLiteral("<p><b>first</b> paragraph</p><p>second<br>line "
                                "<img src=\"data:image/png;base64,AAAA\"></p>"));
    ASSERT_FALSE(html.hasText());
    ASSERT_TRUE(view.canInsertFromMimeData(&html));
    view.insertFromMimeData(&html);
    EXPECT_EQ(plain(), QStringLiteral("[first paragraph\nsecond\nline ]"));
    view.undo();
    EXPECT_EQ(plain(), QStringLiteral("[]"));
}

// HTML nested far deeper than Qt reads in good time, pasted or dropped into a rich or a plain
// view as a browser or another program offers it, or as Qt's own rich text: what comes in is
// nested no deeper than Qt reads quickly, its text kept.
TEST_F(TextViewTest, DeeplyNestedHtmlComesInBoundedWithItsText)
{
    for (const vxtest::NestedHtml &kind : vxtest::nestedHtmlKinds()) {
        const QString html = vxtest::nestedHtml(kind, 20000);
        for (const char *form : { "text/html", "application/x-qrichtext", "plain view" }) {
            SCOPED_TRACE(std::string(kind.name) + ", " + form);
            view.clear();
            const bool rich = std::string_view(form) != "plain view";
            view.setRichText(rich);
            QMimeData data;
            data.setData(QString::fromLatin1(rich ? form : "text/html"), html.toUtf8());
            view.insertFromMimeData(&data);
            const QString text = plain();
            const qsizetype deep = text.indexOf(QLatin1String("deep text"));
            EXPECT_GT(deep, text.indexOf(QLatin1String("Before")));
            EXPECT_GT(text.indexOf(QLatin1String("After")), deep);
            EXPECT_LE(vxtest::documentNesting(*view.document()), vx::Html::MaxHtmlNesting);
        }
    }
}

class TextViewDrops : public TextViewTest
{
protected:
    void SetUp() override
    {
        DocumentController::sharedDocumentController().setApplicationFileHandler(
            [this](const QString &path) {
                handedToApplication.append(path);
                return true;
            });
        writeFile(textFile, "dropped text");
        writeFile(otherFile, "# notes");
        writeFile(workflowFile, "#!/bin/sh\ncat\n");
    }
    void TearDown() override
    {
        DocumentController &controller = DocumentController::sharedDocumentController();
        controller.setApplicationFileHandler(nullptr);
        for (Document *document : controller.documents()) {
            document->textStorage()->setModified(false);
            controller.canCloseDocument(document);
        }
    }
    void drop(const QStringList &files, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &file : files)
            urls.append(QUrl::fromLocalFile(file));
        data.setUrls(urls);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        view.dropEvent(&event);
    }
    bool opened(const QString &path) const
    {
        return DocumentController::sharedDocumentController().documentForFile(path) != nullptr;
    }

    QTemporaryDir folder;
    const QString textFile = folder.filePath(QStringLiteral("dropped.txt"));
    const QString otherFile = folder.filePath(QStringLiteral("notes.md"));
    const QString workflowFile = folder.filePath(QStringLiteral("tool.workflow"));
    QStringList handedToApplication;
};

TEST_F(TextViewDrops, OpenTheFirstFileWithAKnownExtension)
{
    drop({ otherFile, textFile, workflowFile });
    // Read on a worker, as the open panel's files are: the drop returns at once.
    EXPECT_TRUE(DocumentController::sharedDocumentController().isOpening(textFile));
    ASSERT_TRUE(waitFor([&] { return opened(textFile); }));
    EXPECT_FALSE(opened(otherFile));
    EXPECT_TRUE(handedToApplication.isEmpty());
}

TEST_F(TextViewDrops, HandCleanerFilesToTheApplication)
{
    drop({ workflowFile, textFile });
    EXPECT_EQ(handedToApplication, QStringList { workflowFile });
    EXPECT_FALSE(opened(textFile));
}

TEST_F(TextViewDrops, FollowTheModifierKeys)
{
    // Other files are left to the text edit, unless Alt takes the first one whatever it is.
    drop({ otherFile });
    EXPECT_FALSE(opened(otherFile));
    drop({ otherFile }, Qt::AltModifier);
    EXPECT_TRUE(waitFor([&] { return opened(otherFile); }));
    // With Ctrl (the Command key) nothing is opened.
    drop({ textFile }, Qt::ControlModifier);
    EXPECT_FALSE(opened(textFile));
    EXPECT_TRUE(handedToApplication.isEmpty());
}

// Pictures a person puts into the text: files dragged from a file manager, image data on the
// clipboard, HTML that shows a local file. Each comes in at the caret as a picture the text
// holds, a pixel as the view shows one, in one step of the undo history.
class TextViewPictures : public TextViewDrops
{
protected:
    void SetUp() override
    {
        TextViewDrops::SetUp();
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(pictureFile, "PNG"));
        view.setRichText(true);
    }
    // The pictures of the text, in order.
    QList<vx::TextAttachment> pictures() const
    {
        QList<vx::TextAttachment> found;
        const vx::AttributedString text = view.attributedText();
        for (qsizetype i = 0; i < text.length(); ++i) {
            if (text.string()[i] == QChar(vx::AttachmentCharacter))
                found.append(text.attributeAt(QString::fromLatin1(vx::AttachmentAttributeName), i)
                                 .value<vx::TextAttachment>());
        }
        return found;
    }
    // The picture file as the text holds it: 20 by 10 pixels are 15 by 7.5 points.
    vx::TextAttachment expected(const QString &name) const
    {
        return vx::TextAttachment { name, readFile(pictureFile), 15.0, 7.5 };
    }

    const QString pictureFile = folder.filePath(QStringLiteral("red.png"));
    vx::ScopedScriptedAlerts alerts;
};

TEST_F(TextViewPictures, ComeInFromFilesImageDataAndHtml)
{
    // Dropped at the start of the text.
    setText(vx::AttributedString(QStringLiteral("[]"), fontAttributes("Helvetica", 12)));
    view.setSelectedRanges({ { 1, 0 } });
    drop({ pictureFile });
    EXPECT_EQ(plain(), QStringLiteral("\uFFFC[]"));
    EXPECT_EQ(pictures(), QList { expected(QStringLiteral("red.png")) });
    EXPECT_EQ(fontAt(view.attributedText(), 0).family, QStringLiteral("Helvetica"));
    view.undo();
    EXPECT_EQ(plain(), QStringLiteral("[]"));

    // PNG data as it is on the clipboard; an image only Qt's own type holds, made a PNG.
    // Pasted at the caret.
    view.setSelectedRanges({ { 1, 0 } });
    QMimeData png;
    png.setData(QStringLiteral("image/png"), readFile(pictureFile));
    ASSERT_TRUE(view.canInsertFromMimeData(&png));
    view.insertFromMimeData(&png);
    EXPECT_EQ(plain(), QStringLiteral("[\uFFFC]"));
    QMimeData image;
    image.setImageData(QImage(pictureFile));
    view.insertFromMimeData(&image);
    const QList<vx::TextAttachment> pasted = pictures();
    ASSERT_EQ(pasted.size(), 2);
    EXPECT_EQ(pasted[0], expected(QStringLiteral("Picture.png")));
    EXPECT_EQ(vx::imageHeaderSize(pasted[1].data), QSize(20, 10));
    EXPECT_EQ(vx::shownPictureSize(pasted[1]), QSizeF(15.0, 7.5));

    // A local file an image of HTML shows is read into the text at the size the HTML gives;
    // an address on the network is never fetched, and shows nothing.
    view.clear();
    QMimeData html;
    html.setHtml(
        QStringLiteral("a<img src=\"%1\" width=\"40\"><img src=\"https://example.com/x.png\">b")
            .arg(QUrl::fromLocalFile(pictureFile).toString()));
    view.insertFromMimeData(&html);
    EXPECT_EQ(plain(), QStringLiteral("a\uFFFCb"));
    vx::TextAttachment shown = expected(QStringLiteral("red.png"));
    shown.width = 30.0;
    shown.height = 15.0;
    EXPECT_EQ(pictures(), QList { shown });

    // A file that is no picture among them: the drop is no picture drop.
    view.clear();
    drop({ pictureFile, otherFile });
    EXPECT_TRUE(pictures().isEmpty());
    EXPECT_TRUE(alerts->shown().isEmpty());
}

// Pictures a paste refers to but does not hold are said once, after the paste, by name: the
// FIFO and the file that is no picture of pasted HTML (the FIFO never waited on), the file
// references of pasted RTF. The rest of the text comes in.
TEST_F(TextViewPictures, PastesSayWhichPicturesTheyLeftOut)
{
    const QString fifo = folder.filePath(QStringLiteral("fifo.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString notPicture = folder.filePath(QStringLiteral("notes.png"));
    writeFile(notPicture, "no picture");
    QMimeData html;
    html.setHtml(
        QStringLiteral("a<img src=\"%1\"><img src=\"%2\"><img src=\"%3\">b")
            .arg(QUrl::fromLocalFile(fifo).toString(), QUrl::fromLocalFile(notPicture).toString(),
                QUrl::fromLocalFile(pictureFile).toString()));
    view.insertFromMimeData(&html);
    EXPECT_EQ(plain(), QStringLiteral("a\uFFFCb"));
    ASSERT_TRUE(waitFor([&] { return alerts->shown().size() == 1; }));
    EXPECT_TRUE(alerts->shown()[0].informativeText.contains(fifo));
    EXPECT_TRUE(alerts->shown()[0].informativeText.contains(notPicture));
    EXPECT_FALSE(alerts->shown()[0].informativeText.contains(pictureFile));

    view.clear();
    QMimeData rtf;
    rtf.setData(QStringLiteral("text/rtf"), "{\\rtf1\\ansi c{{\\NeXTGraphic away.png}\\'ac}d}");
    view.insertFromMimeData(&rtf);
    EXPECT_EQ(plain(), QStringLiteral("cd"));
    ASSERT_TRUE(waitFor([&] { return alerts->shown().size() == 2; }));
    EXPECT_TRUE(alerts->shown()[1].informativeText.contains(QLatin1String("away.png")));
}

TEST_F(TextViewPictures, PlainTextSaysWhyItTakesNone)
{
    view.setRichText(false);
    setText(vx::AttributedString(QStringLiteral("plain")));
    QMimeData png;
    png.setData(QStringLiteral("image/png"), readFile(pictureFile));
    view.insertFromMimeData(&png);
    drop({ pictureFile });
    ASSERT_TRUE(waitFor([&] { return alerts->shown().size() == 2; }));
    EXPECT_EQ(alerts->shown()[0].messageText,
        QStringLiteral("The picture can\u2019t be put into plain text."));
    EXPECT_EQ(plain(), QStringLiteral("plain"));
    EXPECT_FALSE(view.document()->isUndoAvailable());
}

// What a rich selection hands on, copied or dragged, carries its pictures at their size: into
// another view of the suite (by its RTF), into Qt's own text box and the browsers (by HTML
// whose pictures are data), and as PNG when the selection is the picture alone.
TEST_F(TextViewPictures, GoWithTheTextThatIsCopiedOrDragged)
{
    setText(vx::AttributedString(QStringLiteral("one  two"), fontAttributes("Helvetica", 12)));
    view.setSelectedRanges({ { 4, 0 } });
    QMimeData png;
    png.setData(QStringLiteral("image/png"), readFile(pictureFile));
    view.insertFromMimeData(&png);
    ASSERT_EQ(plain(), QStringLiteral("one \uFFFC two"));
    view.selectAll();
    const std::unique_ptr<QMimeData> copied(view.createMimeDataFromSelection());
    EXPECT_EQ(copied->text(), QStringLiteral("one  two"));
    EXPECT_TRUE(copied->data(QStringLiteral("text/rtf")).contains("\\pngblip"));
    EXPECT_TRUE(copied->html().contains(QStringLiteral("src=\"data:image/png;base64,")));
    EXPECT_FALSE(copied->html().contains(QStringLiteral("vxattachment:")));
    EXPECT_FALSE(copied->hasFormat(QStringLiteral("image/png")));

    // Pasted into another rich view of the suite, at the size it was shown.
    TestView other;
    other.setRichText(true);
    other.insertFromMimeData(copied.get());
    const vx::AttributedString pasted = other.attributedText();
    EXPECT_EQ(pasted.string(), QStringLiteral("one \uFFFC two"));
    const auto picture = pasted.attributeAt(QString::fromLatin1(vx::AttachmentAttributeName), 4)
                             .value<vx::TextAttachment>();
    EXPECT_EQ(picture.data, readFile(pictureFile));
    EXPECT_EQ(vx::shownPictureSize(picture), QSizeF(15.0, 7.5));

    // Into a text box of any Qt program, by its HTML.
    QTextEdit box;
    box.insertHtml(copied->html());
    const QTextBlock block = box.document()->firstBlock();
    QTextImageFormat image;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            image = it.fragment().charFormat().toImageFormat();
    ASSERT_TRUE(image.isValid());
    EXPECT_DOUBLE_EQ(image.width(), 20.0);
    EXPECT_FALSE(qvariant_cast<QImage>(
        box.document()->resource(QTextDocument::ImageResource, QUrl(image.name())))
                     .isNull());

    // The picture alone is a picture to an image editor too.
    view.setSelectedRanges({ { 4, 1 } });
    const std::unique_ptr<QMimeData> alone(view.createMimeDataFromSelection());
    EXPECT_EQ(alone->data(QStringLiteral("image/png")), readFile(pictureFile));
    EXPECT_TRUE(alone->text().isEmpty());
    // A plain view takes none, and says why.
    TestView plainView;
    plainView.setRichText(false);
    plainView.insertFromMimeData(alone.get());
    ASSERT_TRUE(waitFor([&] { return !alerts->shown().isEmpty(); }));
    EXPECT_EQ(alerts->shown().constLast().messageText,
        QStringLiteral("The picture can\u2019t be put into plain text."));
    EXPECT_EQ(plainView.toPlainText(), QString());
}

// A file no text can take in, dropped or pasted, is refused with the reason rather than coming
// in as its address; a folder or a file that is no picture still does.
TEST_F(TextViewPictures, FilesNoTextTakesAreRefusedWithTheReason)
{
    const QString fifo = folder.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = folder.filePath(QStringLiteral("huge.png"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 30)); // sparse: no gigabyte is written
    }
    struct Case {
        QString file;
        QString reason;
    };
    const QList<Case> cases {
        { fifo, QStringLiteral("\u201cpipe\u201d is no regular file") },
        { QStringLiteral("/dev/zero"), QStringLiteral("\u201czero\u201d is no regular file") },
        { huge, QStringLiteral("\u201chuge.png\u201d is larger than 64 MB") },
    };
    for (const bool rich : { true, false }) {
        view.setRichText(rich);
        for (const Case &refused : cases) {
            SCOPED_TRACE(refused.file.toStdString() + (rich ? " rich" : " plain"));
            setText(vx::AttributedString(QStringLiteral("[]"), fontAttributes("Helvetica", 12)));
            view.setSelectedRanges({ { 1, 0 } });
            const qsizetype before = alerts->shown().size();
            drop({ refused.file });
            ASSERT_TRUE(waitFor([&] { return alerts->shown().size() == before + 1; }));
            const vx::Alert &alert = alerts->shown().constLast();
            EXPECT_EQ(
                alert.messageText, QStringLiteral("The file can\u2019t be put into the text."));
            EXPECT_TRUE(alert.informativeText.startsWith(refused.reason))
                << alert.informativeText.toStdString();
            EXPECT_EQ(plain(), QStringLiteral("[]"));
            // Pasted as a file manager copies files, the same.
            QMimeData copied;
            copied.setUrls({ QUrl::fromLocalFile(refused.file) });
            view.insertFromMimeData(&copied);
            ASSERT_TRUE(waitFor([&] { return alerts->shown().size() == before + 2; }));
            EXPECT_EQ(plain(), QStringLiteral("[]"));
        }
    }
    // Among other files, the whole drop is refused, each reason told.
    view.setRichText(true);
    const qsizetype before = alerts->shown().size();
    drop({ pictureFile, fifo, huge });
    ASSERT_TRUE(waitFor([&] { return alerts->shown().size() == before + 1; }));
    EXPECT_EQ(alerts->shown().constLast().messageText,
        QStringLiteral("The files can\u2019t be put into the text."));
    EXPECT_TRUE(pictures().isEmpty());

    // A folder and a text file still come in as before: no alert.
    drop({ folder.path(), otherFile });
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts->shown().size(), before + 1);
}

// Ctrl+End in a rich text Qt has not laid out to its end waits while the layout goes on a step
// per turn of the event loop, rather than laying all of the rest out at once; a key typed after
// it waits too, and goes in at the end.
TEST_F(TextViewTest, KeysToTheEndOfATextNotLaidOutWaitForTheLayout)
{
    const QString text = (QStringLiteral("word ").repeated(199) + u'\n').repeated(1500);
    view.setRichText(true);
    // A document the view takes, as it takes one opened, is laid out anew a step at a time.
    auto *document = new QTextDocument(&view);
    vx::TextDocumentBridge::toDocument(vx::AttributedString(text), document);
    view.setDocument(document);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(waitFor([&] { return !view.document()->pageSize().isNull(); }));
    ASSERT_GE(LaidOutText::firstNotLaidOut(*view.document()), 0);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&view, QStringLiteral("X"));
    EXPECT_GE(LaidOutText::firstNotLaidOut(*view.document()), 0);
    EXPECT_EQ(plain(), text);
    ASSERT_TRUE(waitFor([&] { return plain() == text + u'X'; }));
    EXPECT_EQ(view.textCursor().position(), text.size() + 1);
}

// A rich text taller than Qt's text edit reckons right (21 million points) is laid out to its
// end once, not again and again, and scrolls to its end.
TEST_F(TextViewTest, ATextTooTallForQtsReckoningIsLaidOutOnceAndScrollsToItsEnd)
{
    // A word a line, each line 150 points or so, 25 million points in all.
    const QFont font(QStringLiteral("DejaVu Sans"), 100);
    const int lines = int(25'000'000 / QFontMetricsF(font).lineSpacing());
    const QString text = QStringLiteral("word\n").repeated(lines);
    view.setRichText(true);
    auto *document = new QTextDocument(&view);
    document->setDefaultFont(font);
    vx::TextDocumentBridge::toDocument(vx::AttributedString(text), document);
    view.setDocument(document);
    view.resize(400, 400);
    view.show();
    ASSERT_TRUE(waitFor([&] { return !document->pageSize().isNull(); }));
    // Laid out anew from the start, the layout would come back to places it has passed.
    int laidOut = 0;
    bool laidOutAgain = false;
    ASSERT_TRUE(waitFor(
        [&] {
            const int now = LaidOutText::firstNotLaidOut(*document);
            laidOutAgain = laidOutAgain || (now >= 0 && now < laidOut);
            laidOut = now < 0 ? document->characterCount() : now;
            return now < 0 || laidOutAgain;
        },
        60'000));
    ASSERT_FALSE(laidOutAgain);
    const double height = document->documentLayout()->documentSize().height();
    ASSERT_GT(height, 21'474'836.0) << "not taller than Qt reckons right";
    QCoreApplication::processEvents();
    EXPECT_NEAR(view.verticalScrollBar()->maximum(), height - view.viewport()->height(), 2);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.textCursor().position(), text.size());
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

TEST(InvisibleCharacterMarks, MarksOfInvisibleCharacters)
{
    const struct {
        char16_t character;
        char16_t mark;
    } cases[] = { { u'\t', u'\u2192' }, { u'\n', u'\u00B6' }, { u'\f', u'\u21CB' },
        { u' ', u'\u00B7' }, { u'\u00A0', u'\u2051' }, { u'\u21E4', u'\u2192' },
        { u'\u21E5', u'\u2192' }, { u'a', 0 }, { u'\u0007', 0 } };
    for (const auto &c : cases)
        EXPECT_EQ(InvisibleCharacterMarks::markForCharacter(QChar(c.character)), QChar(c.mark))
            << int(c.character);
}

// A paint looks at the lines it shows, however long their paragraph: in one paragraph of 150 K
// characters, a band of three lines is a few hundred characters, and every mark found is on
// them. A real line end gets its mark; a break only shown gets none.
TEST(InvisibleCharacterMarks, AreFoundOnlyOnTheLinesOfTheArea)
{
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    document.setPlainText(QStringLiteral("ab ").repeated(50'000) + QStringLiteral("\nend"));
    document.setTextWidth(400);
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    // Asked where the last paragraph stands, the layout lays out all of the text.
    layout->blockBoundingRect(document.lastBlock());
    const QTextBlock paragraph = document.begin();
    const QRectF bounds = layout->blockBoundingRect(paragraph);
    const QTextLayout *lines = paragraph.layout();
    ASSERT_GT(lines->lineCount(), 1000);
    const QTextLine first = lines->lineAt(500);
    const QTextLine last = lines->lineAt(502);
    const QRectF area(0, bounds.top() + first.y() + 1, 400, last.y() - first.y());
    const int onLines = first.textLength() + lines->lineAt(501).textLength() + last.textLength();

    InvisibleCharacterMarks marks;
    qsizetype looked = 0;
    const std::vector<InvisibleCharacterMarks::Mark> found = marks.marksIn(document, area, &looked);
    EXPECT_EQ(looked, onLines);
    ASSERT_FALSE(found.empty());
    for (const InvisibleCharacterMarks::Mark &mark : found) {
        EXPECT_EQ(mark.mark, QChar(0x00B7));
        EXPECT_GE(mark.at.y(), area.top());
        EXPECT_LE(mark.at.y(), area.bottom() + last.height());
    }

    // "one two\nthree" with a break shown after "one ": the line end alone is marked.
    QTextDocument shown;
    shown.setPlainText(DisplayBreaks::withBreaks(QStringLiteral("one two\nthree"), { 4 }));
    DisplayBreaks::mark(&shown, { 4 });
    shown.setTextWidth(400);
    shown.documentLayout()->blockBoundingRect(shown.lastBlock());
    QString drawn;
    for (const InvisibleCharacterMarks::Mark &mark : marks.marksIn(shown, QRectF(0, 0, 400, 1000)))
        drawn.append(mark.mark);
    EXPECT_EQ(drawn, QStringLiteral("\u00B7\u00B6"));
}

class InvisiblesDrawing : public TextViewTest
{
protected:
    void SetUp() override
    {
        view.resize(300, 120);
        view.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        setColor(vx::Color::deviceRgb(1, 0, 0));
    }
    void TearDown() override
    {
        vx::UserDefaults::standard().removeObject(DocumentDefaults::InvisiblesColorKey);
        InvisibleCharacterMarks::UpdateInvisiblesAttributes();
    }
    static void setColor(const vx::Color &color)
    {
        vx::UserDefaults::standard().setObject(
            vx::TypedStream::writeColor(color), DocumentDefaults::InvisiblesColorKey);
        InvisibleCharacterMarks::UpdateInvisiblesAttributes();
    }
    // Pixels close to the colour, which only the marks are drawn in.
    int pixelsOf(QColor wanted)
    {
        const QImage image = view.viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (qAbs(pixel.red() - wanted.red()) < 60
                    && qAbs(pixel.green() - wanted.green()) < 60
                    && qAbs(pixel.blue() - wanted.blue()) < 60)
                    ++count;
            }
        return count;
    }
};

TEST_F(InvisiblesDrawing, MarksAreDrawnInTheInvisiblesColourOnlyWhenShown)
{
    setText(vx::AttributedString(QStringLiteral("a b\tc\n")));
    view.setShowsInvisibleCharacters(false);
    EXPECT_EQ(pixelsOf(Qt::red), 0);
    view.setShowsInvisibleCharacters(true);
    EXPECT_GT(pixelsOf(Qt::red), 0);
}

TEST_F(InvisiblesDrawing, UnknownCharactersOnlyWhenAsked)
{
    setText(vx::AttributedString(QStringLiteral("\u0007")));
    for (const bool unknowns : { false, true }) {
        const ScopedSetting setting(DocumentDefaults::DisplayUnknownsKey, unknowns);
        view.setShowsInvisibleCharacters(true);
        EXPECT_EQ(view.layoutManager().showUnknowns(), unknowns);
        EXPECT_EQ(pixelsOf(Qt::red) > 0, unknowns);
    }
}

TEST_F(InvisiblesDrawing, ChangedColourIsTakenWhenTheNotificationArrives)
{
    setText(vx::AttributedString(QStringLiteral("a b c d e f")));
    view.setShowsInvisibleCharacters(true);
    ASSERT_GT(pixelsOf(Qt::red), 0);
    vx::UserDefaults::standard().setObject(
        vx::TypedStream::writeColor(vx::Color::deviceRgb(0, 0, 1)),
        DocumentDefaults::InvisiblesColorKey);
    ASSERT_TRUE(vx::DistributedNotificationCenter::shared().post(
        QStringLiteral("VXInvisiblesColorChangedNotification")));
    ASSERT_TRUE(
        waitFor([] { return InvisibleCharacterMarks::invisiblesColor() == QColor(Qt::blue); }));
    EXPECT_EQ(pixelsOf(Qt::red), 0);
    EXPECT_GT(pixelsOf(Qt::blue), 0);
}

} // namespace
