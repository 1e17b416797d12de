/*
 * Resolves a stored step identifier to a new step object through two lookups. commandMap leads
 * from the identifier to a class name, and createStep leads from that name to a factory that
 * builds the object from the parameters. The name is only a key between the tables and can differ
 * from the C++ type that runs: vermilox.text.extract gives UserExtractAction, which makes an
 * ExtractStep. A new step therefore needs a row in one of the identifier tables and, when its
 * class is new, an entry in stepClasses.
 */
#include "src/engine/steps/steptable.h"

#include "src/engine/builtins/adjustfontsizeaction.h"
#include "src/engine/builtins/batchfindreplacetemplateaction.h"
#include "src/engine/builtins/deletetextaction.h"
#include "src/engine/builtins/lineaction.h"
#include "src/engine/builtins/removecharattributeaction.h"
#include "src/engine/builtins/setexactfontaction.h"
#include "src/engine/builtins/setfontfamilyaction.h"
#include "src/engine/builtins/setlineattributeaction.h"
#include "src/engine/builtins/setsuperscriptaction.h"
#include "src/engine/builtins/settextcoloraction.h"
#include "src/engine/builtins/tagtextaction.h"
#include "src/engine/builtins/textinsertaction.h"
#include "src/engine/builtins/titlecaseaction.h"
#include "src/engine/builtins/wrapaction.h"
#include "src/engine/plugins/runautomatoraction.h"
#include "src/engine/steps/batchassignlinksstep.h"
#include "src/engine/steps/batchfindreplacestep.h"
#include "src/engine/steps/extractstep.h"
#include "src/engine/steps/findreplacestep.h"
#include "src/engine/steps/gosubstep.h"
#include "src/engine/steps/hyperlinks2textstep.h"
#include "src/engine/steps/substringstep.h"
#include "src/engine/steps/userapplycleaner.h"
#include "src/engine/steps/userconditionalend.h"
#include "src/engine/steps/userconditionalfindattribute.h"
#include "src/engine/steps/userconditionalfindfont.h"
#include "src/engine/steps/userconditionalfindtext.h"
#include "src/engine/steps/userconditionalmodifier.h"

#include <functional>

namespace
{

// Several identifiers may share a class, so the identifier alone need not settle what a step does.
// The three substring rows show this: SubstringStep picks left, right or middle from "cmd" and
// does not look at the identifier. A class name must be spelled exactly as in stepClasses, since a
// mismatch still compiles and shows only when createStep returns null.
QHash<QString, QString> firstRows()
{
    return {
        { QStringLiteral("vermilox.applycleaner"), QStringLiteral("UserApplyCleaner") },
        { QStringLiteral("vermilox.applycleaner.static"), QStringLiteral("UserApplyCleaner") },
        { QStringLiteral("vermilox.text.wrap"), QStringLiteral("WrapAction") },
        { QStringLiteral("vermilox.text.quote"), QStringLiteral("WrapAction") },
        { QStringLiteral("vermilox.text.insert"), QStringLiteral("TextInsertAction") },
        { QStringLiteral("vermilox.text.tag"), QStringLiteral("TagTextAction") },
        { QStringLiteral("vermilox.text.delete"), QStringLiteral("DeleteTextAction") },
        { QStringLiteral("vermilox.text.leftchars"), QStringLiteral("UserSubstringAction") },
        { QStringLiteral("vermilox.text.rightchars"), QStringLiteral("UserSubstringAction") },
        { QStringLiteral("vermilox.text.midchars"), QStringLiteral("UserSubstringAction") },
        { QStringLiteral("vermilox.line.sort"), QStringLiteral("LineAction") },
        { QStringLiteral("vermilox.if.match.text"), QStringLiteral("UserConditionalFindText") },
        { QStringLiteral("vermilox.if.end"), QStringLiteral("UserConditionalEnd") },
    };
}

// These rows are also handed out on their own by extendedStepMap. None of their identifiers
// repeats one of firstRows, so the merge in commandMap loses nothing. An identifier missing from
// both tables is not an error: StepCompiler makes a PluginAction for it, so a misspelled row would
// silently turn a built-in step into a plug-in step.
QHash<QString, QString> extendedRows()
{
    return {
        { QStringLiteral("vermilox.text.extract"), QStringLiteral("UserExtractAction") },
        { QStringLiteral("vermilox.find"), QStringLiteral("UserFindReplaceAction") },
        { QStringLiteral("vermilox.find.repeating"), QStringLiteral("UserFindReplaceAction") },
        { QStringLiteral("vermilox.find.multiple"), QStringLiteral("UserBatchFindReplaceAction") },
        { QStringLiteral("vermilox.find.multiple.assignlinks"),
            QStringLiteral("UserBatchAssignLinksAction") },
        { QStringLiteral("vermilox.find.multiple.template"),
            QStringLiteral("BatchFindReplaceTemplateAction") },
        { QStringLiteral("vermilox.style.text.font"), QStringLiteral("SetFontFamilyAction") },
        { QStringLiteral("vermilox.style.text.exactfont"), QStringLiteral("SetExactFontAction") },
        { QStringLiteral("vermilox.style.text.adjustsize"),
            QStringLiteral("AdjustFontSizeAction") },
        { QStringLiteral("vermilox.style.text.color"), QStringLiteral("SetTextColorAction") },
        { QStringLiteral("vermilox.style.text.underline"), QStringLiteral("SetUnderlineAction") },
        { QStringLiteral("vermilox.style.text.strikethru"),
            QStringLiteral("SetStrikeThroughAction") },
        { QStringLiteral("vermilox.style.text.superscript"),
            QStringLiteral("SetSuperscriptAction") },
        { QStringLiteral("vermilox.style.attribute.remove"),
            QStringLiteral("RemoveCharAttributeAction") },
        { QStringLiteral("vermilox.style.backcolor"), QStringLiteral("SetBackColorAction") },
        { QStringLiteral("vermilox.run.workflow"), QStringLiteral("RunAutomatorAction") },
        { QStringLiteral("vermilox.run.gosub"), QStringLiteral("UserGosubAction") },
        { QStringLiteral("vermilox.text.titlecase"), QStringLiteral("TitleCaseAction") },
        { QStringLiteral("vermilox.text.hyperlinks2text"),
            QStringLiteral("UserHyperlinks2TextAction") },
        { QStringLiteral("vermilox.line.prefix.add"), QStringLiteral("LineAction") },
        { QStringLiteral("vermilox.line.prefix.remove"), QStringLiteral("LineAction") },
        { QStringLiteral("vermilox.line.suffix.add"), QStringLiteral("LineAction") },
        { QStringLiteral("vermilox.line.suffix.remove"), QStringLiteral("LineAction") },
        { QStringLiteral("vermilox.if.match.text.line"),
            QStringLiteral("UserConditionalFindText") },
        { QStringLiteral("vermilox.if.match.font"), QStringLiteral("UserConditionalFindFont") },
        { QStringLiteral("vermilox.if.match.attribute"),
            QStringLiteral("UserConditionalFindAttribute") },
        { QStringLiteral("vermilox.modify.results.invert"),
            QStringLiteral("UserConditionalModifier") },
        { QStringLiteral("vermilox.modify.results.limit"),
            QStringLiteral("UserConditionalModifier") },
        { QStringLiteral("vermilox.modify.results.skip"),
            QStringLiteral("UserConditionalModifier") },
    };
}

using StepFactory = std::function<StepActionPtr(const QVariantMap &)>;

// Puts the construction of one step type behind a common signature, so that different types can
// sit in one hash. Step must be constructible from a QVariantMap, and its shared pointer must
// convert to StepActionPtr, otherwise the code does not compile. The lambda captures nothing; the
// parameters arrive with each call, so one factory can make many independent steps.
template <typename Step> StepFactory factory()
{
    return [](const QVariantMap &params) { return StepAction::actionWithParams<Step>(params); };
}

// Every class name used in firstRows and extendedRows has an entry here, which keeps createStep
// from returning null for a known identifier. Keys such as UserGosubAction and UserSubstringAction
// differ from the types they build, GosubStep and SubstringStep. Renaming a C++ type can therefore
// leave its key alone, while changing a key means changing its rows too.
const QHash<QString, StepFactory> &stepClasses()
{
    static const QHash<QString, StepFactory> classes {
        { QStringLiteral("UserApplyCleaner"), factory<UserApplyCleaner>() },
        { QStringLiteral("UserExtractAction"), factory<ExtractStep>() },
        { QStringLiteral("UserHyperlinks2TextAction"), factory<Hyperlinks2TextStep>() },
        { QStringLiteral("UserConditionalFindText"), factory<UserConditionalFindText>() },
        { QStringLiteral("UserConditionalFindFont"), factory<UserConditionalFindFont>() },
        { QStringLiteral("UserConditionalFindAttribute"), factory<UserConditionalFindAttribute>() },
        { QStringLiteral("UserConditionalEnd"), factory<UserConditionalEnd>() },
        { QStringLiteral("UserConditionalModifier"), factory<UserConditionalModifier>() },
        { QStringLiteral("UserFindReplaceAction"), factory<FindReplaceStep>() },
        { QStringLiteral("UserBatchFindReplaceAction"), factory<BatchFindReplaceStep>() },
        { QStringLiteral("UserBatchAssignLinksAction"), factory<BatchAssignLinksStep>() },
        { QStringLiteral("BatchFindReplaceTemplateAction"),
            factory<BatchFindReplaceTemplateAction>() },
        { QStringLiteral("SetFontFamilyAction"), factory<SetFontFamilyAction>() },
        { QStringLiteral("SetExactFontAction"), factory<SetExactFontAction>() },
        { QStringLiteral("AdjustFontSizeAction"), factory<AdjustFontSizeAction>() },
        { QStringLiteral("SetTextColorAction"), factory<SetTextColorAction>() },
        { QStringLiteral("SetBackColorAction"), factory<SetBackColorAction>() },
        { QStringLiteral("SetUnderlineAction"), factory<SetUnderlineAction>() },
        { QStringLiteral("SetStrikeThroughAction"), factory<SetStrikeThroughAction>() },
        { QStringLiteral("SetSuperscriptAction"), factory<SetSuperscriptAction>() },
        { QStringLiteral("RemoveCharAttributeAction"), factory<RemoveCharAttributeAction>() },
        { QStringLiteral("RunAutomatorAction"), factory<RunAutomatorAction>() },
        { QStringLiteral("UserGosubAction"), factory<GosubStep>() },
        { QStringLiteral("TextInsertAction"), factory<TextInsertAction>() },
        { QStringLiteral("TagTextAction"), factory<TagTextAction>() },
        { QStringLiteral("DeleteTextAction"), factory<DeleteTextAction>() },
        { QStringLiteral("UserSubstringAction"), factory<SubstringStep>() },
        { QStringLiteral("LineAction"), factory<LineAction>() },
        { QStringLiteral("TitleCaseAction"), factory<TitleCaseAction>() },
        { QStringLiteral("WrapAction"), factory<WrapAction>() },
    };
    return classes;
}

} // namespace

namespace StepTable
{

// The hash is built at the first call, which C++ lets happen only once even with several threads,
// so the returned reference can be kept while the program runs.
const QHash<QString, QString> &extendedStepMap()
{
    static const QHash<QString, QString> rows = extendedRows();
    return rows;
}

// The table StepCompiler consults for each enabled step. It suits lookups only: QHash keeps no
// order, so the order of the rows carries no meaning.
const QHash<QString, QString> &commandMap()
{
    // The lambda runs only while the static is initialised; later calls return the finished hash
    // without merging again.
    static const QHash<QString, QString> rows = [] {
        QHash<QString, QString> merged = firstRows();
        // On an equal key this insert replaces the value already there, so an extended row would
        // win over a first row.
        merged.insert(extendedStepMap());
        return merged;
    }();
    return rows;
}

// Looks the factory up by exact, case-sensitive name and gives a new object on each call.
// "LineAction" yields a fresh LineAction behind a StepActionPtr; "lineaction" yields null, which
// StepCompiler logs before leaving the step out.
StepActionPtr createStep(const QString &className, const QVariantMap &params)
{
    const StepFactory make = stepClasses().value(className);
    // An unknown name yields an empty std::function, and calling that would throw
    // std::bad_function_call, hence the test.
    return make ? make(params) : nullptr;
}

} // namespace StepTable
