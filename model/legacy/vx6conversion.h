#pragma once

#include "model/legacy/vx6model.h"
#include "model/vxcleaner.h"
#include "platform/core/attributes.h"

#include <QStringList>

#include <functional>
#include <optional>

// Turns a cleaner of the previous generation into a current one: step identifiers and
// parameter names are rewritten, regular-expression replacement templates move to the current
// syntax, and the old compound steps (find text or style, then act on it) become a condition
// block of current steps. Nothing here stops on a problem: each is logged and the conversion
// goes on with what it has.
namespace VX6Conversion
{

// Finds an installed font by name at a size; none when no font has the name. Set-style and
// find-style steps named a font; today's steps name a family and traits.
using FontLookup = std::function<std::optional<vx::Font>(const QString &name, double pointSize)>;
// Installs the font look-up for every later conversion (the engine's view of the installed
// fonts in the application). Without one, no font is found.
void setFontLookup(FontLookup lookup);

VXCleanerPtr convertedCleaner(const VX6Cleaner &cleaner);
// The current steps that replace one old step (none, one or several).
QList<StepPtr> convertedAtomArray(const VX6ActionAtom &step);

// The pieces of a step's conversion.
QString v7Identifier(const QString &identifier);
QVariantMap convertParameters(const QVariantMap &parameters);
void updateRegexReplaceStatement(Step &step);
// An old template (backslash-digit captures, "$" literal) in the current syntax ("$n"
// captures, "\$" a dollar, "\\" a backslash). A null template logs and gives a null string.
QString updatedRegexReplaceString(const QString &replace);
QList<StepPtr> expandedAtom(const StepPtr &step);
QList<StepPtr> expandedSetStyleAtom(const Step &step);
StepPtr conditionalFindTextFromAtom(const Step &step);
StepPtr conditionalFindStyleFromAtom(const Step &step);
QList<StepPtr> conditionalActionsFromAtom(const Step &step);
StepPtr findTextConditionalAction();
StepPtr endConditionalAction();
// The entries of the listed keys that are present.
QVariantMap extractParameters(const QVariantMap &parameters, const QStringList &keys);

} // namespace VX6Conversion
