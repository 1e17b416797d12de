#pragma once

#include "src/engine/steps/stepaction.h"

#include <QList>

// The line operations: sorting and shuffling the lines, adding and removing a prefix or a
// suffix on every line. The operation is named by "identifier": one of the line step
// identifiers ("vermilox.line.sort", "vermilox.line.prefix.add", ...) or one of the built-in
// cleaners' names ("LINE_SORT_ASCENDING", "LINE_SORT_DESCENDING", "LINE_RANDOMIZE").
// "text_value" is the prefix or suffix, "direction" (0 ascending, else descending) the order
// of "vermilox.line.sort".
//
// An operation rebuilds the text from its lines with a line feed after each one, the last one
// included; an identifier that names no operation leaves the text as it is.
class LineAction : public StepAction
{
public:
    using StepAction::StepAction;

    // A line action with a copy of the parameters whose "identifier" is the one given.
    static std::shared_ptr<LineAction> actionWithIdentifier(
        const QString &identifier, const QVariantMap &params = {});

    // Runs with the step parameters as options.
    void performAction(vx::AttributedString &text) override;
    // The options the dispatcher hands the cleaner named by a run: "identifier" and
    // "text_value" there win over the step parameters; "direction" is read from them only.
    // Empty options stand for none, and the step parameters are used instead.
    void performActionWithOptions(vx::AttributedString &text, const QVariantMap &options) override;

    static void addPrefix(const QString &prefix, QList<vx::AttributedString> &lines);
    static void removePrefix(const QString &prefix, QList<vx::AttributedString> &lines);
    static void addSuffix(const QString &suffix, QList<vx::AttributedString> &lines);
    static void removeSuffix(const QString &suffix, QList<vx::AttributedString> &lines);
    // Orders by the plain text of the lines, compared without regard to case in the user's
    // language; equal lines keep their order.
    static void sortLines(QList<vx::AttributedString> &lines, bool ascending);
    // Sorts the text's lines as sortLines does and puts them together as combineLineArray
    // does.
    static void sortText(vx::AttributedString &text, bool ascending);
    static void randomize(QList<vx::AttributedString> &lines);
    // The lines, each followed by a line feed.
    static vx::AttributedString combineLineArray(const QList<vx::AttributedString> &lines);
};
