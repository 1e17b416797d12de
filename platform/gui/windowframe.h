#pragma once

#include <QString>

class QWidget;

namespace vx
{

// Window frames kept between launches under a name, in the standard settings
// ("NSWindow Frame <name>": "x y width height").
namespace WindowFrame
{

    // Gives the window its kept frame; false, leaving the window as it is, when none is kept
    // or the kept one is not a frame.
    bool restore(QWidget *window, const QString &name);
    // Keeps the window's current frame.
    void save(const QWidget *window, const QString &name);
    QString key(const QString &name);

} // namespace WindowFrame

} // namespace vx
