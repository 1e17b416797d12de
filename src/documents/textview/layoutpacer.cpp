#include "src/documents/textview/layoutpacer.h"

#include "src/documents/textview/laidouttext.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimerEvent>

namespace
{

// The interval of the layout's own ticks.
constexpr int LazyLayoutTickInterval = 10;
// The layout work done at a turn of the event loop, and what one step of it should take.
constexpr int TurnMilliseconds = 8;
constexpr int StepMilliseconds = 2;
constexpr int ShortestStep = 500;
constexpr int LongestStep = 1 << 20;

} // namespace

void LayoutPacer::pace(QTextDocument *document)
{
    if (!document->findChild<LayoutPacer *>(QString(), Qt::FindDirectChildrenOnly))
        new LayoutPacer(document);
}

LayoutPacer::LayoutPacer(QTextDocument *document)
    : QObject(document)
    , m_document(document)
    , m_turn(this)
{
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &LayoutPacer::layOutSome);
    connect(document, &QTextDocument::documentLayoutChanged, this,
        [this] { follow(m_document->documentLayout()); });
    connect(document, &QTextDocument::contentsChanged, this, [this] { m_stuck = false; });
    follow(document->documentLayout());
}

void LayoutPacer::follow(QAbstractTextDocumentLayout *layout)
{
    if (m_layout)
        m_layout->removeEventFilter(this);
    m_layout = layout && layout->inherits("QTextDocumentLayout") ? layout : nullptr;
    if (m_layout)
        m_layout->installEventFilter(this);
}

bool LayoutPacer::isLazyLayoutTick(QObject *layout, int timerId) const
{
    // The layout has two timers: its ticks, and one of no interval that tells of its new size,
    // which goes through.
    const auto *dispatcher = QAbstractEventDispatcher::instance(layout->thread());
    if (!dispatcher)
        return false;
    for (const QAbstractEventDispatcher::TimerInfo &timer : dispatcher->registeredTimers(layout)) {
        if (timer.timerId == timerId)
            return timer.interval == LazyLayoutTickInterval;
    }
    return false;
}

bool LayoutPacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_layout || event->type() != QEvent::Timer || m_stuck
        || !isLazyLayoutTick(watched, static_cast<QTimerEvent *>(event)->timerId()))
        return false;
    // A tick once the text is laid out goes through: the layout stops its timer then.
    if (m_document->pageSize().isNull() || LaidOutText::firstNotLaidOut(*m_document) < 0)
        return false;
    if (!m_turn.isActive())
        m_turn.start();
    return true;
}

void LayoutPacer::layOutSome()
{
    // Without a page size nothing is laid out; the layout starts anew once it has one.
    if (!m_layout || m_stuck || m_document->pageSize().isNull())
        return;
    QElapsedTimer clock;
    clock.start();
    const int start = LaidOutText::firstNotLaidOut(*m_document);
    if (start < 0)
        return;
    const int end = m_document->characterCount() - 1;
    int from = start;
    while (from < end && clock.elapsed() < TurnMilliseconds) {
        QElapsedTimer step;
        step.start();
        const QTextBlock target = m_document->findBlock(qMin(end - 1, from + m_stepLength));
        // Asking where a paragraph stands lays out all that comes before it.
        m_layout->blockBoundingRect(target);
        const qint64 took = step.elapsed();
        if (took < StepMilliseconds)
            m_stepLength = qMin(m_stepLength * 2, LongestStep);
        else if (took > StepMilliseconds * 2)
            m_stepLength = qMax(m_stepLength / 2, ShortestStep);
        from = target.position() + target.length();
    }
    const int now = LaidOutText::firstNotLaidOut(*m_document);
    if (now == start)
        m_stuck = true;
    else if (now >= 0)
        m_turn.start();
}
