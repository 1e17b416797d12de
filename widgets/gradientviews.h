#pragma once

#include "widgets/gradientbackground.h"

#include <QWidget>

// A header or footer band: the gradient background of RQCollapsableView, by default with a
// bottom border only.
class RQGradientView : public QWidget
{
    Q_OBJECT
public:
    explicit RQGradientView(QWidget *parent = nullptr);

    // Its look; setting it redraws.
    const GradientBackground &background() const { return m_background; }
    void setBackground(const GradientBackground &background);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GradientBackground m_background;
};

// The same band in the darker #DEDEDE to #CECECE.
class RQGradientAltView : public RQGradientView
{
    Q_OBJECT
public:
    explicit RQGradientAltView(QWidget *parent = nullptr);
};

// An empty bottom bar: draws nothing of its own.
class RQBottomBar : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Fills itself with red, to see where a view lies while building a window.
class RQTestView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};
