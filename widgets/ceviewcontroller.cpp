/*
 * Makes a view on first request and keeps its size in the user defaults under a key built from the
 * auto-save name. Reading the size prefers the stored text and falls back to the view's own size,
 * which creates the view if need be; saving goes through view() as well. Defaults set on the
 * controller win over the standard ones.
 */
#include "widgets/ceviewcontroller.h"

#include "platform/core/userdefaults.h"
#include "widgets/viewplacement.h"

#include <QRegularExpression>

CEViewController::CEViewController(const QString &nibName, QObject *parent)
    : QObject(parent)
    , m_nibName(nibName)
    , m_autoSaveName(nibName)
{
}

CEViewController::~CEViewController()
{
    // A view with a parent is that parent's to delete.
    if (m_view && !m_view->parentWidget())
        delete m_view.data();
}

QWidget *CEViewController::view()
{
    if (!m_viewLoaded) {
        // Set before loading, so a nested view() call does not load again and a failed load is not
        // retried.
        m_viewLoaded = true;
        m_view = loadView();
        if (m_view)
            viewDidLoad();
    }
    return m_view;
}

QString CEViewController::frameSizeKey() const
{
    return m_autoSaveName + QStringLiteral("Size");
}

void CEViewController::attachedToWindowNotification(QWidget *)
{
}

QSize CEViewController::loadFrameSize()
{
    const QSize stored = sizeFromString(defaults().stringForKey(frameSizeKey()));
    if (stored.isValid())
        return stored;
    QWidget *pane = view();
    return pane ? pane->size() : QSize();
}

void CEViewController::saveFrameSize()
{
    if (QWidget *pane = view())
        defaults().setObject(stringFromSize(pane->size()), frameSizeKey());
}

void CEViewController::placeView(QWidget *view, QWidget *container, bool adjust)
{
    if (!view || !container)
        return;
    ::placeView(container, view);
    if (adjust)
        view->resize(container->width() + 1, container->height());
}

vx::UserDefaults &CEViewController::defaults() const
{
    return m_defaults ? *m_defaults : vx::UserDefaults::standard();
}

QString CEViewController::stringFromSize(const QSize &size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

QSize CEViewController::sizeFromString(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*\{\s*(-?\d+(?:\.\d*)?)\s*,\s*(-?\d+(?:\.\d*)?)\s*\}\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    // The default QSize is invalid, which makes loadFrameSize fall back to the view.
    if (!match.hasMatch())
        return {};
    // The text {640, 480.5} gives 640 by 481.
    return QSize(qRound(match.captured(1).toDouble()), qRound(match.captured(2).toDouble()));
}
