#pragma once

#include <QColor>
#include <QWidget>

// The palette's view: a plain background with a thin line along its left edge, where it meets
// the view beside it.
class NewCleanerListView : public QWidget
{
    Q_OBJECT
public:
    explicit NewCleanerListView(QWidget *parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_backgroundColor;
};
