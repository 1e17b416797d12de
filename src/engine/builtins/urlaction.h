#pragma once

#include "src/engine/core/baseaction.h"

// Turns the web addresses of the text into links and, by type, lists them.
class URLAction : public BaseAction
{
public:
    enum Type : int {
        MakeClickable = 0,
        Extract = 1, // the list replaces the text
        ExtractByAppending = 2, // the list goes below the text
    };

    explicit URLAction(int type)
        : m_type(type)
    {
    }

    static std::shared_ptr<URLAction> makeClickableAction();
    static std::shared_ptr<URLAction> extractAction();
    static std::shared_ptr<URLAction> extractActionByAppending();

    int type() const { return m_type; }

    void performAction(vx::AttributedString &text) override;

    // The link addresses of the text in text order, each followed by "\n", without attributes.
    static vx::AttributedString extractFromText(const vx::AttributedString &text);

private:
    int m_type;
};
