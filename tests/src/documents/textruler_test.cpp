// The ruler of rich text views, offscreen: where its markers stand against the laid-out text,
// and what dragging and clicking on it, its alignment buttons and its line spacing do to the
// selected paragraphs and the undo history.

#include "documents_test_support.h"

#include "src/documents/ruler/rulerscale.h"
#include "src/documents/ruler/textruler.h"
#include "src/documents/textview/vxtextview.h"

#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

namespace
{

using Marker = RulerScale::Marker;
using Hit = RulerScale::Hit;

// Both long paragraphs use this text. The tests read its second line from the layout, so it must
// wrap at the width SetUp() gives the view.
const QString LongLine = QStringLiteral(
    "A paragraph long enough to wrap onto a second line, so that its first line and the "
    "lines after it show both of its left indents, and a few more words to be sure of it.");

// Each test gets a fresh view with three paragraphs, addressed by block number: 0 and 1 hold
// LongLine, 2 is short. The helpers read formats and markers anew on each call, so a test sees the
// state after its last edit.
class TextRulerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(640, 420);
        view.setRichText(true);
        view.setUsesRuler(true);
        view.setRulerVisible(true);
        view.show();
        // With inches the ruler snaps to eighths, 9 points each. The expected positions below,
        // such as 99 and 144, are multiples of that.
        scale()->setUnit(RulerScale::Unit::Inches);
        QTextCursor cursor(view.document());
        cursor.insertText(LongLine);
        cursor.insertBlock();
        cursor.insertText(LongLine);
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("The last paragraph."));
        // Without this the inserted text would itself be an undo step, and the checks that nothing
        // is left to undo after one undo would fail.
        view.document()->clearUndoRedoStacks();
        placeCursor(0);
    }

    RulerScale *scale() const { return view.ruler()->scale(); }
    QTextBlock block(int number) const { return view.document()->findBlockByNumber(number); }
    QTextBlockFormat format(int number) const { return block(number).blockFormat(); }

    void setFormat(int number, const std::function<void(QTextBlockFormat &)> &change)
    {
        // setBlockFormat() replaces the whole format, so the change is made on a copy of the
        // present one; whatever the caller leaves alone survives.
        QTextBlockFormat changed = format(number);
        change(changed);
        QTextCursor cursor(block(number));
        cursor.setBlockFormat(changed);
        // Preparing a paragraph must not count as a step either: undo in a test may only meet what
        // the ruler did.
        view.document()->clearUndoRedoStacks();
    }

    // The cursor in a paragraph, or a selection from the start of one into another.
    void placeCursor(int number, int selectFrom = -1)
    {
        QTextCursor cursor(view.document());
        if (selectFrom >= 0)
            cursor.setPosition(block(selectFrom).position());
        // The caret goes three characters in, not to the start, so the last paragraph of a
        // selection is really part of it. With selectFrom the anchor stays behind at that
        // paragraph's start and the caret ends up in the paragraph called number, which is the one
        // the markers show.
        cursor.setPosition(block(number).position() + 3,
            selectFrom >= 0 ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        view.setTextCursor(cursor);
    }

    // The scale's x of a document x, through the view's scrolling and its viewport.
    double scaleX(double documentX) const
    {
        // A document x of 200 in a view scrolled by 50 is at x 150 of the viewport; from there it
        // goes through global coordinates to the scale. The x is cut to whole pixels on the way,
        // hence the tolerance of 1 in the comparisons.
        const int scrolled = view.horizontalScrollBar()->value();
        return scale()
            ->mapFromGlobal(view.viewport()->mapToGlobal(QPoint(int(documentX) - scrolled, 0)))
            .x();
    }

    // Read from the present marker rectangle, so the point is out of date once a drag has moved
    // the marker.
    QPoint centre(Hit hit) const { return scale()->markerRect(hit).center().toPoint(); }

    // Pressing on a marker's centre and releasing at that point plus an offset moves the marker by
    // the offset, before snapping and limits. The ruler sees two moves within one press, yet the
    // whole drag has to end as a single undo step.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(scale(), Qt::LeftButton, {}, from);
        QTest::mouseMove(scale(), (from + to) / 2);
        QTest::mouseMove(scale(), to);
        QTest::mouseRelease(scale(), Qt::LeftButton, {}, to);
    }

    VXTextView view;
};

// The markers are compared with the lines Qt has laid out, not with the margins that were set, so
// an error in the ruler's own reckoning can't hide in the expected values.
TEST_F(TextRulerTest, MarkersStandWhereTheTextIsLaidOutAlsoWhenScrolled)
{
    // The first line starts at 36 + 18 = 54, the lines after it at 36. The four stops have a type
    // each, since each must be found at its position whatever its type.
    setFormat(0, [](QTextBlockFormat &format) {
        format.setLeftMargin(36);
        format.setTextIndent(18);
        format.setRightMargin(72);
        format.setTabPositions({ QTextOption::Tab(144, QTextOption::LeftTab),
            QTextOption::Tab(216, QTextOption::RightTab),
            QTextOption::Tab(288, QTextOption::CenterTab),
            QTextOption::Tab(360, QTextOption::DelimiterTab, u'.') });
    });
    for (const bool scrolled : { false, true }) {
        SCOPED_TRACE(scrolled ? "scrolled" : "not scrolled");
        if (scrolled) {
            // Wider than the view, so it scrolls sideways; the ruler must scroll with it.
            view.setLineWrapMode(QTextEdit::FixedPixelWidth);
            // The text is 800 wide in a view of 640, which leaves at least 160 to scroll.
            view.setLineWrapColumnOrWidth(800);
            view.horizontalScrollBar()->setValue(50);
            // A scroll bar clamps its value to its range. If there were too little to scroll, this
            // pass would quietly test less than it says.
            ASSERT_EQ(view.horizontalScrollBar()->value(), 50);
        }
        placeCursor(0);
        // Fetched in each pass, because the changed wrap mode lays the paragraph out again.
        const QTextLayout *layout = block(0).layout();
        ASSERT_GE(layout->lineCount(), 2);
        const double left = layout->position().x();
        const QTextLine first = layout->lineAt(0);
        const QTextLine second = layout->lineAt(1);
        EXPECT_NEAR(scale()->markerRect({ Marker::FirstLineIndent }).center().x(),
            scaleX(left + first.x()), 1);
        EXPECT_NEAR(
            scale()->markerRect({ Marker::LeftIndent }).center().x(), scaleX(left + second.x()), 1);
        // A line's width() is the room it was given, not the length of its words, so x + width is
        // the right indent even where the words end short of it.
        EXPECT_NEAR(scale()->markerRect({ Marker::RightIndent }).center().x(),
            scaleX(left + second.x() + second.width()), 1);
        for (const Marker marker :
            { Marker::FirstLineIndent, Marker::LeftIndent, Marker::RightIndent })
            EXPECT_EQ(scale()->markerAt(centre({ marker })), Hit { marker });
        // Tab positions count from the left edge of the layout, not from the left margin: the stop
        // at 144 is expected at left + 144 although the margin is 36.
        const double tabs[] = { 144, 216, 288, 360 };
        for (int tab = 0; tab < 4; ++tab) {
            EXPECT_NEAR(scale()->markerRect({ Marker::TabStop, tab }).center().x(),
                scaleX(left + tabs[tab]), 1)
                << tab;
            EXPECT_EQ(scale()->markerAt(centre({ Marker::TabStop, tab })),
                (Hit { Marker::TabStop, tab }));
        }
    }
    // Another paragraph, another set of markers.
    view.setLineWrapMode(QTextEdit::WidgetWidth);
    placeCursor(2);
    EXPECT_EQ(scale()->markers().leftIndent, 0);
    EXPECT_TRUE(scale()->markers().tabs.isEmpty());
}

TEST_F(TextRulerTest, EachIndentMarkerMovesItsOwnIndentWithinTheLine)
{
    // by is the drag in pixels. firstLine is the place of the first line from the left edge, that
    // is left margin plus text indent, while rightMargin is counted from the right.
    struct Case {
        const char *name;
        Marker marker;
        int by;
        double leftMargin, firstLine, rightMargin;
    };
    // The paragraph starts at 36 (left), 54 (first line), 72 from the right.
    const Case cases[] = {
        { "first line", Marker::FirstLineIndent, 36, 36, 90, 72 },
        { "left keeps the first line", Marker::LeftIndent, 72, 108, 54, 72 },
        { "right", Marker::RightIndent, -72, 36, 54, 144 },
        { "first line not left of the text", Marker::FirstLineIndent, -200, 36, 0, 72 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The format is set anew for each case, so no case builds on the drag before it.
        setFormat(0, [](QTextBlockFormat &format) {
            format.setLeftMargin(36);
            format.setTextIndent(18);
            format.setRightMargin(72);
        });
        placeCursor(0);
        const QPoint from = centre({ c.marker });
        // Dragging the left indent by 72 takes the margin from 36 to 108, and the text indent
        // becomes -54 to keep the first line at 54. Dragging the first line by -200 would put it
        // at -146; it stops at 0, with a text indent of -36.
        drag(from, from + QPoint(c.by, 0));
        EXPECT_DOUBLE_EQ(format(0).leftMargin(), c.leftMargin);
        EXPECT_DOUBLE_EQ(format(0).leftMargin() + format(0).textIndent(), c.firstLine);
        EXPECT_NEAR(format(0).rightMargin(), c.rightMargin, 0.01);
        EXPECT_DOUBLE_EQ(scale()->markers().leftIndent, c.leftMargin);
    }
    // The indents leave room for the lines.
    placeCursor(0);
    // Aims 40 pixels beyond the right indent, where no room for text would be left.
    drag(centre({ Marker::LeftIndent }), centre({ Marker::RightIndent }) + QPoint(40, 0));
    // markers().rightIndent is a position from the left edge, unlike rightMargin(), so it compares
    // directly with the left margin; at least 18 points must stay between them.
    EXPECT_LE(format(0).leftMargin(), scale()->markers().rightIndent - 18);
}

TEST_F(TextRulerTest, DraggingTheLeftIndentChangesTheSelectedParagraphsInOneUndoStep)
{
    setFormat(0, [](QTextBlockFormat &format) { format.setTextIndent(27); });
    setFormat(1, [](QTextBlockFormat &format) {
        format.setLeftMargin(36);
        format.setAlignment(Qt::AlignHCenter);
    });
    const QList<QTextBlockFormat> before { format(0), format(1), format(2) };
    placeCursor(1, 0);
    // The markers show the caret's paragraph, number 1, and not the first of the selection, whose
    // margin is 0.
    ASSERT_DOUBLE_EQ(scale()->markers().leftIndent, 36);

    const QPoint from = centre({ Marker::LeftIndent });
    // The marker goes from 36 to 108, and both paragraphs get that position. It is not a shift by
    // 72, which would leave paragraph 0 at 72.
    drag(from, from + QPoint(72, 0));
    EXPECT_DOUBLE_EQ(format(0).leftMargin(), 108);
    EXPECT_DOUBLE_EQ(format(1).leftMargin(), 108);
    // Each paragraph's first line stays where it was, and the rest of its format stays.
    EXPECT_DOUBLE_EQ(format(0).leftMargin() + format(0).textIndent(), 27);
    // The text indents make up for the new margin: 27 - 108 = -81 in paragraph 0 and 36 - 108 =
    // -72 here.
    EXPECT_DOUBLE_EQ(format(1).leftMargin() + format(1).textIndent(), 36);
    EXPECT_EQ(format(1).alignment(), Qt::AlignHCenter);
    EXPECT_EQ(format(2), before[2]);
    EXPECT_EQ(view.undoActionName(), QStringLiteral("Indentation"));
    EXPECT_EQ(view.textCursor().selectionStart(), block(0).position());

    view.undo();
    EXPECT_EQ(format(0), before[0]);
    EXPECT_EQ(format(1), before[1]);
    // One undo has to empty the history, which shows that the drag over two paragraphs was one
    // step.
    EXPECT_FALSE(view.document()->isUndoAvailable());
    // The markers move back with the undo.
    EXPECT_DOUBLE_EQ(scale()->markers().leftIndent, view.textCursor().blockFormat().leftMargin());
    EXPECT_NE(scale()->markers().leftIndent, 108);
}

TEST_F(TextRulerTest, ClickingAddsALeftTabStopThatMovesAndGoesWhenDraggedOff)
{
    placeCursor(1, 0);
    const int origin = int(scale()->origin());
    // A click lands on the nearest eighth of an inch.
    QTest::mouseClick(scale(), Qt::LeftButton, {}, QPoint(origin + 100, 17));
    for (int paragraph : { 0, 1 }) {
        // Asserted rather than expected, since the next lines index the list.
        ASSERT_EQ(format(paragraph).tabPositions().size(), 1) << paragraph;
        // 100 / 9 is about 11.1, so the click lands on the eleventh eighth: 11 * 9 = 99.
        EXPECT_DOUBLE_EQ(format(paragraph).tabPositions()[0].position, 99);
        EXPECT_EQ(format(paragraph).tabPositions()[0].type, QTextOption::LeftTab);
    }
    EXPECT_TRUE(format(2).tabPositions().isEmpty());
    EXPECT_EQ(view.undoActionName(), QStringLiteral("Tab Stops"));

    // Clicking the stop itself or beside the text adds nothing.
    QTest::mouseClick(scale(), Qt::LeftButton, {}, centre({ Marker::TabStop, 0 }));
    QTest::mouseClick(scale(), Qt::LeftButton, {}, QPoint(origin - 3, 17));
    EXPECT_EQ(format(1).tabPositions().size(), 1);

    // 45 is five eighths, so the stop goes from 99 to 144 in both selected paragraphs.
    drag(centre({ Marker::TabStop, 0 }), centre({ Marker::TabStop, 0 }) + QPoint(45, 0));
    // value(0) gives a default tab if the list is empty, so a lost stop fails the comparison
    // instead of indexing past the end.
    EXPECT_DOUBLE_EQ(format(0).tabPositions().value(0).position, 144);
    EXPECT_DOUBLE_EQ(format(1).tabPositions().value(0).position, 144);

    const QPoint at = centre({ Marker::TabStop, 0 });
    // Only the height changes: leaving the scale by 60 pixels removes the stop from both
    // paragraphs.
    drag(at, at + QPoint(0, -60));
    EXPECT_TRUE(format(0).tabPositions().isEmpty());
    EXPECT_TRUE(format(1).tabPositions().isEmpty());
    view.undo();
    EXPECT_EQ(format(1).tabPositions().size(), 1);
    EXPECT_EQ(scale()->markers().tabs, view.textCursor().blockFormat().tabPositions());
}

TEST_F(TextRulerTest, AlignmentButtonsAndLineSpacingChangeTheSelectionAndFollowTheCursor)
{
    TextRuler *ruler = view.ruler();
    placeCursor(1, 0);
    // The controls are found by object name, so renaming one in the ruler breaks this test. From
    // here on the name centre hides the fixture's centre().
    QToolButton *centre = ruler->findChild<QToolButton *>(QStringLiteral("alignCenter"));
    ASSERT_TRUE(centre);
    EXPECT_TRUE(ruler->findChild<QToolButton *>(QStringLiteral("alignLeft"))->isChecked());
    EXPECT_FALSE(centre->toolTip().isEmpty());
    // From the keyboard, as someone without a mouse would.
    centre->setFocus();
    QTest::keyClick(centre, Qt::Key_Space);
    EXPECT_EQ(format(0).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(format(1).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Paragraph 2 must not get an alignment at all; comparing the value would not tell an unset
    // one from an explicit left.
    EXPECT_FALSE(format(2).hasProperty(QTextFormat::BlockAlignment));
    EXPECT_TRUE(centre->isChecked());

    QTest::mouseClick(
        ruler->findChild<QToolButton *>(QStringLiteral("alignJustified")), Qt::LeftButton);
    EXPECT_EQ(format(0).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    // Centring and justifying are two steps: undo takes back the second alone, and the step left
    // still carries the name.
    view.undo();
    EXPECT_EQ(format(1).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(view.undoActionName(), QStringLiteral("Alignment"));
    // Selected again, so that the line spacing goes to both paragraphs whatever the undo did to
    // the selection.
    placeCursor(1, 0);

    QComboBox *spacing = ruler->findChild<QComboBox *>(QStringLiteral("lineSpacing"));
    ASSERT_TRUE(spacing);
    EXPECT_EQ(spacing->currentData().toInt(), 100);
    const int oneAndAHalf = spacing->findData(150);
    spacing->setCurrentIndex(oneAndAHalf);
    // A combo box emits activated() only when a person picks an entry, not on setCurrentIndex(),
    // so the test emits it itself.
    emit spacing->activated(oneAndAHalf);
    EXPECT_EQ(format(1).lineHeightType(), QTextBlockFormat::ProportionalHeight);
    EXPECT_DOUBLE_EQ(format(1).lineHeight(), 150);

    // The bar shows the paragraph the cursor moves into.
    placeCursor(2);
    EXPECT_TRUE(ruler->findChild<QToolButton *>(QStringLiteral("alignLeft"))->isChecked());
    EXPECT_EQ(spacing->currentData().toInt(), 100);
    placeCursor(0);
    EXPECT_TRUE(centre->isChecked());
    EXPECT_EQ(spacing->currentData().toInt(), 150);
}

TEST_F(TextRulerTest, ShownAboveTheTextOnlyWhileUsedAndVisible)
{
    TextRuler *ruler = view.ruler();
    EXPECT_FALSE(ruler->isHidden());
    EXPECT_LE(ruler->geometry().bottom(), view.viewport()->geometry().top());
    EXPECT_EQ(ruler->width(), view.viewport()->width());
    view.setUsesRuler(false);
    EXPECT_TRUE(ruler->isHidden());
    // Being used and being visible are kept apart: a view that stops using its ruler hides it but
    // remembers the choice for when it is used again.
    EXPECT_TRUE(view.isRulerVisible());
    // With the ruler gone the viewport takes its room back up to the top of the contents.
    EXPECT_EQ(view.viewport()->geometry().top(), view.contentsRect().top());
    view.setUsesRuler(true);
    EXPECT_FALSE(ruler->isHidden());
    view.setRulerVisible(false);
    EXPECT_TRUE(ruler->isHidden());
    // A read-only view changes nothing from its ruler.
    view.setRulerVisible(true);
    view.setReadOnly(true);
    // The same click adds a stop at 99 in an editable view.
    QTest::mouseClick(scale(), Qt::LeftButton, {}, QPoint(int(scale()->origin()) + 100, 17));
    EXPECT_TRUE(format(0).tabPositions().isEmpty());
}

} // namespace
