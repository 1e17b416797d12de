#include "platform/gui/windowframe.h"

#include "platform/core/userdefaults.h"

#include <QWidget>

namespace vx::WindowFrame
{

QString key(const QString &name)
{
    return QStringLiteral("NSWindow Frame %1").arg(name);
}

bool restore(QWidget *window, const QString &name)
{
    const QStringList parts
        = UserDefaults::standard().stringForKey(key(name)).split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return false;
    window->setGeometry(values[0], values[1], values[2], values[3]);
    return true;
}

void save(const QWidget *window, const QString &name)
{
    const QRect frame = window->geometry();
    UserDefaults::standard().setObject(QStringLiteral("%1 %2 %3 %4")
                                           .arg(frame.x())
                                           .arg(frame.y())
                                           .arg(frame.width())
                                           .arg(frame.height()),
        key(name));
}

} // namespace vx::WindowFrame
