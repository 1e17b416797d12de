#include "documents_test_support.h"

#include "src/documents/myprintview.h"
#include "src/documents/qfwordcount.h"
#include "src/documents/scalingscrollview.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>

namespace
{

using namespace documents_test;

struct Recorder : WordCountDelegate {
    QStringList texts;
    void countFinished(const QString &statusText) override { texts.append(statusText); }
};

TEST(WordCountTest, CountsLinesWordsAndCharacters)
{
    struct Case {
        const char *text;
        qsizetype lines, words, characters;
    };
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
        const auto counts = QFWordCount::countsOf(QString::fromUtf8(c.text));
        EXPECT_EQ(counts.lines, c.lines) << c.text;
        EXPECT_EQ(counts.words, c.words) << c.text;
        EXPECT_EQ(counts.characters, c.characters) << c.text;
    }
}

TEST(WordCountTest, ReportsTheSelectionOrTheWholeTextAndASpaceWhenOff)
{
    QTextEdit view;
    view.setPlainText(QStringLiteral("alpha beta\tgamma"));
    Recorder recorder;
    QFWordCount counter(&recorder);
    counter.setShowNoSpaceCharCount(false);
    counter.updateForTextView(&view);
    ASSERT_EQ(recorder.texts.size(), 1);
    EXPECT_EQ(recorder.texts[0], QStringLiteral("Lines: 1   Words: 3   Characters: 16"));

    QTextCursor cursor = view.textCursor();
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    counter.setShowNoSpaceCharCount(true);
    counter.updateForTextView(&view);
    EXPECT_EQ(recorder.texts[1],
        QStringLiteral("Lines: 1   Words: 1   Characters: 5   (selection)   Without spaces: 5"));

    counter.turnOff();
    counter.updateForTextView(&view);
    EXPECT_EQ(recorder.texts[2], QStringLiteral(" "));
}

TEST(ZoomTest, PopUpStepsScaleTheViewAndUnknownFactorsSelectNothing)
{
    QTextEdit view;
    view.setPlainText(QStringLiteral("zoomed"));
    const double basePointSize = view.font().pointSizeF();
    QComboBox popup;
    ScalingScrollView zoom(&view);
    QList<std::pair<double, double>> changes;
    zoom.setScaleDelegate([&](double oldScale, double newScale) {
        changes.append({ oldScale, newScale });
        zoom.setScaleFactor(newScale);
        ScalingScrollView::selectItemForScale(&popup, newScale);
    });
    zoom.setupPopupButton(&popup);
    ASSERT_EQ(popup.count(), 5);
    const QStringList titles = { "100%", "125%", "150%", "200%", "400%" };
    for (int i = 0; i < popup.count(); ++i)
        EXPECT_EQ(popup.itemText(i), titles[i]);

    popup.setCurrentIndex(3);
    zoom.scalePopUpAction(&popup);
    EXPECT_DOUBLE_EQ(zoom.scaleFactor(), 2.0);
    EXPECT_DOUBLE_EQ(view.font().pointSizeF(), basePointSize * 2.0);
    EXPECT_DOUBLE_EQ(ViewScaling::scalePercent(&view), 200.0);

    // Back to 125% scales from the unscaled size, not from the 200% one.
    zoom.setScaleFactor(1.25, false);
    EXPECT_DOUBLE_EQ(view.font().pointSizeF(), basePointSize * 1.25);
    EXPECT_EQ(popup.currentText(), QStringLiteral("125%"));

    // A start zoom of 8 has no step.
    zoom.setScaleFactor(8.0, false);
    EXPECT_EQ(popup.currentIndex(), -1);
    // The delegate hears every change, also one to the same factor.
    zoom.setScaleFactor(8.0, false);
    ASSERT_EQ(changes.size(), 4);
    EXPECT_EQ(changes.last(), std::make_pair(8.0, 8.0));

    zoom.setHasHorizontalScroller(false);
    EXPECT_DOUBLE_EQ(zoom.scaleFactor(), 1.0);
    EXPECT_DOUBLE_EQ(view.font().pointSizeF(), basePointSize);
}

int pdfPageCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString pdf = QString::fromLatin1(file.readAll());
    return int(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
}

QString lines(int count)
{
    QStringList text;
    for (int i = 1; i <= count; ++i)
        text.append(QStringLiteral("Line %1 of the printed text").arg(i));
    return text.join(u'\n');
}

class PrintViewTest : public ::testing::Test
{
protected:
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
        MyPrintView view(&probe, pdf, 1);
        return int(view.pageHeight() / QFontMetricsF(probe.defaultFont(), pdf).lineSpacing());
    }

    QTemporaryDir folder;
};

TEST_F(PrintViewTest, ColumnsFillPagesAsTheLayoutPredicts)
{
    auto pdf = writer(QStringLiteral("one.pdf"));
    QTextDocument text;
    // Enough for a little over two columns.
    const int perColumn = linesPerColumn(pdf.get());
    ASSERT_GT(perColumn, 10);
    text.setPlainText(lines(perColumn * 2 + perColumn / 2));

    MyPrintView single(&text, pdf.get(), 1);
    EXPECT_EQ(single.containers(), 3);
    EXPECT_EQ(single.pages(), 3);
    EXPECT_DOUBLE_EQ(single.bounds().height(), single.pageHeight() * 3);
    EXPECT_EQ(single.rectForPage(2), QRectF(0, single.pageHeight(), single.pageWidth(), single.pageHeight()));
    EXPECT_EQ(single.pageForPoint(QPointF(0, single.pageHeight() * 2.5)), 3);
    ASSERT_TRUE(single.print());
    pdf.reset();
    EXPECT_EQ(pdfPageCount(folder.filePath(QStringLiteral("one.pdf"))), 3);

    // Two columns: the short lines fill three columns again, and a new page starts after
    // every second one.
    auto twoColumnPdf = writer(QStringLiteral("two.pdf"));
    MyPrintView twoColumns(&text, twoColumnPdf.get(), 2);
    EXPECT_DOUBLE_EQ(twoColumns.columnWidth(), single.pageWidth() / 2);
    EXPECT_EQ(twoColumns.containers(), 3);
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
    QImage tall(40, 5000, QImage::Format_RGB32);
    tall.fill(Qt::darkRed);
    text.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("tall.png")), tall);
    QTextCursor cursor(&text);
    cursor.insertText(QStringLiteral("before\n"));
    QTextImageFormat image;
    image.setName(QStringLiteral("tall.png"));
    image.setWidth(40);
    image.setHeight(5000);
    cursor.insertImage(image);
    cursor.insertText(QStringLiteral("\nafter"));

    MyPrintView view(&text, pdf.get(), 2);
    EXPECT_GE(view.containers(), 2);
    EXPECT_EQ(view.pages(), (view.containers() + 1) / 2);
    ASSERT_TRUE(view.print());
    pdf.reset();
    EXPECT_EQ(pdfPageCount(folder.filePath(QStringLiteral("tall.pdf"))), view.pages());
}

} // namespace
