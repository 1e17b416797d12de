/*
 * Keeps one date style as the only state of a date-rewriting action. The style is read when
 * performAction runs, so a call to setStyle affects later runs and leaves text that is already
 * converted alone. The action() factory gives the short style.
 */
#pragma once

#include "common/foundation/textchecker.h"
#include "src/engine/core/baseaction.h"

// Rewrites every date found in the text in one date style of the user's locale.
class NormalizeDateAction : public BaseAction
{
public:
    explicit NormalizeDateAction(DateStyle style)
        : m_style(style)
    {
    }

    static std::shared_ptr<NormalizeDateAction> action() { return shortFormatAction(); }
    static std::shared_ptr<NormalizeDateAction> shortFormatAction();
    static std::shared_ptr<NormalizeDateAction> mediumFormatAction();
    static std::shared_ptr<NormalizeDateAction> longFormatAction();
    static std::shared_ptr<NormalizeDateAction> fullFormatAction();

    DateStyle style() const { return m_style; }
    void setStyle(DateStyle style) { m_style = style; }

    void performAction(vx::AttributedString &text) override;

private:
    DateStyle m_style;
};
