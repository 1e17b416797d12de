/*
 * Creates a pane's view on demand and keeps its size as text in the user defaults. view() drives
 * loadView() and viewDidLoad(), and both size methods use it: saving can itself create the view,
 * while loading does so only without a valid stored size.
 */
#include "widgets/panecontroller.h"

#include "platform/core/userdefaults.h"
#include "widgets/viewplacement.h"

#include <QRegularExpression>

PaneController::PaneController(const QString &nibName, QObject *parent)
    : QObject(parent)
    , m_nibName(nibName)
    , m_autoSaveName(nibName)
{
}

PaneController::~PaneController()
{
    // A view with a parent is left to that parent; one deleted elsewhere has already turned the
    // pointer null.
    if (m_view && !m_view->parentWidget())
        delete m_view.data();
}

QWidget *PaneController::view()
{
    if (!m_viewLoaded) {
        // Set before loadView() runs, so a null result is not tried again and a nested view() call
        // cannot recurse.
        m_viewLoaded = true;
        m_view = loadView();
        if (m_view)
            viewDidLoad();
    }
    return m_view;
}

QString PaneController::frameSizeKey() const
{
    return m_autoSaveName + QStringLiteral("Size");
}

void PaneController::attachedToWindowNotification(QWidget *) { }

QSize PaneController::loadFrameSize()
{
    const QSize stored = sizeFromString(defaults().stringForKey(frameSizeKey()));
    if (stored.isValid())
        return stored;
    QWidget *pane = view();
    return pane ? pane->size() : QSize();
}

void PaneController::saveFrameSize()
{
    if (QWidget *pane = view())
        defaults().setObject(stringFromSize(pane->size()), frameSizeKey());
}

void PaneController::placeView(QWidget *view, QWidget *container, bool adjust)
{
    if (!view || !container)
        return;
    ::placeView(container, view);
    if (adjust)
        view->resize(container->width() + 1, container->height());
}

vx::UserDefaults &PaneController::defaults() const
{
    return m_defaults ? *m_defaults : vx::UserDefaults::standard();
}

QString PaneController::stringFromSize(const QSize &size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

QSize PaneController::sizeFromString(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*\{\s*(-?\d+(?:\.\d*)?)\s*,\s*(-?\d+(?:\.\d*)?)\s*\}\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    // Fractions are rounded: "{120.5, 80}" gives 121 by 80.
    return QSize(qRound(match.captured(1).toDouble()), qRound(match.captured(2).toDouble()));
}
