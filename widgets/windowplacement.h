#pragma once

#include "platform/gui/windowframe.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// Where the suite's top-level windows open. Every window opens wholly on the available area of
// its screen, title bar and borders included (shrunk when it must), and a window that has no
// place of its own yet keeps off the windows already shown, of any program, where there is
// room. Every top-level window of the suite is set up through keep().
namespace WindowPlacement
{

using Kept = vx::WindowFrame::Kept;

// Gives the window a frame and keeps it (vx::WindowFrame::keep): the frame, or only the size,
// kept under `name` comes back, moved and shrunk onto the screen; the frame is kept under
// `name` as it changes (nothing is kept for an empty name); and each time the window is shown
// it is fitted onto the screen. A window with no place yet when it is first shown (none was
// kept, only its size is, or its owner gave it none) gets a free one there (freePlace).
void keep(QWidget *window, const QString &name = {}, Kept kept = Kept::Frame);

// The frames, decorations included, of the windows shown now: every program's where the
// window manager lists them, else this program's own; `except` left out.
QList<QRect> shownFrames(const QWidget *except = nullptr);

// Where a frame of this size goes on `available` among the frames of `others`: the first place,
// top to bottom and left to right, where it lies wholly on the area and covers none of them;
// without one, a step below and right of them (vx::WindowFrame::cascaded). The size is taken
// as it is: a frame larger than the area goes to its top left corner.
QPoint freePlace(const QSize &frame, const QList<QRect> &others, const QRect &available);

} // namespace WindowPlacement
