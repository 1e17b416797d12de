#pragma once

#include "src/engine/steps/stepaction.h"

// Puts "text_value" before the text ("where" 0), after it ("where" 2) or in place of it (any
// other "where"). With "use_conditional" it acts only on a text that equals
// "conditional_value" without regard to case. The inserted text takes the attributes of the
// text's first character; into an empty text it goes without attributes.
class TextInsertAction : public StepAction
{
public:
    enum Where : qint64 { Before = 0, After = 2 };

    using StepAction::StepAction;

    static std::shared_ptr<TextInsertAction> actionSimpleInsertBefore(const QString &text);
    static std::shared_ptr<TextInsertAction> actionSimpleInsertAfter(const QString &text);
    static std::shared_ptr<TextInsertAction> actionSimpleInsert(const QString &text, qint64 where);

    void performAction(vx::AttributedString &text) override;
};
