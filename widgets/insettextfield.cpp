/*
 * Builds a label with an unblurred, translucent white shadow one pixel down; setGraphicsEffect
 * makes the label own the effect.
 */
#include "widgets/insettextfield.h"

#include <QGraphicsDropShadowEffect>

InsetTextField::InsetTextField(QWidget *parent)
    : InsetTextField(QString(), parent)
{
}

InsetTextField::InsetTextField(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    auto *emboss = new QGraphicsDropShadowEffect(this);
    emboss->setBlurRadius(0);
    emboss->setOffset(0, 1);
    emboss->setColor(QColor(255, 255, 255, 160));
    setGraphicsEffect(emboss);
}
