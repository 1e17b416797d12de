#pragma once

#include "platform/core/color.h"

#include <QColor>
#include <QString>

// Colours of the interface and their text form. Hex strings are "#RRGGBB": written in upper
// case, read in any case. Group items, views and skins store their colours this way.
namespace RQColor
{

// The two colour types of the suite: vx::Color as settings and text attributes carry it,
// QColor for drawing.
QColor toQColor(const vx::Color &color);
vx::Color fromQColor(const QColor &color);

// "#RRGGBB" of the red, green and blue components, each times 255 and rounded. An invalid
// colour gives "#000000".
QString hexColor(const QColor &color);
QString hexRepresentation(const QColor &color);

// The opaque colour of a seven-character string; the first character is not examined. Any
// other length logs "Could not create color with: <string>" and gives opaque black.
QColor colorWithHexString(const QString &string);

// Components 0-255 (each divided by 255).
QColor colorWithHexRGB(int red, int green, int blue, qreal alpha = 1.0);
QColor grayWithHex(int value, qreal alpha = 1.0);

// Named colours of the suite's windows.
QColor ccDocumentBackColor(); // 231, 239, 255
QColor actionTitlebarColor(); // grey 225
QColor actionBodyColor(); // white
QColor listBackColor(); // grey 242

// 0.212671·red + 0.71516·green + 0.072169·blue.
qreal luminosity(const QColor &color);
// Black on a colour of luminosity 0.5 or more, white otherwise.
QColor contrastingColor(const QColor &color);

// The catalog name of a named colour; the hex form of any other.
QString colorName(const vx::Color &color);

} // namespace RQColor
