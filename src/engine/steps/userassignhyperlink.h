#pragma once

#include "src/engine/steps/stepaction.h"

#include <QList>

// Links every match of "find" to the address in "replace"; the characters and their other
// attributes stay. "type" 1 makes "find" a regular expression (with "ignore_case" only);
// otherwise it is literal text matched with "ignore_case" and "granularity".
//
// An address that does not form a URL links nothing (logged), as does a pattern that does not
// compile or fails while matching.
class UserAssignHyperLink : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;

    // Adds the link to each range, from the last to the first.
    static void addHyperlink(
        const QString &address, vx::AttributedString &text, const QList<vx::Range> &matches);
};
