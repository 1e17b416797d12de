#pragma once

#include <QLabel>

// An image that moves its window when dragged, as the window's own background would.
class NonClickImageView : public QLabel
{
    Q_OBJECT
public:
    explicit NonClickImageView(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
