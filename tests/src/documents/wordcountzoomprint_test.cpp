/*
 * Checks three independent helpers of the text window: the word count and its status line, the
 * zoom of a text view, and the paging of printed text. The count kept for a document is compared
 * with a fresh count of the plain string after edits, after undo and for many selections. The zoom
 * test runs the pop-up, the delegate and the scale factor together and measures paragraph heights.
 * The print tests compare the predicted number of pages with the page objects found in a PDF that
 * was really written.
 */
#include "documents_test_support.h"

#include "src/documents/textview/scalingscrollview.h"
#include "src/documents/window/printview.h"
#include "src/documents/window/wordcount.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

#include <functional>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace wordcountzoomprint_cases
{

namespace
{

    using namespace documents_test;

    // Fixes the counting rules on short strings that can be checked by hand.
    TEST(WordCountTest, CountsLinesWordsAndCharacters)
    {
        struct Case {
            const char *text;
            qsizetype lines, words, characters;
        };
        // An empty text has one line. In "one two" with its break the break is a character too, so
        // 7 + 1 = 8. "e.g." stays one word in spite of its inner full stop. In the last case the
        // pair CR LF is one line break but two characters, which gives three lines and six
        // characters.
        const Case cases[] = {
            { "", 1, 0, 0 },
            // The empty line after a final break counts.
            { "one two\n", 2, 2, 8 },
            { "e.g. this", 1, 2, 9 },
            // An apostrophe splits a word.
            { "don't", 1, 2, 5 },
            { "a\r\nb\rc", 3, 3, 6 },
        };
        for (const Case &c : cases) {
            const auto counts = WordCount::countsOf(QString::fromUtf8(c.text));
            EXPECT_EQ(counts.lines, c.lines) << c.text;
            EXPECT_EQ(counts.words, c.words) << c.text;
            EXPECT_EQ(counts.characters, c.characters) << c.text;
        }
    }

    // Takes one counter through its three states: the whole text, a selection, and switched off.
    TEST(WordCountTest, ReportsTheSelectionOrTheWholeTextAndASpaceWhenOff)
    {
        QTextEdit view;
        // 5 + 1 + 4 + 1 + 5 gives the 16 characters expected below; the tab separates words as a
        // space does.
        view.setPlainText(QStringLiteral("alpha beta\tgamma"));
        struct {
            QStringList texts;
        } recorder;
        WordCount counter;
        counter.setShowNoSpaceCharCount(false);
        recorder.texts.append(counter.statusTextFor(&view));
        ASSERT_EQ(recorder.texts.size(), 1);
        EXPECT_EQ(recorder.texts[0], QStringLiteral("Lines: 1   Words: 3   Characters: 16"));

        QTextCursor cursor = view.textCursor();
        // The first call puts both anchor and position at 0, and the second moves the position
        // alone, which selects "alpha".
        cursor.setPosition(0);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        // textCursor() returns a copy, so the selection takes effect only when the cursor is
        // handed back to the view.
        view.setTextCursor(cursor);
        counter.setShowNoSpaceCharCount(true);
        recorder.texts.append(counter.statusTextFor(&view));
        EXPECT_EQ(recorder.texts[1],
            QStringLiteral(
                "Lines: 1   Words: 1   Characters: 5   (selection)   Without spaces: 5"));

        // Switched off, the counter answers a single space and not an empty string.
        counter.turnOff();
        recorder.texts.append(counter.statusTextFor(&view));
        EXPECT_EQ(recorder.texts[2], QStringLiteral(" "));
    }

    // The counts kept paragraph by paragraph follow every kind of edit and always agree with a
    // count of the whole text, for the text and for selections.
    TEST(WordCountTest, ParagraphCountsFollowEditsAndAgreeWithAWholeCount)
    {
        QTextDocument document;
        // The text holds an empty paragraph and a line separator inside a paragraph. The separator
        // begins a new line without beginning a new paragraph, so counting blocks alone would give
        // too few lines.
        document.setPlainText(QStringLiteral("one two\nthree, four.\n\nfive e.g. six\u2028seven"));
        // Compares the kept counts with a count made from scratch. A failed assertion inside
        // leaves the lambda only, so later steps still run and report under their own names.
        const auto expectAgreement = [&document](const char *step) {
            const QString text = document.toPlainText();
            const WordCount::DocumentCounts kept = WordCount::countsOfDocument(&document);
            const WordCount::Counts whole = WordCount::countsOf(text);
            EXPECT_EQ(kept.counts.lines, whole.lines) << step;
            EXPECT_EQ(kept.counts.words, whole.words) << step;
            EXPECT_EQ(kept.counts.characters, whole.characters) << step;
            // The dense count leaves out spaces and tabs, but line breaks still count towards it.
            QString dense = text;
            dense.remove(u' ').remove(u'\t');
            EXPECT_EQ(kept.dense, dense.size()) << step;
            // Every selection, across paragraphs or inside one.
            for (int start = 0; start <= text.size(); start += 3)
                for (int end = start; end <= text.size(); end += 5) {
                    // The steps of 3 and 5 keep the number of pairs small while the ends still
                    // fall inside words, at breaks and on empty ranges.
                    QTextCursor cursor(&document);
                    cursor.setPosition(start);
                    cursor.setPosition(end, QTextCursor::KeepAnchor);
                    // selectedText() has U+2029 between paragraphs where toPlainText() has a
                    // newline, so the string count must treat both as a line break for the results
                    // to agree.
                    const QString selected = cursor.selectedText();
                    const WordCount::DocumentCounts part
                        = WordCount::countsOfDocument(&document, start, end);
                    const WordCount::Counts direct = WordCount::countsOf(selected);
                    ASSERT_EQ(part.counts.lines, direct.lines)
                        << step << " " << start << "-" << end;
                    ASSERT_EQ(part.counts.words, direct.words)
                        << step << " " << start << "-" << end;
                    ASSERT_EQ(part.counts.characters, direct.characters) << step;
                }
        };
        expectAgreement("opened");
        struct Edit {
            const char *name;
            std::function<void(QTextCursor &)> apply;
        };
        // The edits run one after the other on the same document, so the positions in each one
        // refer to the text left by those before it.
        const Edit edits[] = {
            { "typing inside a word",
                [](QTextCursor &c) {
                    // Turns "one two" into "onxx ye two", which adds a word in the middle of an
                    // old one.
                    c.setPosition(2);
                    c.insertText(QStringLiteral("xx y"));
                } },
            { "splitting a paragraph",
                [](QTextCursor &c) {
                    // Position 5 follows the space of "onxx ", so the paragraph splits into "onxx
                    // " and "ye two".
                    c.setPosition(5);
                    c.insertBlock();
                } },
            { "joining paragraphs",
                [](QTextCursor &c) {
                    // Positions 3 to 12 now run from inside "onxx " to the end of "ye two", across
                    // the break made before. Removing them joins the two paragraphs into "onx".
                    c.setPosition(3);
                    c.setPosition(12, QTextCursor::KeepAnchor);
                    c.removeSelectedText();
                } },
            { "pasting lines",
                [](QTextCursor &c) {
                    // Each newline in inserted text begins a new paragraph, so this adds two of
                    // them in a single edit.
                    c.movePosition(QTextCursor::End);
                    c.insertText(QStringLiteral("\nnew line here\nand more"));
                } },
            { "deleting everything",
                [](QTextCursor &c) {
                    // A document without text keeps one empty paragraph, so the result is one line
                    // with no words.
                    c.select(QTextCursor::Document);
                    c.removeSelectedText();
                } },
        };
        for (const Edit &edit : edits) {
            QTextCursor cursor(&document);
            edit.apply(cursor);
            expectAgreement(edit.name);
        }
        // Undo brings every paragraph back, counted.
        while (document.isUndoAvailable()) {
            // setPlainText() had reset the undo history, so the loop ends at the opening text and
            // not at an empty document.
            document.undo();
            expectAgreement("undo");
        }
        // Replaces the whole content at once, so no count from an earlier paragraph may survive.
        // The final break adds an empty last line.
        document.setPlainText(QStringLiteral("replaced whole text\n"));
        expectAgreement("replaced");
    }

    // The zoom scales the layout of the text, not its stored sizes: a paragraph in a font of its
    // own, one in the view's font and a picture all grow with it, and go back when it does.
    TEST(ZoomTest, PopUpStepsScaleTheLayoutOfEveryTextAndUnknownFactorsSelectNothing)
    {
        QTextEdit view;
        view.resize(600, 400);
        QTextCursor cursor(view.document());
        // A font set on the text itself does not follow the view's font, so scaling the view's
        // font alone would leave this paragraph small.
        QTextCharFormat own;
        own.setFont(QFont(QStringLiteral("Courier"), 12));
        cursor.insertText(QStringLiteral("own font"), own);
        // The empty formats stop the new paragraph from inheriting Courier; it has to use the
        // view's font.
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.insertText(QStringLiteral("view font"));
        cursor.insertBlock();
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // The picture is registered under its name before an image of that name goes in, so that
        // the layout finds its size.
        view.document()->addResource(
            QTextDocument::ImageResource, QUrl(QStringLiteral("pic")), picture);
        QTextImageFormat image;
        image.setName(QStringLiteral("pic"));
        cursor.insertImage(image);
        // Measures each paragraph through the document's layout, which is where the zoom is meant
        // to show.
        const auto heights = [&view] {
            QList<double> list;
            for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
                list.append(view.document()->documentLayout()->blockBoundingRect(block).height());
            return list;
        };
        const QList<double> unscaled = heights();
        const QFont viewFont = view.font();

        QComboBox popup;
        ScalingScrollView zoom(&view);
        QList<std::pair<double, double>> changes;
        // The delegate applies the new factor and then moves the pop-up. It calls setScaleFactor
        // without the second argument, a form that does not notify again: the list holds four
        // changes at the end, one for each outside request.
        zoom.setScaleDelegate([&](double oldScale, double newScale) {
            changes.append({ oldScale, newScale });
            zoom.setScaleFactor(newScale);
            ScalingScrollView::selectItemForScale(&popup, newScale);
        });
        zoom.setupPopupButton(&popup);
        // An assertion, because the next check looks up titles by the pop-up's indices.
        ASSERT_EQ(popup.count(), 5);
        const QStringList titles = { "100%", "125%", "150%", "200%", "400%" };
        for (int i = 0; i < popup.count(); ++i)
            EXPECT_EQ(popup.itemText(i), titles[i]);

        // Changing the index in code is not a choice made by the user, so the action is called by
        // hand. Index 3 is the 200% step.
        popup.setCurrentIndex(3);
        zoom.scalePopUpAction(&popup);
        EXPECT_DOUBLE_EQ(zoom.scaleFactor(), 2.0);
        EXPECT_DOUBLE_EQ(ViewScaling::scalePercent(&view), 200.0);
        const QList<double> doubled = heights();
        ASSERT_EQ(doubled.size(), unscaled.size());
        // The tolerance of 2 leaves room for rounding of font metrics at the larger size.
        for (qsizetype i = 0; i < unscaled.size(); ++i)
            EXPECT_NEAR(doubled[i], 2.0 * unscaled[i], 2.0) << "paragraph " << i;
        // The text keeps its sizes; only the view draws it larger.
        EXPECT_EQ(
            view.document()->begin().begin().fragment().charFormat().font().pointSizeF(), 12.0);
        // The view's own font is left alone too, so the size cannot have come from there.
        EXPECT_EQ(view.font(), viewFont);

        // Back to 125% scales from the unscaled size, not from the 200% one.
        zoom.setScaleFactor(1.25, false);
        // A factor applied on top of the 200% layout would give 2.5 times the first height and
        // fail here.
        EXPECT_NEAR(heights()[0], 1.25 * unscaled[0], 2.0);
        // The pop-up was moved by the delegate, which shows that passing false as second argument
        // does notify it.
        EXPECT_EQ(popup.currentText(), QStringLiteral("125%"));

        // A start zoom of 8 has no step.
        zoom.setScaleFactor(8.0, false);
        // With no matching step the pop-up selects nothing, so it does not go on showing 125%.
        EXPECT_EQ(popup.currentIndex(), -1);
        // The delegate hears every change, also one to the same factor.
        zoom.setScaleFactor(8.0, false);
        // The four changes are 1 to 2, 2 to 1.25, 1.25 to 8 and 8 to 8.
        ASSERT_EQ(changes.size(), 4);
        EXPECT_EQ(changes.last(), std::make_pair(8.0, 8.0));

        // Taking the horizontal scroller away also returns the zoom to 1. The heights are compared
        // exactly, since the layout has to be what it was before any scaling.
        zoom.setHasHorizontalScroller(false);
        EXPECT_DOUBLE_EQ(zoom.scaleFactor(), 1.0);
        EXPECT_EQ(heights(), unscaled);
    }

    // Counts pages by searching the file's bytes for page objects. A file that cannot be opened
    // gives -1, which no prediction equals.
    int pdfPageCount(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        // Latin-1 maps each byte to one character, so the binary parts of the file cannot upset
        // the search.
        const QString pdf = QString::fromLatin1(file.readAll());
        // The lookahead drops "/Type /Pages", the node that groups the pages, which would
        // otherwise add to the count.
        return int(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
    }

    // Makes short numbered paragraphs. There is no break after the last one, so the number of
    // paragraphs is exactly the count asked for.
    QString lines(int count)
    {
        QStringList text;
        for (int i = 1; i <= count; ++i)
            text.append(QStringLiteral("Line %1 of the printed text").arg(i));
        return text.join(u'\n');
    }

    // Writes into a temporary folder that is removed with the fixture, after the test body and its
    // PDF writers are done.
    class PrintViewTest : public ::testing::Test
    {
    protected:
        // At 72 dots per inch one device unit is one point, so the margins of 72 points are one
        // inch on each side.
        std::unique_ptr<QPdfWriter> writer(const QString &name)
        {
            auto pdf = std::make_unique<QPdfWriter>(folder.filePath(name));
            pdf->setResolution(72);
            pdf->setPageSize(QPageSize(QPageSize::A4));
            pdf->setPageMargins(QMarginsF(72, 72, 72, 72), QPageLayout::Point);
            return pdf;
        }
        // The number of lines one column holds.
        int linesPerColumn(QPdfWriter *pdf)
        {
            QTextDocument probe;
            probe.setPlainText(QStringLiteral("x"));
            PrintView view(&probe, pdf, 1);
            // The line height is measured for the PDF device, not the screen. The fraction is cut
            // off because a line that fits only in part moves to the next column.
            return int(view.pageHeight() / QFontMetricsF(probe.defaultFont(), pdf).lineSpacing());
        }

        QTemporaryDir folder;
    };

    // Compares the layout's prediction with the file, for one column and then for two.
    TEST_F(PrintViewTest, ColumnsFillPagesAsTheLayoutPredicts)
    {
        auto pdf = writer(QStringLiteral("one.pdf"));
        QTextDocument text;
        // Enough for a little over two columns.
        const int perColumn = linesPerColumn(pdf.get());
        // Guards the numbers below: with only a few lines to a column, half a column of text might
        // round down to nothing.
        ASSERT_GT(perColumn, 10);
        // With 40 lines to a column this makes 100 lines, which fill two columns and half of a
        // third.
        text.setPlainText(lines(perColumn * 2 + perColumn / 2));

        PrintView single(&text, pdf.get(), 1);
        EXPECT_EQ(single.containers(), 3);
        EXPECT_EQ(single.pages(), 3);
        // The pages are stacked in one tall area, numbered from 1. Page 2 therefore starts one
        // page height down, and a point 2.5 heights down is on page 3.
        EXPECT_DOUBLE_EQ(single.bounds().height(), single.pageHeight() * 3);
        EXPECT_EQ(single.rectForPage(2),
            QRectF(0, single.pageHeight(), single.pageWidth(), single.pageHeight()));
        EXPECT_EQ(single.pageForPoint(QPointF(0, single.pageHeight() * 2.5)), 3);
        ASSERT_TRUE(single.print());
        // Destroying the writer finishes the file, so this has to come before the pages are
        // counted.
        pdf.reset();
        EXPECT_EQ(pdfPageCount(folder.filePath(QStringLiteral("one.pdf"))), 3);

        // Two columns: the short lines fill three columns again, and a new page starts after
        // every second one.
        auto twoColumnPdf = writer(QStringLiteral("two.pdf"));
        PrintView twoColumns(&text, twoColumnPdf.get(), 2);
        // The columns share the page width evenly with no gap between them.
        EXPECT_DOUBLE_EQ(twoColumns.columnWidth(), single.pageWidth() / 2);
        EXPECT_EQ(twoColumns.containers(), 3);
        // Three columns at two to a page need (3 + 1) / 2 = 2 pages, the second one half empty.
        const int predicted = 2;
        EXPECT_EQ(twoColumns.pages(), predicted);
        ASSERT_TRUE(twoColumns.print());
        twoColumnPdf.reset();
        EXPECT_EQ(pdfPageCount(folder.filePath(QStringLiteral("two.pdf"))), predicted);
    }

    // An image taller than any column cannot stop the layout: it runs on through the following
    // columns and the text after it still comes.
    TEST_F(PrintViewTest, AnObjectThatFitsNoColumnEndsTheLayout)
    {
        auto pdf = writer(QStringLiteral("tall.pdf"));
        QTextDocument text;
        // At 5000 units the image is several times the height of an A4 page at 72 dots per inch,
        // which is 842.
        QImage tall(40, 5000, QImage::Format_RGB32);
        tall.fill(Qt::darkRed);
        text.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("tall.png")), tall);
        QTextCursor cursor(&text);
        cursor.insertText(QStringLiteral("before\n"));
        QTextImageFormat image;
        image.setName(QStringLiteral("tall.png"));
        // The size is stated in the format as well, so the height does not depend on how the
        // picture's pixels are scaled.
        image.setWidth(40);
        image.setHeight(5000);
        cursor.insertImage(image);
        cursor.insertText(QStringLiteral("\nafter"));

        PrintView view(&text, pdf.get(), 2);
        EXPECT_GE(view.containers(), 2);
        // Division rounded up: three columns make two pages, and four make two as well.
        EXPECT_EQ(view.pages(), (view.containers() + 1) / 2);
        ASSERT_TRUE(view.print());
        pdf.reset();
        EXPECT_EQ(pdfPageCount(folder.filePath(QStringLiteral("tall.pdf"))), view.pages());
    }

} // namespace

} // namespace wordcountzoomprint_cases
