#pragma once

#include "src/engine/steps/stepaction.h"

// Runs one single find for each entry of "find_array" ({"find", "replace"}), in order, each on
// the text as the entries before it left it. Every other parameter of the step ("type",
// "ignore_case", "granularity", "regex_flags", "occurrences") applies to every entry alike.
// Entries without "find" are skipped; an entry without "replace" deletes what it finds; no
// list, nothing happens.
class BatchFindReplaceStep : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;

    // One find with these parameters on the text: a find and replace here, another single
    // step in the subclasses.
    virtual void singleFind(vx::AttributedString &text, const QVariantMap &params);

protected:
    static inline const QString findArrayKey = QStringLiteral("find_array");

    // The step's parameters without the list, which every entry starts from.
    QVariantMap sharedParams() const;
    // The entries of "find_array" as dictionaries; what is no dictionary is left out.
    QList<QVariantMap> entries() const;
};
