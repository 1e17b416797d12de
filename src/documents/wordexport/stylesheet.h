#pragma once

#include <QByteArray>

namespace WordExport
{

// The style sheet every Word file needs: the fixed slots, with "Normal" (the default font at
// 12 points, left aligned) as the paragraph style every paragraph uses and "Default Paragraph
// Font" as the character style. Runs and paragraphs carry their formatting directly.
QByteArray styleSheet(quint16 defaultFont);

} // namespace WordExport
