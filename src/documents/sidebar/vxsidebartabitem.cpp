/*
 * Holds what one tab needs, with guarded pointers to the view and the controller, so either may be
 * deleted elsewhere first and then reads as null here.
 */
#include "src/documents/sidebar/vxsidebartabitem.h"

#include "src/documents/sidebar/sidebartabitemprotocol.h"

#include "platform/core/bundle.h"

VXSidebarTabItem::VXSidebarTabItem(QObject *parent)
    : QObject(parent)
    , m_identifier(QStringLiteral("unknown"))
    , m_image(QIcon::fromTheme(QStringLiteral("list-add")))
{
}

VXSidebarTabItem::VXSidebarTabItem(const QString &identifier, QObject *parent)
    : QObject(parent)
    , m_identifier(identifier)
{
}

VXSidebarTabItem::VXSidebarTabItem(const QIcon &image, const QString &imageName, QObject *parent)
    : QObject(parent)
    , m_identifier(imageName)
    , m_image(image)
{
}

VXSidebarTabItem::~VXSidebarTabItem()
{
    // The controller first: a controller that is its own view goes with it.
    delete m_object.data();
    // If deleting the controller already took the view along, the guarded pointer is null by now
    // and this does nothing.
    delete m_view.data();
}

SidebarTabItemProtocol *VXSidebarTabItem::controller() const
{
    // Null both when no controller is set and when the object does not implement the protocol.
    return dynamic_cast<SidebarTabItemProtocol *>(m_object.data());
}

QIcon VXSidebarTabItem::bundleImage(const QString &name)
{
    const QString path = vx::Bundle::main().pathForResource(name, QStringLiteral("png"));
    // A missing resource gives a null icon instead of one built on an empty path.
    return path.isEmpty() ? QIcon() : QIcon(path);
}
