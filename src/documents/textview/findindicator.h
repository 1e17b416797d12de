#pragma once

#include "platform/core/range.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>

class QPainter;
class QTextDocument;
class QTextEdit;

// The yellow bubble that points the user at a match just found: drawn over the match's text
// (one rounded rectangle per line of a match that wraps) with the text on top, it pops (grows,
// then settles), stays about a second and fades out. Typing, clicking, scrolling or a change
// of the text take it away at once; a resize lays it out again over the new lines.
//
// It only paints in the view's viewport (the view calls paint() after drawing its text): the
// document, its undo history and the view's extra selections never see it. It is decoration
// only; the selection it accompanies is what assistive technologies read.
class FindIndicator : public QObject
{
    Q_OBJECT
public:
    // The phases of its life, in milliseconds from when it is shown.
    static constexpr int PopDuration = 150;
    static constexpr int FadeStart = 1000;
    static constexpr int Lifetime = 1300;
    // How much larger than the text the bubble is at the height of its pop.
    static constexpr qreal PopScale = 1.2;

    explicit FindIndicator(QTextEdit *view);

    // Shows the bubble over the characters of the range, from the start of its life; an empty
    // range or one outside the text shows nothing.
    void showForRange(vx::Range range);
    void hide();
    bool isVisible() const { return m_visible; }
    vx::Range range() const { return m_range; }

    // The rectangles of the match's text, one per line, in viewport coordinates.
    QList<QRectF> textRects() const;
    // What the bubble covers now, in viewport coordinates (empty when hidden).
    QRectF paintedArea() const;
    // Its size relative to the text and its opacity at this moment of its life.
    qreal scale() const;
    qreal opacity() const;

    // The clock of its life: running while it is shown. Pausing it and setting its current
    // time shows any moment of the life; reaching the end hides the bubble.
    QVariantAnimation &animation() { return m_animation; }

    void paint(QPainter &painter) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One line's share of the match, in document coordinates.
    struct Piece {
        int blockPosition = 0;
        int from = 0; // in the block
        int to = 0;
        QRectF rect;
    };

    void layOut() const;
    void scheduleUpdate();
    QPointF documentOffset() const;
    void followDocument(QTextDocument *document);

    QTextEdit *m_view;
    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_contentsConnection;
    QVariantAnimation m_animation;
    vx::Range m_range { 0, 0 };
    mutable QList<Piece> m_pieces;
    bool m_visible = false;
    // The lines moved (the view was resized): lay out again before the next use.
    mutable bool m_layoutDirty = false;
};
