#pragma once

#include "widgets/gradientbackground.h"

#include <QWidget>

// A header or footer band: the gradient background of RQCollapsableView, by default with a
// bottom border only.
class RQGradientView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool useGradient READ useGradient WRITE setUseGradient)
    Q_PROPERTY(bool topBorder READ topBorder WRITE setTopBorder)
    Q_PROPERTY(bool bottomBorder READ bottomBorder WRITE setBottomBorder)
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor)
    Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor)
    Q_PROPERTY(QColor topBorderColor READ topBorderColor WRITE setTopBorderColor)
    Q_PROPERTY(QColor bottomBorderColor READ bottomBorderColor WRITE setBottomBorderColor)
public:
    explicit RQGradientView(QWidget *parent = nullptr);

    bool useGradient() const { return m_background.useGradient; }
    void setUseGradient(bool on) { m_background.useGradient = on; }
    bool topBorder() const { return m_background.topBorder; }
    void setTopBorder(bool on) { m_background.topBorder = on; }
    bool bottomBorder() const { return m_background.bottomBorder; }
    void setBottomBorder(bool on) { m_background.bottomBorder = on; }
    QColor startColor() const { return m_background.startColor; }
    void setStartColor(const QColor &color) { m_background.startColor = color; }
    QColor endColor() const { return m_background.endColor; }
    void setEndColor(const QColor &color) { m_background.endColor = color; }
    QColor topBorderColor() const { return m_background.topBorderColor; }
    void setTopBorderColor(const QColor &color) { m_background.topBorderColor = color; }
    QColor bottomBorderColor() const { return m_background.bottomBorderColor; }
    void setBottomBorderColor(const QColor &color) { m_background.bottomBorderColor = color; }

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
