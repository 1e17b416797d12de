#pragma once

#include "widgets/gradientbackground.h"

#include <QWidget>

// A header or footer band: the gradient background of CollapsibleView, by default with a
// bottom border only.
class GradientView : public QWidget
{
    Q_OBJECT
public:
    explicit GradientView(QWidget *parent = nullptr);

    // Its look; setting it redraws.
    const GradientBackground &background() const { return m_background; }
    void setBackground(const GradientBackground &background);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GradientBackground m_background;
};

// The same band in the darker #DEDEDE to #CECECE.
class AltGradientView : public GradientView
{
    Q_OBJECT
public:
    explicit AltGradientView(QWidget *parent = nullptr);
};

// An empty bottom bar: draws nothing of its own.
class BottomBar : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Fills itself with red, to see where a view lies while building a window.
class FillTestView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};
