#pragma once

#include "model/observable.h"
#include "platform/core/color.h"

#include <memory>
#include <optional>

class VXGroupItem;
using VXGroupItemPtr = std::shared_ptr<VXGroupItem>;

// One entry of a group: a cleaner token and the colour it is shown in.
class VXGroupItem : public Observable
{
    Q_OBJECT
public:
    // "#ZAVER" in black.
    VXGroupItem();
    VXGroupItem(const QString &token, const vx::Color &color);

    static VXGroupItemPtr itemWithToken(const QString &token);
    // No colour gives black.
    static VXGroupItemPtr itemWithToken(
        const QString &token, const std::optional<vx::Color> &color);

    const QString &token() const { return m_token; }
    void setToken(const QString &token);
    const vx::Color &color() const { return m_color; }
    void setColor(const vx::Color &color);

    // "(<token> : <colour>)"
    QString description() const;

private:
    QString m_token;
    vx::Color m_color;
};

Q_DECLARE_METATYPE(VXGroupItemPtr)
