#pragma once

#include "widgets/gradientbackground.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vx
{
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace vx

// A section of a window that folds away and comes back. Hiding takes every child out of
// sight (remembering which were shown), and asks changeWindowHeightBy() to shrink by the
// difference between the full and the hidden height; showing brings the children back, fits
// them to the width the section has now, and grows by the same difference. Hidden children
// leave the keyboard focus chain, so Tab goes around the folded section and the chain is
// whole again once it is shown. A disclosure button is connected to toggleDisclosure().
class FoldingSection : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isShown READ isShown WRITE setIsShown)
    Q_PROPERTY(qreal hiddenHeight READ hiddenHeight WRITE setHiddenHeight)
public:
    explicit FoldingSection(QWidget *parent = nullptr);
    // Fixes the full height at the frame's height.
    explicit FoldingSection(const QRect &frame, QWidget *parent = nullptr);
    ~FoldingSection() override;

    bool isShown() const { return m_isShown; }
    void setIsShown(bool shown);

    // The full height: the frame's height at creation, else the height the section has when
    // it is first hidden, unless set. Resizing the shown section does not change it.
    qreal originalHeight() const { return m_originalHeight.value_or(height()); }
    void setOriginalHeight(qreal height) { m_originalHeight = height; }
    qreal hiddenHeight() const { return m_hiddenHeight; }
    void setHiddenHeight(qreal height) { m_hiddenHeight = height; }
    QSize sizeBeforeHidden() const { return m_sizeBeforeHidden; }

    // Takes the children out of sight / brings them back. Each is an internal error (logged,
    // nothing changes) when children are already held / none are held.
    void removeSubviews();
    void restoreSubviews();
    // Sets each view's autoresizing mask from the mask at the same index, for as many masks
    // as there are.
    static void restoreAutoresizeMasks(const QList<unsigned> &masks, const QList<QWidget *> &views);

    // Asked to change the section's height by `delta`; does nothing here.
    virtual void changeWindowHeightBy(qreal delta);

    // The hidden height as an unkeyed value (keyed archives keep those under "$0"). Decoding
    // starts shown with the current height as the full height.
    void encode(vx::KeyedArchiver &archiver) const;
    void decode(vx::KeyedUnarchiver &unarchiver);

public slots:
    void toggleDisclosure();
    // Folding and unfolding; nothing happens when already in that state.
    void hideContents();
    void showContents();

protected:
    // The twin that switches off its autoresizing while hidden removes its children before
    // resizing and resizes before restoring them.
    struct Order {
        bool removeBeforeResizing = false;
        bool keepsMaskWhileHidden = true;
    };
    FoldingSection(Order order, QWidget *parent);

    void resizeEvent(QResizeEvent *event) override;

private:
    struct HeldView {
        QPointer<QWidget> view;
        bool wasHidden;
    };

    Order m_order;
    bool m_isShown = true;
    bool m_inTransition = false;
    std::optional<qreal> m_originalHeight;
    qreal m_hiddenHeight = 0;
    std::optional<QList<HeldView>> m_hiddenSubviews;
    QSize m_sizeBeforeHidden;
    unsigned m_resizeMask = 0;
};

// The twin of FoldingSection that also stops following its container's size while hidden.
class HideableView : public FoldingSection
{
    Q_OBJECT
public:
    explicit HideableView(QWidget *parent = nullptr);
};

// A disclosable section with a gradient background between one-point border lines, which
// changes its own height when it folds.
class CollapsibleView : public FoldingSection
{
    Q_OBJECT
public:
    explicit CollapsibleView(QWidget *parent = nullptr);
    explicit CollapsibleView(const QRect &frame, QWidget *parent = nullptr);

    // Its look; setting it redraws.
    const GradientBackground &background() const { return m_background; }
    void setBackground(const GradientBackground &background);

    // Adds the difference to its own height; the top edge stays.
    void changeWindowHeightBy(qreal delta) override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GradientBackground m_background;
};
