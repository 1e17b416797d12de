/*
 * Holds a token with its colour and sends a notice, keyed by the field's name, after either setter
 * has stored a new value.
 */
#include "model/vxgroupitem.h"

#include "platform/core/format.h"
#include "platform/core/hexcolor.h"

VXGroupItem::VXGroupItem()
    : VXGroupItem(QStringLiteral("#ZAVER"), vx::Color::black())
{
}

VXGroupItem::VXGroupItem(const QString &token, const vx::Color &color)
    : m_token(token)
    , m_color(color)
{
}

VXGroupItemPtr VXGroupItem::itemWithToken(const QString &token)
{
    return std::make_shared<VXGroupItem>(token, vx::Color::black());
}

VXGroupItemPtr VXGroupItem::itemWithToken(
    const QString &token, const std::optional<vx::Color> &color)
{
    return std::make_shared<VXGroupItem>(token, color.value_or(vx::Color::black()));
}

void VXGroupItem::setToken(const QString &token)
{
    // Stored before the notice goes out, so an observer that reads token() back gets the new text.
    // An equal token is announced as well.
    m_token = token;
    notifyObjectChanged(QStringLiteral("token"));
}

void VXGroupItem::setColor(const vx::Color &color)
{
    m_color = color;
    notifyObjectChanged(QStringLiteral("color"));
}

QString VXGroupItem::description() const
{
    return vx::format("(%@ : %@)", m_token, vx::hexColor(m_color));
}
