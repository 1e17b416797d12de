#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>

// The small drawing widgets of the document sidebar.

// A tab button of the sidebar's strip: its image only, with a light rounded frame while its
// tab is open. Reachable by the keyboard (Tab, then Space).
class VXSidebarButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VXSidebarButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return { 40, 33 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The window's container of the sidebar's panel: a light background with a thin line along
// its left edge.
class VXSidebarContainerView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A push button drawn as a light rounded box with a grey border, for the sidebar's panels.
class VXSidebarBevelButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};
