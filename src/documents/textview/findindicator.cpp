#include "src/documents/textview/findindicator.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// Room between the text and the edge of the bubble.
constexpr qreal HorizontalPadding = 3;
constexpr qreal VerticalPadding = 1;
constexpr qreal CornerRadius = 4;
// Below the bubble, a thin shadow lifts it off the page.
constexpr qreal ShadowOffset = 1.5;

struct Colors {
    QColor top;
    QColor bottom;
    QColor border;
    QColor shadow;
};

// The text on the bubble is always dark: on a dark page the yellow is toned down so it does
// not glare, and its shadow is deeper to stand out from the dark background.
Colors colorsFor(const QPalette &palette)
{
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    if (dark)
        return { QColor(0xF2, 0xD7, 0x3A), QColor(0xDD, 0xB9, 0x00), QColor(0x6E, 0x5A, 0x00),
            QColor(0, 0, 0, 150) };
    return { QColor(0xFF, 0xF4, 0x6E), QColor(0xFF, 0xDE, 0x0A), QColor(0xCF, 0xA8, 0x00),
        QColor(0, 0, 0, 70) };
}

QRectF bubbleAround(const QRectF &text)
{
    return text.adjusted(-HorizontalPadding, -VerticalPadding, HorizontalPadding, VerticalPadding);
}

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
        || key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

} // namespace

FindIndicator::FindIndicator(QTextEdit *view)
    : QObject(view)
    , m_view(view)
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(Lifetime);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, &FindIndicator::scheduleUpdate);
    connect(&m_animation, &QAbstractAnimation::finished, this, &FindIndicator::hide);
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    for (QScrollBar *bar : { view->horizontalScrollBar(), view->verticalScrollBar() })
        connect(bar, &QScrollBar::valueChanged, this, &FindIndicator::hide);
}

void FindIndicator::showForRange(vx::Range range)
{
    hide();
    m_range = range;
    m_layoutDirty = true;
    if (textRects().isEmpty())
        return;
    followDocument(m_view->document());
    m_visible = true;
    m_animation.start();
    scheduleUpdate();
}

void FindIndicator::hide()
{
    if (!m_visible)
        return;
    m_visible = false;
    // The text under the bubble may have moved or gone already: all of it is drawn again.
    m_view->viewport()->update();
    if (m_animation.state() != QAbstractAnimation::Stopped)
        m_animation.stop();
}

void FindIndicator::followDocument(QTextDocument *document)
{
    if (document == m_document)
        return;
    disconnect(m_contentsConnection);
    m_document = document;
    // Any change of the contents, characters or formats, may move the match.
    m_contentsConnection
        = connect(document, &QTextDocument::contentsChanged, this, &FindIndicator::hide);
}

void FindIndicator::layOut() const
{
    m_layoutDirty = false;
    m_pieces.clear();
    const QTextDocument *document = m_view->document();
    const qsizetype textLength = qMax(0, document->characterCount() - 1);
    if (m_range.length <= 0 || m_range.location < 0 || m_range.end() > textLength)
        return;
    const int start = int(m_range.location);
    const int end = int(m_range.end());
    QAbstractTextDocumentLayout *documentLayout = document->documentLayout();
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        if (!block.isVisible())
            continue;
        // Asking for the block's place lays it out when the view has not done so yet.
        const QPointF origin = documentLayout->blockBoundingRect(block).topLeft();
        const QTextLayout *layout = block.layout();
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineFrom = std::max(from, line.textStart());
            const int lineTo = std::min(to, line.textStart() + line.textLength());
            if (lineFrom >= lineTo)
                continue;
            const qreal x1 = line.cursorToX(lineFrom);
            const qreal x2 = line.cursorToX(lineTo);
            if (x1 == x2)
                continue;
            const QRectF rect(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
            m_pieces.append({ block.position(), lineFrom, lineTo, rect.translated(origin) });
        }
    }
}

QPointF FindIndicator::documentOffset() const
{
    // Where the view draws the document, as QTextEdit places it.
    const QScrollBar *horizontal = m_view->horizontalScrollBar();
    const int x = m_view->isRightToLeft() ? horizontal->maximum() - horizontal->value()
                                          : horizontal->value();
    return QPointF(-x, -m_view->verticalScrollBar()->value());
}

QList<QRectF> FindIndicator::textRects() const
{
    if (m_layoutDirty)
        layOut();
    QList<QRectF> rects;
    const QPointF offset = documentOffset();
    for (const Piece &piece : std::as_const(m_pieces))
        rects.append(piece.rect.translated(offset));
    return rects;
}

QRectF FindIndicator::paintedArea() const
{
    if (!m_visible)
        return {};
    QRectF area;
    for (const QRectF &text : textRects()) {
        const QRectF bubble = bubbleAround(text);
        // The largest the bubble gets, with its shadow and the antialiased edge.
        const QSizeF grown = bubble.size() * PopScale;
        QRectF largest(QPointF(), grown);
        largest.moveCenter(bubble.center());
        area |= largest.adjusted(-1, -1, 1, ShadowOffset + 1);
    }
    return area;
}

qreal FindIndicator::scale() const
{
    const int time = m_animation.currentTime();
    if (time >= PopDuration)
        return 1.0;
    return 1.0 + (PopScale - 1.0) * std::sin(std::numbers::pi * time / PopDuration);
}

qreal FindIndicator::opacity() const
{
    const int time = m_animation.currentTime();
    if (time <= FadeStart)
        return 1.0;
    return std::max(0.0, 1.0 - qreal(time - FadeStart) / (Lifetime - FadeStart));
}

void FindIndicator::scheduleUpdate()
{
    const QRectF area = paintedArea();
    if (!area.isEmpty())
        m_view->viewport()->update(area.toAlignedRect());
}

void FindIndicator::paint(QPainter &painter) const
{
    if (!m_visible)
        return;
    const QList<QRectF> rects = textRects();
    const QTextDocument *document = m_view->document();
    const Colors colors = colorsFor(m_view->palette());
    const qreal currentScale = scale();
    const QPointF offset = documentOffset();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF text = rects[i];
        const QRectF bubble = bubbleAround(text);
        painter.save();
        painter.translate(bubble.center());
        painter.scale(currentScale, currentScale);
        painter.translate(-bubble.center());

        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.shadow);
        painter.drawRoundedRect(bubble.translated(0, ShadowOffset), CornerRadius, CornerRadius);
        QLinearGradient fill(bubble.topLeft(), bubble.bottomLeft());
        fill.setColorAt(0, colors.top);
        fill.setColorAt(1, colors.bottom);
        painter.setBrush(fill);
        QPen border(colors.border);
        border.setWidthF(1);
        painter.setPen(border);
        painter.drawRoundedRect(bubble.adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius, CornerRadius);

        // The match's own characters, dark on the yellow, and nothing of its neighbours.
        const Piece &piece = m_pieces[i];
        const QTextBlock block = document->findBlock(piece.blockPosition);
        if (const QTextLayout *layout = block.isValid() ? block.layout() : nullptr) {
            // The layout adds its own position within its frame to the one it is given.
            const QPointF frameOrigin
                = document->documentLayout()->blockBoundingRect(block).topLeft()
                - layout->position() + offset;
            QTextLayout::FormatRange match;
            match.start = piece.from;
            match.length = piece.to - piece.from;
            match.format.setForeground(QColor(Qt::black));
            painter.setClipRect(QRectF(text.left(), bubble.top(), text.width(), bubble.height()));
            painter.setPen(Qt::black);
            layout->draw(&painter, frameOrigin, { match }, text);
        }
        painter.restore();
    }
    painter.restore();
}

bool FindIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_visible)
        return false;
    if (watched == m_view) {
        if (event->type() == QEvent::KeyPress
            && !isModifierKey(static_cast<QKeyEvent *>(event)->key()))
            hide();
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        hide();
        break;
    case QEvent::Resize:
        // The text wraps anew once the view has taken its new size: the lines are found
        // again when next asked for.
        m_layoutDirty = true;
        break;
    default:
        break;
    }
    return false;
}
