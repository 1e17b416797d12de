#pragma once

#include "src/engine/steps/batchfindreplacestep.h"

// Replaces, for each entry of "find_array" ({"key", "value1", "value2", "value3"}), what its
// key finds by the template "replace" filled in for that entry: "{key}" becomes the key (or
// "$0", the whole match, when "type" 1 makes the keys regular expressions), then "{value1}",
// "{value2}" and "{value3}" become the entry's values, in that order, each only when the entry
// has it (a placeholder without a value stays). Each entry runs as a single find
// with the step's other parameters. Entries without "key" are skipped; an empty
// template deletes what each key finds.
class BatchFindReplaceTemplateAction : public BatchFindReplaceStep
{
public:
    using BatchFindReplaceStep::BatchFindReplaceStep;

    void performAction(vx::AttributedString &text) override;

    // The template filled in for one entry.
    static QString fillTemplate(
        const QString &pattern, const QVariantMap &entry, bool keyIsPattern);
};
