#include "src/documents/textview/layoutpacer.h"

#include "documents_test_support.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimerEvent>

#include <gtest/gtest.h>

namespace
{

using documents_test::waitFor;

// A rich text long enough to be laid out over many turns: paragraphs of two formats.
void fill(QTextDocument *document)
{
    QTextCursor cursor(document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    const QString words
        = QStringLiteral("Permission is hereby granted, free of charge, to any person ");
    for (int i = 0; i < 4000; ++i) {
        cursor.insertText(words, QTextCharFormat());
        cursor.insertText(QStringLiteral("obtaining a copy"), bold);
        cursor.insertText(words.repeated(1 + i % 3), QTextCharFormat());
        cursor.insertBlock();
    }
}

bool laidOutToTheEnd(QTextDocument *document)
{
    const QTextLayout *last = document->lastBlock().layout();
    return last && last->lineCount() > 0;
}

// Counts the ticks of Qt's own lazy layout that get through to the layout while the text is not
// yet laid out to its end: each is a step of Qt's, which grows to tens of milliseconds.
class QtStepCounter : public QObject
{
public:
    explicit QtStepCounter(QTextDocument *document)
        : m_document(document)
    {
        document->documentLayout()->installEventFilter(this);
    }
    int steps = 0;

protected:
    bool eventFilter(QObject *layout, QEvent *event) override
    {
        if (event->type() != QEvent::Timer || laidOutToTheEnd(m_document))
            return false;
        const int id = static_cast<QTimerEvent *>(event)->timerId();
        for (const auto &timer : QAbstractEventDispatcher::instance()->registeredTimers(layout))
            steps += timer.timerId == id && timer.interval == 10 ? 1 : 0;
        return false;
    }

private:
    QTextDocument *m_document;
};

// The paced layout reaches the end of the text, tells of the size it comes to, which is the size
// Qt's own steps come to, and leaves no tick running after.
TEST(LayoutPacer, LaysTheWholeTextOutAsQtWould)
{
    QTextEdit paced;
    QTextEdit unpaced;
    for (QTextEdit *view : { &paced, &unpaced }) {
        view->resize(600, 400);
        view->show();
    }
    // Filters see an event the other way round from the order they came in: these see what
    // the pacer lets through.
    QtStepCounter pacedSteps(paced.document());
    QtStepCounter unpacedSteps(unpaced.document());
    LayoutPacer::pace(paced.document());
    LayoutPacer::pace(paced.document()); // once is enough
    EXPECT_EQ(paced.document()->findChildren<LayoutPacer *>().size(), 1);

    qreal toldHeight = 0;
    QObject::connect(paced.document()->documentLayout(),
        &QAbstractTextDocumentLayout::documentSizeChanged,
        [&](const QSizeF &size) { toldHeight = size.height(); });
    fill(paced.document());
    fill(unpaced.document());
    // The text laid out anew, from the top, as after a new page size.
    for (QTextEdit *view : { &paced, &unpaced }) {
        const QSizeF page = view->document()->pageSize();
        view->document()->setPageSize(QSizeF(0, 0));
        view->document()->setPageSize(page);
    }
    EXPECT_FALSE(laidOutToTheEnd(paced.document()));

    ASSERT_TRUE(waitFor(
        [&] { return laidOutToTheEnd(paced.document()) && laidOutToTheEnd(unpaced.document()); }));
    EXPECT_EQ(pacedSteps.steps, 0);
    EXPECT_GT(unpacedSteps.steps, 0);
    const QAbstractTextDocumentLayout *layout = paced.document()->documentLayout();
    EXPECT_EQ(layout->documentSize(), unpaced.document()->documentLayout()->documentSize());
    EXPECT_TRUE(waitFor([&] { return toldHeight == layout->documentSize().height(); }));
    EXPECT_TRUE(waitFor([&] {
        return QAbstractEventDispatcher::instance()
            ->registeredTimers(const_cast<QAbstractTextDocumentLayout *>(layout))
            .isEmpty();
    }));
}

} // namespace
