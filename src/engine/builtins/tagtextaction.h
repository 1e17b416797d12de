#pragma once

#include "src/engine/steps/stepaction.h"

// Wraps the text in "open_tag" and "close_tag". The close tag goes before a final line feed,
// so a tagged line stays a line. Both tags take the attributes of the text's first character;
// around an empty text they carry none.
class TagTextAction : public StepAction
{
public:
    using StepAction::StepAction;

    // "<name>" and "</name>".
    static std::shared_ptr<TagTextAction> actionWithXMLTag(const QString &name);
    static std::shared_ptr<TagTextAction> actionWithTags(const QString &open, const QString &close);

    QString openTag() const { return stringParam(QStringLiteral("open_tag")); }
    QString closeTag() const { return stringParam(QStringLiteral("close_tag")); }

    void performAction(vx::AttributedString &text) override;
};
