#pragma once

#include <QAbstractTextDocumentLayout>
#include <QFont>

#include <utility>
#include <vector>

class QTextBlock;

// The layout of a plain document in a text view, for texts of any size.
//
// Qt's own document layout places every paragraph at a stored position, so one key typed near
// the top of a long text moves every paragraph below it, and opening a text lays all of it out.
// Here the height of each paragraph is kept in a tree of sums, so that where a paragraph stands
// and which paragraph stands at a height both cost a logarithm of their number, and a paragraph
// is laid out only once it is shown or asked about. Until then its height is an estimate from
// its length, which the first real layout corrects.
//
// The view's paint context (selections, extra selections, the cursor) and its hit tests are
// served as the text view expects of any document layout; text, fonts and the paint device of
// the zoom stay where they are.
class PlainTextLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT
public:
    explicit PlainTextLayout(QTextDocument *document);

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // How many paragraphs have been laid out for real (the others carry an estimate).
    qsizetype laidOutBlockCount() const;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Forgets every paragraph's layout and estimates all heights again.
    void resetAll();
    void layOut(const QTextBlock &block) const;
    void ensureLaidOut(const QTextBlock &block) const;
    void ensureLaidOutAbove(const QTextBlock &block) const;
    double estimatedHeight(const QTextBlock &block) const;
    double availableWidth() const;
    bool wraps() const;
    void setHeight(int blockNumber, double height) const;

    // The sum of the heights of the paragraphs before `blockNumber`.
    double heightBefore(int blockNumber) const;
    // The paragraph at a height below the top margin (clamped to the text).
    int blockAtHeight(double y) const;
    void rebuildTree() const;
    double totalHeight() const;

    // Tells the view of a new size once the current work is done, not in the middle of a paint.
    void sizeMayHaveChanged() const;

    // What the paragraphs are laid out with.
    struct Setting {
        double width = -1;
        QFont font;
        int wrapMode = -1;
        double tabStopDistance = 0;
        int flags = 0;
        double margin = 0;
        const QPaintDevice *device = nullptr;
        std::pair<int, int> dpi;
        bool operator==(const Setting &) const = default;
    };
    Setting currentSetting() const;

    mutable std::vector<double> m_heights;
    mutable std::vector<unsigned char> m_laidOut;
    // A Fenwick tree over m_heights.
    mutable std::vector<double> m_tree;
    mutable double m_widest = 0;
    mutable bool m_sizeNoticePending = false;
    bool m_drawing = false;
    mutable QSizeF m_lastSize;
    double m_lineHeight = 0;
    double m_averageCharWidth = 0;
    double m_layoutWidth = -1;
    bool m_wraps = false;
    Setting m_setting;
};
