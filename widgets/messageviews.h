#pragma once

#include <QPainterPath>
#include <QPushButton>
#include <QWidget>

// A centred box telling the user that a list or an editor has nothing to show. The box is
// the text's size plus 80 by 10 points, centred even when that makes it wider than the view.
class UserMessageView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString message READ message WRITE setMessage)
    Q_PROPERTY(int style READ style WRITE setStyle)
public:
    enum Style {
        DashedOutline = 0, // dark grey text
        FilledBox = 1, // white text; any other style draws only the white text
    };

    // Says "There is no selection." (localised) in a dashed outline and follows its
    // container's size and margins.
    explicit UserMessageView(QWidget *parent = nullptr);

    QString message() const { return m_message; }
    // The setters do not redraw.
    void setMessage(const QString &message) { m_message = message; }
    int style() const { return m_style; }
    void setStyle(int style) { m_style = style; }

    // The rounded box the message sits in.
    QRectF messageBoxRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawMessageBox(QPainter &painter) const;

    QString m_message;
    int m_style = DashedOutline;
};

// A dashed rounded outline with the word "Here" (localised): where to drop things.
class DropZoneView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The bounds inset by 5 points, rounded with radius 15.
    QPainterPath emptyPath() const;
    // Three points wide, 15 on and 5 off.
    static QPen emptyPathPen(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A button whose pressed look is its icon image under the suite's highlight.
class TemplateButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TemplateButton(QWidget *parent = nullptr);

    // The image shown normally; the pressed image is derived from it.
    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    QImage alternateImage() const { return m_alternateImage; }

private:
    void showImage(bool pressed);

    QImage m_image;
    QImage m_alternateImage;
};
