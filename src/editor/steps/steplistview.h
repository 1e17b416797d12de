#pragma once

#include <QLabel>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QVariantList>
#include <QWidget>

#include <set>

class QMimeData;
class StepBoxView;

// What the step list asks of the step editor that owns the steps and their boxes.
class StepListViewDelegate
{
public:
    virtual ~StepListViewDelegate() = default;
    virtual QList<StepBoxView *> actionViewArray() const = 0;
    virtual void addMultipleEntries(const QVariantList &steps, int index) = 0;
    virtual void remove(StepBoxView *view) = 0;
    virtual void deleteTaggedEntries() = 0;
    virtual void clearTag() = 0;
    virtual void tagForDeletion(const std::set<int> &indexes) = 0;
    // The step dictionaries of the selected steps.
    virtual QVariantList clipRepresentation() const = 0;
    virtual void cut() = 0;
    virtual void copy() = 0;
    virtual void paste() = 0;
    virtual void duplicate() = 0;
    virtual void deleteItem() = 0;
    virtual void selectionChangedNotification(const std::set<int> &selection) = 0;

    int actionViewCount() const { return int(actionViewArray().size()); }
    StepBoxView *actionViewAtIndex(int index) const { return actionViewArray().value(index); }
};

// The stack of step boxes of one sub-routine: lays them out (2 points apart, 15 from the
// edges, 15 more for each open conditional block), keeps the selection, resizes a box by its
// grip, drags the selected steps out, and takes drops of new steps from the step source list
// ("VX6_CCACTION_SRC_TYPE") and of steps from itself (a move) or another list (a copy,
// "VX6_CCACTION_COPY_TYPE"). Both formats carry a property list of step dictionaries.
class StepListView : public QWidget
{
    Q_OBJECT
public:
    explicit StepListView(QWidget *parent = nullptr);

    static inline const QString SourceType = QStringLiteral("VX6_CCACTION_SRC_TYPE");
    static inline const QString CopyType = QStringLiteral("VX6_CCACTION_COPY_TYPE");

    // Accepted only when the object is a StepListViewDelegate; otherwise logged.
    void setDelegate(QObject *delegate);
    StepListViewDelegate *delegate() const;

    QList<StepBoxView *> actionSubviews() const;
    void addLayoutSubview(StepBoxView *view, bool recalcLayout = true);
    void removeLayoutSubview(StepBoxView *view);
    void layoutViews();

    const std::set<int> &selection() const { return m_selection; }
    bool hasSelection() const { return !m_selection.empty(); }
    void select(StepBoxView *view, bool shift, bool command);
    void clearSelection();
    void selectAll();
    void setSelectionIndexes(const std::set<int> &indexes);
    bool isSelected(const StepBoxView *view) const;

    // The insertion index for a point in the list (boxes whose middle lies above it come first).
    int calculateInsertionPoint(const QPoint &point) const;

    bool shouldAnimate() const { return m_shouldAnimate; }
    void setShouldAnimate(bool animate) { m_shouldAnimate = animate; }
    void setDragStart(int index) { m_dragStart = index; }
    bool inDrag() const { return m_inDrag; }
    int dragIndex() const { return m_dragIndex; }
    QWidget *hereView() const { return m_hereView; }

    // The step data a drag or the clipboard carries.
    static QMimeData *mimeDataForSteps(const QString &type, const QVariantList &steps);
    static QVariantList stepsFromMimeData(const QMimeData *data, QString *type = nullptr);

    QImage imageForView(StepBoxView *view, double fraction = 0.75) const;
    QImage imageForDragSelection() const;
    QImage imageRepresentationOfSelection();

    // Drop handling, reachable without a real drag for the editor and its tests.
    Qt::DropAction dropActionFor(const QMimeData *data, bool fromThisList) const;
    bool performDrop(const QMimeData *data, bool fromThisList, int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void drawEmptyListNotice(QPainter &painter);
    int indexOfView(const StepBoxView *view) const;
    QList<StepBoxView *> selectedViews() const;
    QImage stackImages(const QList<StepBoxView *> &views, double fraction) const;
    void startDrag();
    void endDrag();
    // Follows a drag entering or moving over the list: where the steps would go, or the drag
    // refused (false) when it carries none.
    bool followDrag(QDragMoveEvent *event);

    QPointer<QObject> m_delegateObject;
    StepListViewDelegate *m_delegate = nullptr;
    bool m_shouldAnimate = false;
    bool m_inDrag = false;
    int m_dragIndex = -1;
    int m_dragStart = 0;
    int m_lastDragIndex = -1;
    QPointer<StepBoxView> m_hitView;
    QPoint m_hitPoint;
    QRect m_frameWhenHit;
    bool m_resizing = false;
    double m_resizeStartSize = 0;
    int m_lastResizeDelta = 0;
    std::set<int> m_selection;
    int m_selectionLastHit = -1;
    QLabel *m_hereView = nullptr;
};
