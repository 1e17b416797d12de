#include "src/documents/textview/laidouttext.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace
{

// Found by halving, a point's position is the one Qt's own hit test walks to: left of, in and
// right of each line, in short and wrapped paragraphs of several sizes, and above and below the
// text.
TEST(LaidOutText, FindsWhatQtsHitTestFinds)
{
    QTextEdit view;
    view.resize(400, 300);
    view.show();
    QTextDocument *document = view.document();
    QTextCursor cursor(document);
    QTextCharFormat large;
    large.setFontPointSize(24);
    const QString words
        = QStringLiteral("Permission is hereby granted, free of charge, to any person ");
    for (int i = 0; i < 60; ++i) {
        cursor.insertText(words.repeated(i % 4), i % 5 == 0 ? large : QTextCharFormat());
        cursor.insertBlock();
    }
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    layout->blockBoundingRect(document->lastBlock());
    int compared = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QRectF bounds = layout->blockBoundingRect(block);
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            for (const qreal dy : { line.height() / 4, line.height() / 2, line.height() * 3 / 4 }) {
                for (const qreal x : { -5.0, 3.0, 120.0, 250.0, 399.0, 600.0 }) {
                    const QPointF point(x, bounds.top() + line.y() + dy);
                    EXPECT_EQ(LaidOutText::positionAt(*document, point),
                        layout->hitTest(point, Qt::FuzzyHit))
                        << "at " << x << ", " << point.y();
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 1000);
    // Above the text, its start; below it, a place in its last line.
    EXPECT_EQ(LaidOutText::positionAt(*document, QPointF(10, -20)), 0);
    const QPointF below(10, layout->documentSize().height() + 20);
    EXPECT_EQ(LaidOutText::positionAt(*document, below), layout->hitTest(below, Qt::FuzzyHit));
}

} // namespace
