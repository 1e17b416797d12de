/*
 * Checks how the text view marks a found range: where the marking's rectangles lie, how it pops
 * and fades, what ends it early, and what its drawing leaves alone. The tests work on a shown view
 * holding one known text, so character positions can be written as plain numbers. Expected places
 * come from the view's own caret rectangles, not from fixed pixels, which keeps them independent
 * of the font. Apart from the tests of refused ranges and of the running clock, ranges are shown
 * through a helper that freezes the animation once the pop is over, so elapsed time cannot end the
 * marking during a check.
 */
#include "src/documents/textview/findindicator.h"
#include "src/documents/textview/vxtextview.h"

#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

// The first paragraph fills positions 0 to 43, its break is 44 and the second paragraph starts at
// 45; the whole is 64 characters long. The ranges in the tests are counted from this, so a change
// of wording means recounting them.
const QString Sample
    = QStringLiteral("The quick brown fox jumps over the lazy dog.\nA second paragraph.");

class FindIndicatorTest : public ::testing::Test
{
protected:
    // The wrap mode and size come before the text because the rectangles depend on where lines
    // break. Setting plain text also clears the undo history and the modified flag, which the
    // drawing test later expects to find untouched.
    void SetUp() override
    {
        view.setLineWrapMode(QTextEdit::WidgetWidth);
        view.resize(400, 160);
        view.show();
        view.setPlainText(Sample);
    }

    FindIndicator &indicator() { return *view.findIndicator(); }
    // Shows the indicator and stops its clock at the moment the pop has settled, so that
    // nothing but what a test does can end it.
    void showSettled(vx::Range range)
    {
        view.showFindIndicatorForRange(range);
        // Pausing comes first, since a running clock would move on with the next turn of the event
        // loop. A paused animation still takes a new time and updates its value from it.
        indicator().animation().pause();
        indicator().animation().setCurrentTime(FindIndicator::PopDuration);
    }
    // The rectangle is in viewport coordinates at the present scroll position, so it has to be
    // asked for after any scroll or resize, not kept from before.
    QRect caretAt(int position) const
    {
        QTextCursor cursor(view.document());
        cursor.setPosition(position);
        return view.cursorRect(cursor);
    }
    // The match's rectangle begins at the caret before its first character and ends at the
    // caret after its last, on the caret's line.
    void expectSpans(const QRectF &rect, int from, int to)
    {
        // Both positions must lie on one line, as only the start's top and bottom are compared.
        // The tolerance of 1.5 takes in rounding and the integer rectangle's bottom(), which is
        // one less than top plus height.
        const QRect start = caretAt(from);
        const QRect end = caretAt(to);
        EXPECT_NEAR(rect.left(), start.left(), 1.5);
        EXPECT_NEAR(rect.top(), start.top(), 1.5);
        EXPECT_NEAR(rect.bottom(), start.bottom(), 1.5);
        EXPECT_NEAR(rect.right(), end.left(), 1.5);
    }

    // The test framework builds a new fixture for each test, so a size, palette or document set in
    // one does not reach the next.
    VXTextView view;
};

TEST_F(FindIndicatorTest, CoversTheMatchOnEachOfItsLines)
{
    showSettled({ 4, 5 }); // "quick"
    ASSERT_TRUE(indicator().isVisible());
    QList<QRectF> rects = indicator().textRects();
    ASSERT_EQ(rects.size(), 1);
    expectSpans(rects[0], 4, 9);
    EXPECT_TRUE(indicator().paintedArea().contains(rects[0]));

    // Across a paragraph break: the end of the first line and the start of the second.
    showSettled({ 40, 6 }); // "dog.\nA"
    rects = indicator().textRects();
    // Position 44 is the break itself and has no rectangle: the range 40 to 46 gives 40 to 44 on
    // one line and 45 to 46 on the next.
    ASSERT_EQ(rects.size(), 2);
    expectSpans(rects[0], 40, 44);
    expectSpans(rects[1], 45, 46);

    // A match the view wraps gets one rectangle per line, each on its own line.
    view.resize(140, 300);
    showSettled({ 4, 30 }); // "quick brown fox jumps over the"
    rects = indicator().textRects();
    // How many lines there are depends on the font, so only the ends of the match and the order of
    // its lines are checked.
    ASSERT_GE(rects.size(), 2);
    EXPECT_NEAR(rects.first().left(), caretAt(4).left(), 1.5);
    EXPECT_NEAR(rects.first().top(), caretAt(4).top(), 1.5);
    EXPECT_NEAR(rects.last().right(), caretAt(34).left(), 1.5);
    EXPECT_NEAR(rects.last().top(), caretAt(34).top(), 1.5);
    for (qsizetype i = 1; i < rects.size(); ++i)
        EXPECT_GE(rects[i].top(), rects[i - 1].bottom() - 0.5);

    // Resized, the text wraps anew and the indicator follows it.
    view.resize(600, 300);
    // The range is not shown again here: the rectangles must come from the indicator's own
    // response to the resize.
    ASSERT_TRUE(indicator().isVisible());
    rects = indicator().textRects();
    ASSERT_EQ(rects.size(), 1);
    expectSpans(rects[0], 4, 34);

    // Further down a scrolled text, on the lines as they are on screen now.
    view.setPlainText(QStringLiteral("line\n").repeated(60) + Sample);
    // The scrolling is done before the range is shown, because a scroll ends the indicator.
    QTextCursor end(view.document());
    end.movePosition(QTextCursor::End);
    view.setTextCursor(end);
    view.ensureCursorVisible();
    ASSERT_GT(view.verticalScrollBar()->value(), 0);
    // Sixty lines of five characters put 300 positions before the sample, so "quick" moves from 4
    // to 304.
    showSettled({ 304, 5 }); // "quick"
    rects = indicator().textRects();
    ASSERT_EQ(rects.size(), 1);
    expectSpans(rects[0], 304, 309);
    EXPECT_TRUE(view.viewport()->rect().contains(rects[0].toAlignedRect()));
}

TEST_F(FindIndicatorTest, NothingOutsideTheText)
{
    // An empty range, one ending at 70 in a text of 64, and one starting before the text.
    for (const vx::Range range :
        { vx::Range { 3, 0 }, vx::Range { 60, 10 }, vx::Range { -1, 2 } }) {
        view.showFindIndicatorForRange(range);
        EXPECT_FALSE(indicator().isVisible()) << range.location << "," << range.length;
        EXPECT_TRUE(indicator().paintedArea().isEmpty());
    }
}

TEST_F(FindIndicatorTest, PopsSettlesFadesAndEndsByItself)
{
    view.showFindIndicatorForRange({ 4, 5 });
    // The same reference is read again after the second showing, so the test counts on the view
    // keeping one indicator with one animation.
    QVariantAnimation &clock = indicator().animation();
    EXPECT_EQ(clock.state(), QAbstractAnimation::Running);
    clock.pause();

    clock.setCurrentTime(FindIndicator::PopDuration / 2);
    EXPECT_GT(indicator().scale(), 1.1);
    EXPECT_EQ(indicator().opacity(), 1.0);
    clock.setCurrentTime(FindIndicator::PopDuration);
    EXPECT_EQ(indicator().scale(), 1.0);
    clock.setCurrentTime(FindIndicator::FadeStart);
    EXPECT_EQ(indicator().opacity(), 1.0);
    // The wide bounds ask only that the fade is under way at its midpoint, not that it follows a
    // certain curve.
    clock.setCurrentTime((FindIndicator::FadeStart + FindIndicator::Lifetime) / 2);
    EXPECT_GT(indicator().opacity(), 0.2);
    EXPECT_LT(indicator().opacity(), 0.8);
    EXPECT_TRUE(indicator().isVisible());

    // Reaching its end stops a Qt animation even while it is paused, so no waiting is needed.
    clock.setCurrentTime(FindIndicator::Lifetime);
    EXPECT_FALSE(indicator().isVisible());
    EXPECT_EQ(clock.state(), QAbstractAnimation::Stopped);
    EXPECT_TRUE(indicator().paintedArea().isEmpty());

    // Shown again, it starts its life over.
    view.showFindIndicatorForRange({ 10, 5 });
    EXPECT_TRUE(indicator().isVisible());
    EXPECT_EQ(clock.state(), QAbstractAnimation::Running);
    EXPECT_LT(clock.currentTime(), FindIndicator::PopDuration);
}

TEST_F(FindIndicatorTest, GoesAwayWhenTheUserActsOrTheTextChanges)
{
    struct Case {
        const char *name;
        std::function<void(VXTextView &)> act;
        bool staysVisible;
    };
    // The cases share one view and their edits add up: after the typed letter, positions 4 to 9 no
    // longer spell "quick", which does not matter here. The new document has no added lines, so
    // cases that need to scroll belong before it.
    const QList<Case> cases {
        { "a typed letter", [](VXTextView &v) { QTest::keyClick(&v, Qt::Key_X); }, false },
        { "an arrow key", [](VXTextView &v) { QTest::keyClick(&v, Qt::Key_Right); }, false },
        { "a click",
            [](VXTextView &v) {
                QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
            },
            false },
        { "a scroll",
            [](VXTextView &v) {
                v.verticalScrollBar()->setValue(v.verticalScrollBar()->maximum());
            },
            false },
        { "the mouse wheel",
            [](VXTextView &v) {
                QWheelEvent wheel(QPointF(5, 5), v.viewport()->mapToGlobal(QPointF(5, 5)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(v.viewport(), &wheel);
            },
            false },
        { "a change by the program",
            [](VXTextView &v) { QTextCursor(v.document()).insertText(QStringLiteral("x")); },
            false },
        { "a new document", [](VXTextView &v) { v.setDocument(new QTextDocument(Sample, &v)); },
            false },
        // What does not move the text leaves it.
        { "Shift alone", [](VXTextView &v) { QTest::keyClick(&v, Qt::Key_Shift); }, true },
        { "underlines set in the layout",
            [](VXTextView &v) {
                // Formats set on the layout bypass the document's contents; marking the block
                // dirty only has it laid out and drawn again.
                const QTextBlock block = v.document()->firstBlock();
                QTextLayout::FormatRange underline { 4, 5, {} };
                underline.format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
                block.layout()->setFormats({ underline });
                v.document()->markContentsDirty(block.position(), block.length());
            },
            true },
        { "a resize", [](VXTextView &v) { v.resize(380, 150); }, true },
    };
    // Enough text to scroll.
    view.setPlainText(Sample + QStringLiteral("\nmore").repeated(40));
    view.setFocus();
    for (const Case &c : cases) {
        // Caret and scroll position are put back before showing, since either left over from the
        // last case could make the next action do nothing, and scrolling afterwards would itself
        // end the indicator.
        view.setTextCursor(QTextCursor(view.document()));
        view.verticalScrollBar()->setValue(0);
        showSettled({ 4, 5 });
        ASSERT_TRUE(indicator().isVisible()) << c.name;
        c.act(view);
        EXPECT_EQ(indicator().isVisible(), c.staysVisible) << c.name;
    }
}

TEST_F(FindIndicatorTest, DrawsDarkTextOnYellowAndTouchesNothingElse)
{
    // A multiple selection and find highlights beside it.
    QTextEdit::ExtraSelection highlight;
    highlight.cursor = QTextCursor(view.document());
    highlight.cursor.setPosition(10);
    highlight.cursor.setPosition(15, QTextCursor::KeepAnchor);
    highlight.format.setBackground(QColor(0xFE, 0xE1, 0xB7));
    view.setTemporaryHighlights({ highlight });
    view.setSelectedRanges({ { 0, 3 }, { 4, 5 } });
    const QList<QTextEdit::ExtraSelection> extraBefore = view.extraSelections();
    const int undoSteps = view.document()->availableUndoSteps();

    struct Theme {
        const char *name;
        QColor base;
        QColor text;
    };
    for (const Theme &theme : { Theme { "light", Qt::white, Qt::black },
             Theme { "dark", QColor(0x1E, 0x1E, 0x1E), QColor(0xEE, 0xEE, 0xEE) } }) {
        QPalette palette = view.palette();
        palette.setColor(QPalette::Base, theme.base);
        palette.setColor(QPalette::Text, theme.text);
        view.setPalette(palette);
        // The text as the view draws it, then with the indicator over it: each pixel of a
        // glyph stays where it was, dark on the yellow.
        view.findIndicator()->hide();
        // Taken with the indicator hidden, as the previous theme's round leaves it showing.
        const QImage plain = view.viewport()->grab().toImage();
        // "jumps" lies outside both the selections and the highlight at 10 to 15, so their colours
        // cannot enter the pixel counts.
        showSettled({ 20, 5 }); // "jumps"
        const QRect text = indicator().textRects().constFirst().toAlignedRect();
        const QImage picture = view.viewport()->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        int yellow = 0, light = 0, glyph = 0, glyphMoved = 0;
        for (int y = text.top() + 1; y < text.bottom(); ++y) {
            for (int x = text.left() + 1; x < text.right(); ++x) {
                // The grabbed image has device pixels, so a point of the view is scaled by the
                // ratio; at a ratio of 2, (10, 5) is read at (20, 10).
                const QPoint at = QPoint(x, y) * ratio;
                const QColor pixel = picture.pixelColor(at);
                if (pixel.blue() > 150)
                    ++light; // the page or light text showing through
                else if (pixel.red() > 200 && pixel.green() > 170)
                    ++yellow;
                // Only strong strokes count as glyph: on white the plain pixel must be darker than
                // 105, on the dark base of 30 lighter than 180. Faint smoothed edges are passed
                // over.
                if (std::abs(plain.pixelColor(at).lightness() - theme.base.lightness()) > 150) {
                    ++glyph;
                    if (pixel.lightness() > 120)
                        ++glyphMoved;
                }
            }
        }
        // Without this, a picture with no glyphs found would pass the next check as 0 out of 0.
        EXPECT_GT(glyph, 20) << theme.name;
        EXPECT_LE(glyphMoved, glyph / 10) << theme.name;
        EXPECT_EQ(light, 0) << theme.name;
        EXPECT_GT(yellow, text.width() * text.height() / 3) << theme.name;
    }

    EXPECT_EQ(view.document()->toPlainText(), Sample);
    EXPECT_EQ(view.document()->availableUndoSteps(), undoSteps);
    EXPECT_FALSE(view.document()->isModified());
    EXPECT_EQ(view.selectedRanges(), (QList<vx::Range> { { 0, 3 }, { 4, 5 } }));
    const QList<QTextEdit::ExtraSelection> extraAfter = view.extraSelections();
    // Equal sizes are required first, because the loop indexes both lists.
    ASSERT_EQ(extraAfter.size(), extraBefore.size());
    for (qsizetype i = 0; i < extraAfter.size(); ++i) {
        EXPECT_EQ(extraAfter[i].cursor.selectionStart(), extraBefore[i].cursor.selectionStart());
        EXPECT_EQ(extraAfter[i].cursor.selectionEnd(), extraBefore[i].cursor.selectionEnd());
        EXPECT_EQ(extraAfter[i].format, extraBefore[i].format);
    }
}

} // namespace
