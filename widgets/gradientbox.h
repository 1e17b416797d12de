#pragma once

#include <QColor>
#include <QWidget>

namespace vx
{
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace vx

// A box that fills itself with a vertical gradient (starting colour at the top) or a flat
// colour, with optional one-pixel top and bottom borders, each followed (inwards) by a light
// inset line. A gradient wins over a flat fill. An inset alpha of 0 draws an invisible line.
class GradientBox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor fillStartingColor READ fillStartingColor WRITE setFillStartingColor)
    Q_PROPERTY(QColor fillEndingColor READ fillEndingColor WRITE setFillEndingColor)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor)
    Q_PROPERTY(QColor topBorderColor READ topBorderColor WRITE setTopBorderColor)
    Q_PROPERTY(QColor bottomBorderColor READ bottomBorderColor WRITE setBottomBorderColor)
    Q_PROPERTY(bool hasGradient READ hasGradient WRITE setHasGradient)
    Q_PROPERTY(bool hasFillColor READ hasFillColor WRITE setHasFillColor)
    Q_PROPERTY(bool hasTopBorder READ hasTopBorder WRITE setHasTopBorder)
    Q_PROPERTY(bool hasBottomBorder READ hasBottomBorder WRITE setHasBottomBorder)
    Q_PROPERTY(float topInsetAlpha READ topInsetAlpha WRITE setTopInsetAlpha)
    Q_PROPERTY(float bottomInsetAlpha READ bottomInsetAlpha WRITE setBottomInsetAlpha)
public:
    // White to grey gradient colours, grey fill, black borders; every flag off.
    explicit GradientBox(QWidget *parent = nullptr);

    QColor fillStartingColor() const { return m_fillStartingColor; }
    QColor fillEndingColor() const { return m_fillEndingColor; }
    QColor fillColor() const { return m_fillColor; }
    QColor topBorderColor() const { return m_topBorderColor; }
    QColor bottomBorderColor() const { return m_bottomBorderColor; }
    // The colour setters redraw only when the colour changes.
    void setFillStartingColor(const QColor &color);
    void setFillEndingColor(const QColor &color);
    void setFillColor(const QColor &color);
    void setTopBorderColor(const QColor &color);
    void setBottomBorderColor(const QColor &color);

    // These setters only store; call update() to see the change.
    bool hasGradient() const { return m_hasGradient; }
    void setHasGradient(bool on) { m_hasGradient = on; }
    bool hasFillColor() const { return m_hasFillColor; }
    void setHasFillColor(bool on) { m_hasFillColor = on; }
    bool hasTopBorder() const { return m_hasTopBorder; }
    void setHasTopBorder(bool on) { m_hasTopBorder = on; }
    bool hasBottomBorder() const { return m_hasBottomBorder; }
    void setHasBottomBorder(bool on) { m_hasBottomBorder = on; }
    float topInsetAlpha() const { return m_topInsetAlpha; }
    void setTopInsetAlpha(float alpha) { m_topInsetAlpha = alpha; }
    float bottomInsetAlpha() const { return m_bottomInsetAlpha; }
    void setBottomInsetAlpha(float alpha) { m_bottomInsetAlpha = alpha; }

    // The stored form under the "BWGB…" keys. Decoding applies the keys through the setters;
    // colours it does not find take the defaults above.
    void encode(vx::KeyedArchiver &archiver) const;
    void decode(vx::KeyedUnarchiver &unarchiver);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changeColor(QColor &field, const QColor &color);

    QColor m_fillStartingColor;
    QColor m_fillEndingColor;
    QColor m_fillColor;
    QColor m_topBorderColor;
    QColor m_bottomBorderColor;
    bool m_hasGradient = false;
    bool m_hasFillColor = false;
    bool m_hasTopBorder = false;
    bool m_hasBottomBorder = false;
    float m_topInsetAlpha = 0;
    float m_bottomInsetAlpha = 0;
};
