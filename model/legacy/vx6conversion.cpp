/*
 * Rewrites a cleaner of the old model into the current one, routine by routine and step by step.
 * Each old step first gets its identifier and parameter names translated, and the result is then
 * sorted by its new identifier: compound and set-style steps are taken apart into several current
 * steps, inserts may gain a condition, and find steps have their replacement templates rewritten.
 * Some translated identifiers are only intermediate labels that choose the expansion path. The
 * helpers after that point read the new parameter names, so translation has to come first. The
 * font look-up is the one piece of state shared between conversions.
 */
#include "model/legacy/vx6conversion.h"

#include "common/foundation/findtype.h"
#include "platform/core/log.h"

#include <QHash>

namespace VX6Conversion
{

namespace
{

    const QString FindTextPrefix = QStringLiteral("vermilox6.findtext.");
    const QString FindStylePrefix = QStringLiteral("vermilox6.findstyle.");
    // Marks the compound steps. It also begins both prefixes above, so a test for it alone says
    // that a step needs expanding but not which condition it gets. Current identifiers start with
    // "vermilox." and do not match.
    const QString CompoundPrefix = QStringLiteral("vermilox6.");
    // This and the next identifier are intermediate labels that identifierMap() hands out.
    // convertedAtomArray() catches them and replaces them with current identifiers.
    const QString SetStyleIdentifier = QStringLiteral("vx6.setstyle");
    const QString OldInsertIdentifier = QStringLiteral("vx6.findtext.insert");
    const QString InsertIdentifier = QStringLiteral("vermilox.text.insert");
    const QString FindIdentifier = QStringLiteral("vermilox.find");
    const QString FindMultipleIdentifier = QStringLiteral("vermilox.find.multiple");
    const QString FontStepIdentifier = QStringLiteral("vermilox.style.text.font");
    // Regular-expression flags every converted find step gets.
    constexpr qint64 ConvertedRegexFlags = 16;
    // The size at which old steps looked their fonts up.
    constexpr double LookupSize = 12.0;
    // What a set-style step falls back to when its font is not installed.
    const QString FallbackFontName = QStringLiteral("Helvetica");

    // Holds the look-up in a function-local static, so it is built on first use and is empty until
    // setFontLookup() fills it. It is returned by reference because setFontLookup() assigns
    // through it.
    FontLookup &installedLookup()
    {
        static FontLookup lookup;
        return lookup;
    }

    // Gives no font both when no look-up is installed and when the look-up does not know the name,
    // so callers need only one fallback path.
    std::optional<vx::Font> lookUpFont(const QString &name)
    {
        // Calling an empty std::function throws, so it is tested before the call.
        if (const FontLookup &lookup = installedLookup())
            return lookup(name, LookupSize);
        return std::nullopt;
    }

    // Old identifiers and what they turn into. Values starting with "vermilox." are final, while
    // those starting with "vermilox6." or "vx6." still have to be expanded by
    // convertedAtomArray(). A new "vermilox6." value must start with one of the two find prefixes
    // and end in a word that conditionalActionsFromAtom() handles. "vermilox.applycleaner" maps to
    // itself so that v7Identifier() does not log it as unknown.
    const QHash<QString, QString> &identifierMap()
    {
        static const QHash<QString, QString> map {
            { "vermilox.applycleaner", "vermilox.applycleaner" },
            { "vermilox.findreplace", "vermilox.find" },
            { "vermilox.findreplace.repeating", "vermilox.find.repeating" },
            { "vermilox.findreplace.multiple", "vermilox.find.multiple" },
            { "vermilox.wraptext", "vermilox.text.wrap" },
            { "vermilox.quotetext", "vermilox.text.quote" },
            { "vermilox.tagtext", "vermilox.text.tag" },
            { "vermilox.sortlines", "vermilox.line.sort" },
            { "vermilox.prefix.add", "vermilox.line.prefix.add" },
            { "vermilox.prefix.remove", "vermilox.line.prefix.remove" },
            { "vermilox.suffix.add", "vermilox.line.suffix.add" },
            { "vermilox.suffix.remove", "vermilox.line.suffix.remove" },
            { "vermilox.extracttext", "vermilox.text.extract" },
            { "vermilox.runworkflow", "vermilox.run.workflow" },
            { "vermilox.titlecase", "vermilox.text.titlecase" },
            { "vermilox.gosub", "vermilox.run.gosub" },
            { "vermilox.inserttext", "vx6.findtext.insert" },
            { "vermilox.style.text", "vx6.setstyle" },
            { "vermilox.findtext.applycleaner", "vermilox6.findtext.applycleaner" },
            { "vermilox.findtext.applystyle", "vermilox6.findtext.setstyle" },
            { "vermilox.findstyle", "vermilox6.findstyle.applycleaner" },
            { "vermilox.findreplacestyle", "vermilox6.findstyle.setstyle" },
            { "vermilox.tag.styledtext", "vermilox6.findstyle.tag" },
            { "vermilox.findtext.gosub", "vermilox6.findtext.gosub" },
            { "vermilox.findstyle.gosub", "vermilox6.findstyle.gosub" },
            { "com.quillfen.vermilox.extras.leftchars", "vermilox.text.leftchars" },
            { "com.quillfen.vermilox.extras.rightchars", "vermilox.text.rightchars" },
            { "com.quillfen.vermilox.extras.midchars", "vermilox.text.midchars" },
            { "com.quillfen.vermilox.extras.hyperlinks2text", "vermilox.text.hyperlinks2text" },
        };
        return map;
    }

    // Old parameter names that changed. "stringValue" became "text_value": that is the name
    // the insert and line steps read, and no current step reads "string_value".
    const QHash<QString, QString> &parameterMap()
    {
        // "textValue" and "stringValue" both lead to "text_value". Should a step hold both,
        // "textValue" wins, because convertParameters() walks the map in key order and the later
        // insert overwrites the earlier one.
        static const QHash<QString, QString> map {
            { "cleanerName", "cleaner_name" },
            { "subroutineName", "subroutine_name" },
            { "findString", "find" },
            { "replaceString", "replace" },
            { "regEx", "type" },
            { "ignoreCase", "ignore_case" },
            { "appendResult", "append_result" },
            { "findArray", "find_array" },
            { "columnSizes", "column_sizes" },
            { "wrapAmount", "wrap_amount" },
            { "quoteLevel", "quote_level" },
            { "quoteMarker", "quote_marker" },
            { "quotePrefix", "quote_prefix" },
            { "quotePostfix", "quote_postfix" },
            { "useConditional", "use_conditional" },
            { "conditionalValue", "conditional_value" },
            { "textValue", "text_value" },
            { "openTagValue", "open_tag" },
            { "closeTagValue", "close_tag" },
            { "excludeTags", "exclude_tags" },
            { "useFont", "use_fontname" },
            { "useFontFamily", "use_family" },
            { "useTypeface", "use_typeface" },
            { "useSize", "use_size" },
            { "useColor", "use_color" },
            { "fontName", "font_name" },
            { "fontFamilyName", "font_family" },
            { "fontSize", "font_size" },
            { "fontSizeRelative", "font_size_relative" },
            { "fontColor", "color" },
            { "fontBold", "font_bold" },
            { "fontItalic", "font_italic" },
            { "replaceOptions", "replace_options" },
            { "actionType", "action_type" },
            { "workflowName", "workflow_name" },
            { "smallWordsList", "small_words_list" },
            { "smallWordsAppend", "small_words_append" },
            { "specialWordsList", "special_words_list" },
            { "specialWordsAppend", "special_words_append" },
            { "handleVSCase", "handle_vscase" },
            { "startPos", "start_pos" },
            { "stringValue", "text_value" },
        };
        return map;
    }

    // A new step that shows in the editor as the old one did.
    StepPtr stepLike(const Step &source, const QString &identifier)
    {
        StepPtr step = Step::atomWithIdentifier(identifier);
        step->setEnabled(source.enabled());
        step->setExpanded(source.expanded());
        step->setShowNote(source.showNote());
        step->setUserNote(source.userNote());
        return step;
    }

    // Family and traits of the named font, as the font steps and conditions take them.
    void setFamilyAndTraits(Step &step, const vx::Font &font)
    {
        step.setBoolValue(true, QStringLiteral("use_family"));
        step.setParamValue(font.family, QStringLiteral("font_family"));
        if (font.italic) {
            step.setBoolValue(true, QStringLiteral("use_typeface"));
            step.setBoolValue(true, QStringLiteral("font_italic"));
        }
        if (font.bold) {
            step.setBoolValue(true, QStringLiteral("use_typeface"));
            step.setBoolValue(true, QStringLiteral("font_bold"));
        }
    }

    // The identifier's last dotted component: what the inner step of a compound step does.
    QString endingOf(const QString &identifier)
    {
        return identifier.section(u'.', -1);
    }

    // Puts the inner steps between the condition and its end step. With no inner steps the pair is
    // still written, so a condition is never left open.
    QList<StepPtr> conditionBlock(const StepPtr &condition, const QList<StepPtr> &inner)
    {
        QList<StepPtr> block { condition };
        block += inner;
        block.append(endConditionalAction());
        return block;
    }

} // namespace

// Replaces the previous look-up. It has to be installed before a conversion starts, since steps
// already converted are not looked at again; an empty function takes the look-up away.
void setFontLookup(FontLookup lookup)
{
    installedLookup() = std::move(lookup);
}

// Starts from the default cleaner and overwrites its identity and routines. The uuid, name and
// revision are carried over, but the format version is the current one because the steps are now
// in the current form.
VXCleanerPtr convertedCleaner(const VX6Cleaner &cleaner)
{
    VXCleanerPtr converted = VXCleaner::defaultCleaner();
    converted->setUuid(cleaner.uuid);
    converted->setName(cleaner.name);
    converted->setAuthor(cleaner.author);
    converted->setUserDescription(cleaner.userDescription);
    converted->setRevision(cleaner.revision);
    converted->setFormatVersion(VXCleaner::CurrentFormatVersion);

    // The routine's name has to survive unchanged, because steps that call a routine refer to it
    // by name in "subroutine_name". The number of steps may change, since one old step can give
    // none, one or several. The pointers in the step list must not be null.
    const auto convertedRoutine = [](const VX6Subroutine &routine) {
        VXSubroutinePtr result = VXSubroutine::subroutineWithName(routine.name);
        result->setUuid(routine.uuid);
        QList<StepPtr> steps;
        for (const VX6ActionAtomPtr &step : routine.steps)
            steps += convertedAtomArray(*step);
        result->addObjectsFromArray(steps);
        return result;
    };
    // An old cleaner without a main routine keeps the one the default cleaner came with.
    if (cleaner.mainSubroutine)
        converted->setMainSubroutine(convertedRoutine(*cleaner.mainSubroutine));
    QList<VXSubroutinePtr> routines;
    for (const VX6SubroutinePtr &routine : cleaner.subList)
        routines.append(convertedRoutine(*routine));
    converted->setSubroutineArray(routines);
    // Comes last, when both the main routine and the list are in place, so that the parent links
    // cover the converted routines and not the ones they replaced.
    converted->updateSubroutinesWithParent();
    return converted;
}

// Builds one translated step first and then decides by its new identifier whether that step is the
// answer or only the source for others. Whatever has no special case below is returned as it is,
// with its identifier and parameter names translated.
QList<StepPtr> convertedAtomArray(const VX6ActionAtom &old)
{
    StepPtr step = Step::atomWithIdentifier(v7Identifier(old.identifier));
    step->setEnabled(old.enabled);
    step->setShowNote(old.showNote);
    step->setUserNote(old.userNote);
    step->setExpanded(old.expanded());
    step->setUserSize(old.userSize);
    // Must precede the branches below: they and the helpers they call ask for the new names, such
    // as "use_conditional", and would find nothing under the old ones.
    step->setParameters(convertParameters(old.parameters));

    const QString identifier = step->identifier();
    // For instance "vermilox.findtext.gosub" has become "vermilox6.findtext.gosub" here and leaves
    // as three steps: a text condition, "vermilox.run.gosub" and the end of the condition.
    if (identifier.startsWith(CompoundPrefix))
        return expandedAtom(step);
    if (identifier == SetStyleIdentifier)
        return expandedSetStyleAtom(*step);
    if (identifier == OldInsertIdentifier) {
        step->setIdentifier(InsertIdentifier);
        // An old insert could carry its own condition. Today that is a separate step, so
        // "conditional_value" becomes the text the condition looks for, and the insert moves
        // inside the block. The inner step takes over only "text_value" and "where", which drops
        // the two conditional parameters.
        if (step->boolValueParam(QStringLiteral("use_conditional"))) {
            StepPtr condition = findTextConditionalAction();
            condition->setParamValue(
                step->namedParam(QStringLiteral("conditional_value")).toString(),
                QStringLiteral("find"));
            return conditionBlock(condition, conditionalActionsFromAtom(*step));
        }
        // Without a condition the step itself is kept, so the two parameters that now have no use
        // must be removed by hand.
        step->clearNamedParam(QStringLiteral("use_conditional"));
        step->clearNamedParam(QStringLiteral("conditional_value"));
        return { step };
    }
    // The flags are set for plain-text searches too; updateRegexReplaceStatement() decides for
    // itself whether the template needs rewriting.
    if (identifier == FindIdentifier || identifier == FindMultipleIdentifier) {
        step->setIntegerValue(ConvertedRegexFlags, QStringLiteral("regex_flags"));
        updateRegexReplaceStatement(*step);
    }
    return { step };
}

// An identifier that is not in the table is logged and kept, so the step stays in its routine and
// the later branches still test it under its own name.
QString v7Identifier(const QString &identifier)
{
    const auto it = identifierMap().constFind(identifier);
    if (it != identifierMap().cend())
        return *it;
    vx::log("Warning: could not find v7Identifier for [%@]", identifier);
    return identifier;
}

// Renames keys of the top level only; values, including maps nested in them, pass through
// untouched. That is why "replace_options" gets a second call in conditionalActionsFromAtom().
// Keys without an entry, such as "where", keep their name.
QVariantMap convertParameters(const QVariantMap &parameters)
{
    QVariantMap converted;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        converted.insert(parameterMap().value(it.key(), it.key()), it.value());
    return converted;
}

// Expects translated parameters, since it reads "type", "replace" and "find_array". It must run
// once per step: a second pass would take the new "$1" for a literal dollar and turn it into
// "\$1".
void updateRegexReplaceStatement(Step &step)
{
    if (isPlainTextType(step.integerValueParam(QStringLiteral("type"))))
        return;
    const QString replaceKey = QStringLiteral("replace");
    if (step.identifier() == FindIdentifier) {
        // A step saved without a replacement replaced its matches with nothing.
        QString original = step.namedParam(replaceKey).toString();
        // A missing parameter reads as a null string, which updatedRegexReplaceString() refuses
        // with a warning. An empty, non-null string goes through it unchanged.
        if (original.isNull())
            original = QStringLiteral("");
        step.setParamValue(updatedRegexReplaceString(original), replaceKey);
        // The old template is kept in the user note, so the user can compare it with the rewritten
        // one. Only the single find does this; the multiple find leaves the note alone.
        step.setUserNote(step.userNote() + QStringLiteral("\noriginal: ") + original);
    } else if (step.identifier() == FindMultipleIdentifier) {
        QVariantList entries = step.namedParam(QStringLiteral("find_array")).toList();
        for (QVariant &entry : entries) {
            // Entries that are not dictionaries stay in the list as they are, so the order and
            // number of entries do not change.
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            QVariantMap pair = entry.toMap();
            if (pair.contains(replaceKey))
                pair.insert(
                    replaceKey, updatedRegexReplaceString(pair.value(replaceKey).toString()));
            // Both the pair and the list are copies, so the changed pair goes back into the list
            // here and the list goes back into the step after the loop.
            entry = pair;
        }
        step.setParamValue(entries, QStringLiteral("find_array"));
        vx::log("Bulk: %@", step.description());
    }
}

// Works by plain text replacement, so the order of the passes matters. Take \1-$5: the dollar pass
// gives \1-\$5, and the digit pass then gives $1-\$5, a capture and a literal dollar. With the
// digits first, the new $1 would be escaped as well. Escapes such as \t match none of the passes
// and stay as they are.
QString updatedRegexReplaceString(const QString &replace)
{
    if (replace.isNull()) {
        vx::log("Warning: stringForNewRegexReplaceString cannot accept nil strings");
        return QString();
    }
    // An escaped backslash is set aside first so that neither the dollar nor the capture
    // rewrite can take it for part of a sequence.
    const QString marker = QStringLiteral("_!_@_#_");
    QString result = replace;
    // Take \\1, an escaped backslash followed by the digit 1. Without the marker the digit pass
    // would see \1 in it and make a capture; with it, the text comes back as \\1.
    result.replace(QStringLiteral("\\\\"), marker);
    result.replace(QStringLiteral("$"), QStringLiteral("\\$"));
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        result.replace(QStringLiteral("\\") + QChar(digit), QStringLiteral("$") + QChar(digit));
    // A literal backslash stays escaped: a bare one would escape whatever follows it.
    result.replace(marker, QStringLiteral("\\\\"));
    return result;
}

// Turns a compound step into a block: the prefix of the identifier chooses the condition and its
// ending chooses the action inside. Both halves read the same source step, each taking only its
// own parameters.
QList<StepPtr> expandedAtom(const StepPtr &step)
{
    const QString identifier = step->identifier();
    // A step that is not compound is handed back unchanged, so a mistaken call loses nothing.
    if (!identifier.startsWith(CompoundPrefix)) {
        vx::log("Warning: calling expandAtom on a simple action atom: %@", step->description());
        return { step };
    }
    if (identifier.startsWith(FindTextPrefix))
        return conditionBlock(
            conditionalFindTextFromAtom(*step), conditionalActionsFromAtom(*step));
    if (identifier.startsWith(FindStylePrefix))
        return conditionBlock(
            conditionalFindStyleFromAtom(*step), conditionalActionsFromAtom(*step));
    // A compound step of neither kind has no current counterpart. It is logged and left out of the
    // routine.
    vx::log("Error: could not convert this action: %@", step->description());
    return {};
}

// One old step could set font, size and colour together. Today these are up to three steps,
// returned in that order, and an attribute whose use flag is off gives no step. With all the flags
// off the result is empty.
QList<StepPtr> expandedSetStyleAtom(const Step &step)
{
    StepPtr fontStep;
    StepPtr sizeStep;
    StepPtr colorStep;
    // Font name and absolute size belong to the same current step, so whichever comes first
    // creates it and the other adds to it.
    const auto makeFontStep = [&] {
        if (!fontStep)
            fontStep = stepLike(step, FontStepIdentifier);
    };

    if (step.boolValueParam(QStringLiteral("use_fontname"))) {
        makeFontStep();
        const QVariant name = step.namedParam(QStringLiteral("font_name"));
        if (name.isValid()) {
            // Tries the named font, then the installed fallback, and at last a font made from the
            // fallback's name alone. The step therefore gets a family whenever it had a font name,
            // even with no look-up installed.
            std::optional<vx::Font> font = lookUpFont(name.toString());
            if (!font)
                font = lookUpFont(FallbackFontName);
            setFamilyAndTraits(*fontStep,
                font.value_or(vx::Font { FallbackFontName, FallbackFontName, LookupSize }));
        }
    }
    const qint64 relative = step.integerValueParam(QStringLiteral("font_size_relative"));
    const qint64 size = step.integerValueParam(QStringLiteral("font_size"));
    if (step.boolValueParam(QStringLiteral("use_size"))) {
        // Below 1 the size is absolute and goes into the font step. Otherwise it is a change of
        // size in a step of its own, where 1 means larger and 2 smaller: with "font_size" 3, a
        // relative value of 1 stores 3 and a value of 2 stores -3.
        if (relative < 1) {
            makeFontStep();
            fontStep->setIntegerValue(size, QStringLiteral("font_size"));
            fontStep->setBoolValue(true, QStringLiteral("use_size"));
        } else {
            sizeStep = stepLike(step, QStringLiteral("vermilox.style.text.adjustsize"));
            if (relative == 1)
                sizeStep->setIntegerValue(size, QStringLiteral("font_size"));
            else if (relative == 2)
                sizeStep->setIntegerValue(-size, QStringLiteral("font_size"));
        }
    }
    const QVariant color = step.namedParam(QStringLiteral("color"));
    // A colour step is made only when there is a colour to set; the use flag without a value gives
    // none.
    if (step.boolValueParam(QStringLiteral("use_color")) && color.isValid()) {
        colorStep = stepLike(step, QStringLiteral("vermilox.style.text.color"));
        colorStep->setBoolValue(true, QStringLiteral("use_color"));
        colorStep->setParamValue(color, QStringLiteral("color"));
    }

    QList<StepPtr> result;
    for (const StepPtr &made : { fontStep, sizeStep, colorStep })
        if (made)
            result.append(made);
    return result;
}

StepPtr conditionalFindTextFromAtom(const Step &step)
{
    StepPtr condition = stepLike(step, QStringLiteral("vermilox.if.match.text"));
    // Only what the search needs moves to the condition; the parameters of the action stay behind
    // for conditionalActionsFromAtom(). A listed key that the old step lacks stays absent here
    // too.
    QVariantMap parameters = extractParameters(step.parameters(),
        { QStringLiteral("type"), QStringLiteral("ignore_case"), QStringLiteral("granularity"),
            QStringLiteral("find") });
    parameters.insert(QStringLiteral("regex_flags"), qint64(0));
    condition->setParameters(parameters);
    return condition;
}

StepPtr conditionalFindStyleFromAtom(const Step &step)
{
    StepPtr condition = stepLike(step, QStringLiteral("vermilox.if.match.font"));
    condition->setParameters(extractParameters(step.parameters(),
        { QStringLiteral("use_family"), QStringLiteral("font_family"),
            QStringLiteral("use_typeface"), QStringLiteral("use_size"), QStringLiteral("font_size"),
            QStringLiteral("font_bold"), QStringLiteral("font_italic") }));
    // A step that names its family directly already has what the condition needs. Only a step with
    // nothing but a font name has to have that name resolved, and an explicit family wins when
    // both flags are set.
    if (step.boolValueParam(QStringLiteral("use_fontname"))
        && !step.boolValueParam(QStringLiteral("use_family"))) {
        const QString name = step.namedParam(QStringLiteral("font_name")).toString();
        if (const std::optional<vx::Font> font = lookUpFont(name)) {
            setFamilyAndTraits(*condition, *font);
        } else {
            // Text in a font that is not installed still carries its name, so the name is
            // the best family to look for.
            vx::log("No installed font is named %@; the condition looks for that family", name);
            setFamilyAndTraits(*condition, vx::Font { name, name, LookupSize });
        }
    }
    return condition;
}

// Builds what runs inside the condition, chosen by the last part of the identifier. The insert
// branch of convertedAtomArray() uses it too, which is why the table has an "insert" entry
// although no compound identifier in identifierMap() ends that way.
QList<StepPtr> conditionalActionsFromAtom(const Step &step)
{
    struct Inner {
        const char *identifier;
        QStringList keys;
    };
    // Keyed by the ending, each entry gives the current identifier and the parameters that step
    // takes. The keys are the translated names, so they must match the values of parameterMap().
    static const QHash<QString, Inner> inner {
        { "tag", { "vermilox.text.tag", { "open_tag", "close_tag", "exclude_tags" } } },
        { "gosub", { "vermilox.run.gosub", { "subroutine_name" } } },
        { "applycleaner", { "vermilox.applycleaner", { "cleaner_name" } } },
        { "insert", { "vermilox.text.insert", { "text_value", "where" } } },
    };
    const QString ending = endingOf(step.identifier());
    if (const auto it = inner.constFind(ending); it != inner.cend()) {
        StepPtr action = stepLike(step, QString::fromLatin1(it->identifier));
        action->setParameters(extractParameters(step.parameters(), it->keys));
        return { action };
    }
    vx::log("paramKeys was nil at conditionalActionFromAtom for:%@", step.identifier());
    if (ending == u"setstyle") {
        StepPtr styled = stepLike(step, FontStepIdentifier);
        // The style sits in a nested map whose keys still have their old names, because
        // convertParameters() did not reach into it. The step built here is only a carrier that
        // hands the converted values and the editor state to expandedSetStyleAtom(), and it is not
        // part of the result.
        styled->setParameters(
            convertParameters(step.namedParam(QStringLiteral("replace_options")).toMap()));
        return expandedSetStyleAtom(*styled);
    }
    return { stepLike(step, step.identifier()) };
}

// Gives a value to every parameter that conditionalFindTextFromAtom() would fill. The caller only
// has to put its search text into "find".
StepPtr findTextConditionalAction()
{
    StepPtr condition = Step::atomWithIdentifier(QStringLiteral("vermilox.if.match.text"));
    condition->setParameters({ { QStringLiteral("find"), QString("") },
        { QStringLiteral("type"), qint64(0) }, { QStringLiteral("granularity"), qint64(0) },
        { QStringLiteral("ignore_case"), false }, { QStringLiteral("regex_flags"), qint64(0) } });
    return condition;
}

// Each condition needs exactly one of these after its inner steps; conditionBlock() adds it.
StepPtr endConditionalAction()
{
    return Step::atomWithIdentifier(QStringLiteral("vermilox.if.end"));
}

QVariantMap extractParameters(const QVariantMap &parameters, const QStringList &keys)
{
    QVariantMap extracted;
    // Tests for presence, not for a usable value. A missing key is skipped, so the result never
    // holds an invalid placeholder that would look like a setting.
    for (const QString &key : keys)
        if (const auto it = parameters.constFind(key); it != parameters.cend())
            extracted.insert(key, *it);
    return extracted;
}

} // namespace VX6Conversion
