/*
 * Gives a window the keys that close it through two helper objects it owns: an event filter for a
 * plain Escape and a shortcut for the close key. Each helper has an object name, which is looked
 * up among the window's direct children before another is added. Both keys end in
 * QWidget::close(), so a close event handler can still refuse.
 */
#include "windowkeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace vx
{

namespace
{

    // Closes its window on an Escape that nothing inside took: the window sees the key only after
    // the focused control let it pass.
    class EscapeCloses : public QObject
    {
    public:
        explicit EscapeCloses(QWidget *window)
            : QObject(window)
        {
            // Without Q_OBJECT the type alone makes findChild() match every QObject child; this
            // name tells the filter apart.
            setObjectName(QStringLiteral("vxEscapeCloses"));
            window->installEventFilter(this);
        }

        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress) {
                const auto *key = static_cast<QKeyEvent *>(event);
                if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                    static_cast<QWidget *>(watched)->close();
                    return true;
                }
            }
            return false;
        }
    };

} // namespace

void closeOnEscape(QWidget *window)
{
    if (!window
        || window->findChild<EscapeCloses *>(
            QStringLiteral("vxEscapeCloses"), Qt::FindDirectChildrenOnly))
        return;
    new EscapeCloses(window);
}

void closeOnEscapeAndCloseKey(QWidget *window)
{
    if (!window)
        return;
    closeOnEscape(window);
    if (window->findChild<QShortcut *>(QStringLiteral("vxCloseKey"), Qt::FindDirectChildrenOnly))
        return;
    auto *close = new QShortcut(QKeySequence::Close, window);
    close->setObjectName(QStringLiteral("vxCloseKey"));
    QObject::connect(close, &QShortcut::activated, window, &QWidget::close);
}

} // namespace vx
