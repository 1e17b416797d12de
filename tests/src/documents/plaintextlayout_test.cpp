/*
 * Exercises a text layout that measures paragraphs only when they are needed, through a live
 * editor and through a whole document window. The first test edits one text step after step and
 * compares it each time with a layout built from nothing, so a position gone stale shows as a
 * difference. The others bound how many paragraphs get laid out, count painted pixels to find the
 * selection, and follow the choice of layout as a document turns rich and back.
 */
#include "documents_test_support.h"
#include "documentwindows.h"

#include "src/documents/document/document.h"
#include "src/documents/textview/plaintextlayout.h"
#include "src/documents/textview/scalingscrollview.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/vxeditwindow.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <functional>

using documents_test::windowControllerOf;
using documents_test::windowOf;

namespace
{

// Paragraphs of many lengths: empty ones, short ones and some that wrap over several lines.
QString sampleText(int paragraphs)
{
    QStringList lines;
    // A paragraph is empty when i divides by 7 or by 5; the rest repeat their phrase 9 to 36
    // times, so i = 3 gives 27 copies.
    for (int i = 0; i < paragraphs; ++i)
        lines.append(QStringLiteral("paragraph %1 ").arg(i).repeated(i % 7 == 0 ? 0 : (i % 5) * 9));
    return lines.join(u'\n');
}

struct View {
    QTextEdit edit;
    // Owned by the document, so it is valid only while the editor lives and no other layout is
    // set.
    PlainTextLayout *layout;
    explicit View(const QString &text, QSize size = { 420, 300 })
    {
        QTextDocument *document = edit.document();
        document->setUndoRedoEnabled(true);
        layout = new PlainTextLayout(document);
        document->setDocumentLayout(layout);
        edit.setPlainText(text);
        edit.resize(size);
        edit.show();
        // Lets the pending show and resize events arrive, so that the wrap width is settled before
        // a test measures anything.
        QCoreApplication::processEvents();
    }
};

// Lays out every paragraph and checks that each stands right below the one before it, as tall
// as its lines, exactly where a layout made afresh for the same text puts it.
void expectConsistent(View &view, const std::string &step)
{
    SCOPED_TRACE(step);
    QTextDocument *document = view.edit.document();
    // The clone carries the text but none of the laid-out lines, so its geometry owes nothing to
    // the edits made so far.
    std::unique_ptr<QTextDocument> fresh(document->clone());
    auto *freshLayout = new PlainTextLayout(fresh.get());
    fresh->setDocumentLayout(freshLayout);
    // Lines wrap at the page width, so the two layouts can be compared only at the same page size.
    fresh->setPageSize(document->pageSize());

    double expectedTop = document->documentMargin();
    QTextBlock other = fresh->begin();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Asked for before the lines are counted, since this call is what lays the paragraph out.
        const QRectF rect = view.layout->blockBoundingRect(block);
        double lines = 0;
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            lines += block.layout()->lineAt(i).height();
        ASSERT_NEAR(rect.top(), expectedTop, 0.01) << "paragraph " << block.blockNumber();
        ASSERT_NEAR(rect.height(), lines, 0.01) << "paragraph " << block.blockNumber();
        ASSERT_EQ(rect, freshLayout->blockBoundingRect(other))
            << "paragraph " << block.blockNumber();
        // A point inside the paragraph lands inside it.
        const int hit = view.layout->hitTest(rect.center(), Qt::FuzzyHit);
        // A block's length counts its closing separator, so an empty paragraph has length 1 and
        // its own position is the only one accepted.
        ASSERT_GE(hit, block.position());
        ASSERT_LT(hit, block.position() + block.length());
        expectedTop += rect.height();
        other = other.next();
    }
    // By now every paragraph has been measured, so the height holds no estimates and must match
    // the sum, with a margin at both ends.
    EXPECT_NEAR(
        view.layout->documentSize().height(), expectedTop + document->documentMargin(), 0.01);
}

TEST(PlainTextLayoutTest, EditsKeepEveryParagraphInItsPlace)
{
    View view(sampleText(400));
    QTextDocument *document = view.edit.document();
    const auto at = [document](int position) {
        QTextCursor cursor(document);
        // The last place a cursor can stand is one less than the character count, which includes
        // the final separator.
        cursor.setPosition(std::min(position, document->characterCount() - 1));
        return cursor;
    };
    struct Edit {
        const char *what;
        std::function<void()> apply;
    };
    // The steps share one view and each starts from the text the last one left, so their order
    // matters.
    const Edit edits[] = {
        { "a character typed", [&] { at(500).insertText(QStringLiteral("x")); } },
        { "a paragraph split", [&] { at(900).insertText(QStringLiteral("\n")); } },
        { "paragraphs pasted",
            [&] { at(1200).insertText(QStringLiteral("one\ntwo\n\nthree ").repeated(30)); } },
        { "paragraphs joined",
            [&] {
                // Position 300 lies in paragraph 2, which spans 110 to 326, and 4000 lies several
                // paragraphs on, so the removal takes whole paragraphs and joins the two ends.
                QTextCursor cursor = at(300);
                cursor.setPosition(4000, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            } },
        { "a word at the end",
            [&] { at(document->characterCount() - 1).insertText(QStringLiteral("end")); } },
        { "the first break removed",
            [&] {
                // Paragraph 0 is empty, so its end is position 0 and the deletion takes just its
                // break.
                QTextCursor cursor(document);
                cursor.movePosition(QTextCursor::EndOfBlock);
                cursor.deleteChar();
            } },
        { "undone",
            [&] {
                // Goes back through the edits above, newest first, so that removed paragraphs have
                // to find their places again.
                document->undo();
                document->undo();
                document->undo();
            } },
        { "a narrower view",
            [&] {
                view.edit.resize(260, 300);
                QCoreApplication::processEvents();
            } },
        { "no wrapping", [&] { view.edit.setLineWrapMode(QTextEdit::NoWrap); } },
        { "everything replaced", [&] { view.edit.setPlainText(sampleText(90)); } },
        { "everything removed", [&] { view.edit.clear(); } },
    };
    for (const Edit &edit : edits) {
        edit.apply();
        expectConsistent(view, edit.what);
    }
}

TEST(PlainTextLayoutTest, LaysOutOnlyWhatIsShownAndScrollsToTheEnd)
{
    View view(sampleText(60000));
    PlainTextLayout *layout = view.layout;
    // A view 300 pixels high shows few of the 60000 paragraphs, so a count near the total would
    // mean the layout is no longer lazy.
    EXPECT_LT(layout->laidOutBlockCount(), 300);

    // A key typed at the top lays out its own paragraph, not the ones it moves.
    QTest::keyClick(&view.edit, Qt::Key_A);
    // Paints at once, so whatever the key press caused to be laid out is in the count below.
    view.edit.viewport()->repaint();
    EXPECT_LT(layout->laidOutBlockCount(), 300);

    // The last paragraph can be reached and shown, though the height of most is an estimate.
    view.edit.moveCursor(QTextCursor::End);
    view.edit.ensureCursorVisible();
    // Measuring the last paragraphs can replace estimates and shift the scroll range, so events
    // and painting get a second turn before the cursor is located.
    QCoreApplication::processEvents();
    view.edit.viewport()->repaint();
    QCoreApplication::processEvents();
    const QRect cursor = view.edit.cursorRect();
    EXPECT_TRUE(view.edit.viewport()->rect().contains(cursor.center()))
        << cursor.y() << " of " << view.edit.viewport()->height();
    // Twice the earlier bound, as the paragraphs at the end now add to those at the top.
    EXPECT_LT(layout->laidOutBlockCount(), 600);
    EXPECT_EQ(view.edit.cursorForPosition(cursor.center()).position(),
        view.edit.document()->characterCount() - 1);
}

TEST(PlainTextLayoutTest, DrawsTheTextTheSelectionAndTheCursor)
{
    View view(QStringLiteral("first line\nsecond line\nthird line"), { 300, 120 });
    view.edit.setFocus();
    const auto count = [&view](const std::function<bool(QColor)> &match) {
        // Grabbing renders the viewport afresh, so each count sees the current selection.
        const QImage image = view.edit.viewport()->grab().toImage();
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                found += match(image.pixelColor(x, y)) ? 1 : 0;
        return found;
    };
    const QColor highlight = view.edit.palette().color(QPalette::Highlight);
    const QColor base = view.edit.palette().color(QPalette::Base);
    EXPECT_GT(count([&](QColor c) { return c != base; }), 50);
    EXPECT_EQ(count([&](QColor c) { return c == highlight; }), 0);

    QTextCursor second(view.edit.document()->findBlockByNumber(1));
    // Selects the line up to its break, leaving the break out.
    second.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view.edit.setTextCursor(second);
    const int selected = count([&](QColor c) { return c == highlight; });
    EXPECT_GT(selected, 100);
    // Only the second line is marked.
    const QRect line = view.edit.cursorRect(second);
    const QImage image = view.edit.viewport()->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(5, y) == highlight) {
            // The cursor's rectangle stands for the height of its line; one pixel either way
            // allows for rounding.
            EXPECT_GE(y, line.top() - 1);
            EXPECT_LE(y, line.bottom() + 1);
        }
}

TEST(PlainTextLayoutTest, PlainDocumentsUseItRichOnesDoNotAndZoomScalesIt)
{
    const auto usesIt = [](Document &document) {
        // The layout is looked up at each call because a conversion replaces it; the cast gives
        // null for any other class.
        return qobject_cast<PlainTextLayout *>(document.textView()->document()->documentLayout())
            != nullptr;
    };
    Document document;
    document.initWithType(QStringLiteral("public.plain-text"));
    document.setText(vx::AttributedString(QStringLiteral("one line\nanother line")));
    windowOf(&document)->resize(600, 400);
    windowControllerOf(&document)->showWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(usesIt(document));

    VXTextView *view = document.textView();
    QAbstractTextDocumentLayout *layout = view->document()->documentLayout();
    const double height = layout->blockBoundingRect(view->document()->begin()).height();
    ViewScaling::setScale(view, 2.0);
    const double zoomed = layout->blockBoundingRect(view->document()->begin()).height();
    // Font heights may round, so the ratio is loose: 15 growing to 31 gives 2.07 and passes.
    EXPECT_NEAR(zoomed / height, 2.0, 0.2);

    // Going rich gives Qt's layout, keeping the zoom; going plain again, this one.
    document.convertToRichText();
    EXPECT_FALSE(usesIt(document));
    EXPECT_EQ(ViewScaling::scale(view), 2.0);
    // Fetches the layout again, since the pointer taken above belonged to the one replaced. With a
    // height of 15 the tolerance is 3, so a lost zoom, off by about 15, would fail.
    EXPECT_NEAR(
        view->document()->documentLayout()->blockBoundingRect(view->document()->begin()).height(),
        zoomed, 0.2 * height);
    // A single undo has to bring back the plain type and its layout together, with the zoom
    // unchanged.
    view->undo();
    EXPECT_FALSE(document.isRichText());
    EXPECT_TRUE(usesIt(document));
    EXPECT_NEAR(
        view->document()->documentLayout()->blockBoundingRect(view->document()->begin()).height(),
        zoomed, 0.2 * height);
}

} // namespace
