/*
 * Draws a partly transparent white copy of the label's text one pixel below it, through an
 * unblurred shadow effect the label owns.
 */
#include "widgets/bwinsettextfield.h"

#include <QGraphicsDropShadowEffect>

BWInsetTextField::BWInsetTextField(QWidget *parent)
    : BWInsetTextField(QString(), parent)
{
}

BWInsetTextField::BWInsetTextField(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    auto *emboss = new QGraphicsDropShadowEffect(this);
    emboss->setBlurRadius(0);
    emboss->setOffset(0, 1);
    emboss->setColor(QColor(255, 255, 255, 160));
    setGraphicsEffect(emboss);
}
