#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QAbstractTextDocumentLayout;
class QTextDocument;

// Qt lays a long rich text out lazily, on a timer of its own that ticks every 10 ms, in steps
// that double in length up to 200,000 characters: once they are that long, each holds the
// window for tens of milliseconds, back to back until the text is laid out, and whatever else
// the window has to do in between waits behind one. The pacer takes those steps over: it holds
// the ticks back and lays the text out itself from where the layout stopped, a few milliseconds
// at a turn of the event loop. A layout that is not Qt's own (plain text has ours) is left as it
// is, and so is one the pacer finds it cannot move on.
class LayoutPacer : public QObject
{
    Q_OBJECT
public:
    // Paces the layouts the document has from now on; once for each document.
    static void pace(QTextDocument *document);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LayoutPacer(QTextDocument *document);
    void follow(QAbstractTextDocumentLayout *layout);
    bool isLazyLayoutTick(QObject *layout, int timerId) const;
    // Lays the text out a turn's worth further, and asks for another turn until it is done.
    void layOutSome();

    QTextDocument *m_document;
    QPointer<QAbstractTextDocumentLayout> m_layout;
    QTimer m_turn;
    // Characters laid out at a time: as many as take a millisecond or two.
    int m_stepLength = 2000;
    // The layout did not move on from where the pacer found it: Qt's own ticks go through until
    // the text changes.
    bool m_stuck = false;
};
