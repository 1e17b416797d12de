// The built-in cleaners, each registered under its token in the order users see them. A
// cleaner joins its category here once the classes it is made of exist.

#include "platform/core/userdefaults.h"
#include "src/engine/builtins/caseaction.h"
#include "src/engine/builtins/findreplaceaction.h"
#include "src/engine/builtins/lineaction.h"
#include "src/engine/builtins/makeparagraphsaction.h"
#include "src/engine/builtins/miscellaneousaction.h"
#include "src/engine/builtins/normalizedateaction.h"
#include "src/engine/builtins/paragraphruleraction.h"
#include "src/engine/builtins/regexaction.h"
#include "src/engine/builtins/removeduplicatelinesaction.h"
#include "src/engine/builtins/rot13action.h"
#include "src/engine/builtins/smartenquotesaction.h"
#include "src/engine/builtins/tagtextaction.h"
#include "src/engine/builtins/titlecaseaction.h"
#include "src/engine/builtins/urlaction.h"
#include "src/engine/builtins/wrapaction.h"
#include "src/engine/builtins/zaruvadaction.h"
#include "src/engine/builtins/zaveraction.h"
#include "src/engine/conversion/htmltortfaction.h"
#include "src/engine/conversion/markdownaction.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/core/multiaction.h"
#include "src/engine/core/performaction.h"
#include "src/engine/steps/customcleaneraction.h"

namespace
{

// Here "^" stands for the start of the whole text, not of each line, unless the pattern itself
// sets (?m).
BaseActionPtr regex(const QString &find, const QString &replace)
{
    return RegExAction::actionWithRegEx(find, replace);
}

// "^" and "$" match at every line break.
BaseActionPtr regexLines(const QString &find, const QString &replace)
{
    return RegExAction::actionWithRegExLines(find, replace);
}

BaseActionPtr literal(const QString &find, const QString &replace)
{
    return FindReplaceAction::actionWithFindReplace(find, replace);
}

// Refers to another cleaner by token, so the token may be stored further down:
// #REMOVE_EXTRA_SPACES names #REMOVE_EXTRA_SPACES_ORIG, which comes near the end of the standard
// cleaners. A chain of such references must not lead back to a token already running, since the
// engine ignores that call.
BaseActionPtr perform(const QString &token)
{
    return PerformAction::actionWithName(token);
}

// The steps work on each other's output, so their order in the list is part of what the cleaner
// does.
BaseActionPtr steps(QList<BaseActionPtr> actions)
{
    return MultiAction::actionWithSteps(std::move(actions));
}

BaseActionPtr special(SpecialAction::Type type)
{
    return SpecialAction::actionOfType(type);
}

} // namespace

// Runs inside buildDefaultActions, which already holds m_rebuilding and points storeObject at the
// default tables. Each call appends its token to the name list, so moving a line moves the cleaner
// in the list, and storing a token twice would list it twice. The token is also the key for the
// localized name and description, and names are looked up in lower case, so two cleaners with the
// same name would leave only the later one reachable by name.
void ActionEngine::buildStandardActions()
{
    storeObject(ZaverAction::action(), "#ZAVER");
    storeObject(ZaRuvadAction::action(), "#ZARUVAD");
    // The first step leaves at most one space at the start of a line, and the second removes it: "
    // a  b \n  c" becomes " a b\n c", then "a b\nc".
    storeObject(steps({ perform("#REMOVE_EXTRA_SPACES_ORIG"), regexLines("^ {1,}", "") }),
        "#REMOVE_EXTRA_SPACES");
    // No-break spaces become plain ones first, so the forwarding step meets only plain spaces.
    storeObject(steps({ regex(R"(\x{a0})", " "), special(SpecialAction::Type::Forwarding) }),
        "#REMOVE_FORWARDING_CHARS");
    storeObject(special(SpecialAction::Type::MimeEncoding), "#CONVERT_MIME");
    storeObject(MakeParagraphsAction::standardAction(), "#MAKE_PARAGRAPHS");
    // Tabs are deleted, not replaced, so "a\tb" becomes "ab".
    storeObject(regex(R"(\t)", ""), "#REMOVE_ALL_TABS");
    // C0 controls but tab, line feed, form feed and carriage return.
    storeObject(regex(R"([\x{00}-\x{08}\x{0B}\x{0E}-\x{1F}])", ""), "#REMOVE_CONTROL_CHARS");
    // A second token for the same work: a change to #MULTIPLE_CR_TO_2CR changes this cleaner too.
    storeObject(perform("#MULTIPLE_CR_TO_2CR"), "#REMOVE_EXTRA_RETURNS");

    // The place of this call puts the case cleaners in the middle of the standard ones.
    // buildDefaultActions does not call it itself, so without this line they would be missing.
    buildCaseActions();

    storeObject(regex(R"(\x{2022})", R"(\x{2d})"), "#CONVERT_BULLETS");
    // Curly and low double quotes, then curly and low single quotes.
    storeObject(steps({ regex(R"([\x{201C}-\x{201F}])", R"(\x{22})"),
                    regex(R"([\x{2018}-\x{201B}])", R"(\x{27})") }),
        "#STRAIGHTEN_QUOTES");
    storeObject(SmartenQuotesAction::standardText(), "#SMARTEN_QUOTES");
    // Each tab gives four spaces whatever its column; text is not aligned to tab stops.
    storeObject(literal("\t", "    "), "#EXPAND_TABS");
    storeObject(WrapAction::actionWrapText(), "#REWRAP_TEXT");
    storeObject(WrapAction::actionQuoteText(), "#QUOTE_TEXT");
    storeObject(WrapAction::actionWrapTextAt(50), "#WRAP_AT_50");
    storeObject(WrapAction::actionWrapTextAt(60), "#WRAP_AT_60");
    storeObject(WrapAction::actionWrapTextAt(70), "#WRAP_AT_70");
    storeObject(WrapAction::actionQuoteTextAtLevel(1), "#QUOTE_L1");
    storeObject(WrapAction::actionQuoteTextAtLevel(2), "#QUOTE_L2");
    storeObject(WrapAction::actionQuoteTextAtLevel(3), "#QUOTE_L3");
    storeObject(WrapAction::actionQuoteTextAtLevel(4), "#QUOTE_L4");
    // DetectQuoteLevel stands in for a fixed level such as the 1 to 4 above.
    storeObject(WrapAction::actionQuoteTextAtLevel(WrapAction::DetectQuoteLevel),
        "#QUOTE_BASED_FIRST_LINE");
    storeObject(WrapAction::actionIncreaseQuote(), "#INCREASE_QUOTE_LEVEL");
    storeObject(special(SpecialAction::Type::NetText), "#NETTEXT");
    storeObject(special(SpecialAction::Type::RemoveHiAscii), "#REMOVE_HIASCII");
    // Every line break is doubled, also those already in pairs: "a\n\nb" ends up with four breaks
    // between the letters.
    storeObject(literal("\n", "\n\n"), "#1CR_TO_2CR");
    storeObject(literal("\n", " "), "#1CR_TO_SPACE");
    // In the #STRIP_GT cleaners the number is the longest run left alone; a longer run shrinks to
    // a single character, not to that number. With #STRIP_GT_2CR, "a\n\nb" stays as it is, but
    // "a\n\n\nb" becomes "a\nb".
    storeObject(regex(R"(\n{2,})", "\n"), "#STRIP_GT_1CR");
    storeObject(regex(" {2,}", " "), "#STRIP_GT_1SPACE");
    storeObject(regex(R"(\t{2,})", "\t"), "#STRIP_GT_1TAB");
    storeObject(regex(R"(\n{3,})", "\n"), "#STRIP_GT_2CR");
    storeObject(regex(" {3,}", " "), "#STRIP_GT_2SPACE");
    storeObject(regex(R"(\t{3,})", "\t"), "#STRIP_GT_2TAB");
    storeObject(regex(R"(\n{4,})", "\n"), "#STRIP_GT_3CR");
    storeObject(regex(" {4,}", " "), "#STRIP_GT_3SPACE");
    storeObject(regex(R"(\t{4,})", "\t"), "#STRIP_GT_3TAB");
    storeObject(perform("#REMOVE_FORWARDING_CHARS"), "#STRIP_QUOTING_CHARS");
    // Breaks at the start of the text go entirely, then each later run becomes one: "\n\na\n\n\nb"
    // gives "a\nb".
    storeObject(
        steps({ regex(R"(^\n{1,})", ""), regex(R"(\n{2,})", R"(\n)") }), "#MULTIPLE_CR_TO_1CR");
    // The first step needs "^" to mean the start of the text. If it matched at every line, it
    // would also take the second break of "a\n\nb", and the paragraph gap this cleaner keeps would
    // be lost. As it is, "\n\na\n\n\n\nb" gives "a\n\nb", and single breaks stay.
    storeObject(
        steps({ regex(R"(^\n{1,})", ""), regex(R"(\n{3,})", R"(\n\n)") }), "#MULTIPLE_CR_TO_2CR");
    storeObject(regex(R"(\x{0000})", ""), "#STRIP_NULL");
    storeObject(regex(R"(\x{2026})", "..."), "#ELLIPSIS_TO_3PERIODS");
    storeObject(regex(R"(\x{2014})", "--"), "#EM_DASH_TO_2HYPHENS");
    // The spaces are added around the hyphen, so "1–5" becomes "1 - 5";
    // #SPACE_DASH_SPACE_TO_EN_DASH takes them away again.
    storeObject(regex(R"(\x{2013})", " - "), "#EN_DASH_TO_SPACE_DASH_SPACE");
    // The periods are escaped because a bare "." would match any character and turn ordinary words
    // into ellipses. Four periods give an ellipsis and one period.
    storeObject(regex(R"(\.\.\.)", R"(\x{2026})"), "#3PERIODS_TO_ELLIPSIS");
    storeObject(regex("--", R"(\x{2014})"), "#2HYPHENS_TO_EM_DASH");
    storeObject(regex(" - ", R"(\x{2013})"), "#SPACE_DASH_SPACE_TO_EN_DASH");
    storeObject(special(SpecialAction::Type::RemoveForwardedText), "#REMOVE_FORWARDED_TEXT");
    storeObject(special(SpecialAction::Type::VersionString), "#GET_VERSION_STRING");
    storeObject(special(SpecialAction::Type::LineEndingLF), "#LINE_ENDING_LF");
    storeObject(special(SpecialAction::Type::LineEndingCR), "#LINE_ENDING_CR");
    storeObject(special(SpecialAction::Type::LineEndingCRLF), "#LINE_ENDING_CRLF");
    // The three trim cleaners remove spaces only, so tabs at the ends of a line stay. Their
    // patterns take no line break, so a line of nothing but spaces becomes an empty line and is
    // not removed.
    storeObject(regexLines("^ +", ""), "#TRIM_BEGINNING_OF_LINES");
    storeObject(regexLines(" +$", ""), "#TRIM_END_OF_LINES");
    storeObject(steps({ regexLines("^ +", ""), regexLines(" +$", "") }), "#TRIM_LINES");
    storeObject(regex(R"(\x{a0})", " "), "#CONVERT_NON_BREAKING_SPACES");
    storeObject(URLAction::extractAction(), "#URL_EXTRACT_BY_REPLACING");
    storeObject(URLAction::extractActionByAppending(), "#URL_EXTRACT_BY_APPENDING");
    // The setting is read while the defaults are built. buildAllActions only copies those
    // defaults, so a change shows up only after buildDefaultActions runs again.
    if (vx::UserDefaults::standard().boolForKey(QStringLiteral("DebugShowBetaActions"))) {
        storeObject(special(SpecialAction::Type::MixedAppleScript), "#MIXED_APPLESCRIPT");
        // Without a leading "#" this token is first looked up as a name, and passes through
        // unchanged when no cleaner has that name. It has no hidden prefix either, so it is
        // listed.
        storeObject(special(SpecialAction::Type::Tester), "$$Tester$$");
    }
    // No-break spaces are converted first so that they count in the runs. Runs shrink before the
    // space at a line end is removed, because the last pattern takes just one: the other way
    // round, "a  \nb" would keep a space before the break.
    storeObject(steps({ regex(R"(\x{a0})", " "), regex(" {2,}", " "), regex(" \n", R"(\n)") }),
        "#REMOVE_EXTRA_SPACES_ORIG");
    // The token needs an action object even here, as the engine logs a token without one as not
    // defined.
    storeObject(BaseAction::action(), "#NOTHING");
}

void ActionEngine::buildCaseActions()
{
    storeObject(CaseAction::actionWithUppercase(), "#CONVERT_TO_UPPERCASE");
    storeObject(CaseAction::actionWithLowercase(), "#CONVERT_TO_LOWERCASE");
    storeObject(CaseAction::actionWithCapitalizedSentences(), "#CAPITALIZE_SENTENCES");
    storeObject(CaseAction::actionWithCapitalizedSentencesAlt(), "#CAPITALIZE_SENTENCES_ALT");
    storeObject(TitleCaseAction::standardAction(), "#TITLE_CASE1");
    storeObject(CaseAction::actionWithCapitalizedWords(), "#CAPITALIZE_WORDS");
    storeObject(CaseAction::actionWithCapitalizedTechNames(), "#CAPITALIZE_COMMON_TECH_NAMES");
}

void ActionEngine::buildLineActions()
{
    // LineAction picks its work by this string, the token without its "#"; the compiler cannot
    // catch a misspelling.
    storeObject(LineAction::actionWithIdentifier("LINE_SORT_ASCENDING"), "#LINE_SORT_ASCENDING");
    storeObject(LineAction::actionWithIdentifier("LINE_SORT_DESCENDING"), "#LINE_SORT_DESCENDING");
    storeObject(LineAction::actionWithIdentifier("LINE_RANDOMIZE"), "#LINE_RANDOMIZE");
    storeObject(RemoveDuplicateLinesAction::action(), "#REMOVE_DUPLICATE_LINES");
}

void ActionEngine::buildStyleActions()
{
    storeObject(special(SpecialAction::Type::LineSpacing10), "#LINESPACE_10");
    storeObject(special(SpecialAction::Type::LineSpacing15), "#LINESPACE_15");
    storeObject(special(SpecialAction::Type::LineSpacing20), "#LINESPACE_20");
    storeObject(special(SpecialAction::Type::SingleSpaceParagraph), "#PARAGRAPH_SINGLESPACE");
    storeObject(ParagraphRulerAction::leftAlignmentAction(), "#PARAGRAPH_ALIGN_LEFT");
    storeObject(ParagraphRulerAction::rightAlignmentAction(), "#PARAGRAPH_ALIGN_RIGHT");
    storeObject(ParagraphRulerAction::centerAlignmentAction(), "#PARAGRAPH_ALIGN_CENTER");
    storeObject(ParagraphRulerAction::fullAlignmentAction(), "#PARAGRAPH_ALIGN_FULL");
    // Both tokens stay callable and both are listed, each with its own object of the same type.
    storeObject(special(SpecialAction::Type::MakePlainText), "#REMOVE_STYLE_FROM_TEXT");
    storeObject(special(SpecialAction::Type::MakePlainText), "#MAKE_PLAIN_TEXT");
    storeObject(special(SpecialAction::Type::RemoveForegroundColor), "#REMOVE_FORECOLOR_FROM_TEXT");
    storeObject(special(SpecialAction::Type::RemoveBackgroundColor), "#REMOVE_BACKCOLOR_FROM_TEXT");
    storeObject(special(SpecialAction::Type::RemoveHyperlinks), "#REMOVE_HYPERLINKING_FROM_TEXT");
    storeObject(URLAction::makeClickableAction(), "#URL_MAKECLICKABLE");
}

void ActionEngine::buildDateActions()
{
    storeObject(NormalizeDateAction::shortFormatAction(), "#NORMALIZE_DATE_SHORTFORM");
    storeObject(NormalizeDateAction::mediumFormatAction(), "#NORMALIZE_DATE_MEDIUMFORM");
    storeObject(NormalizeDateAction::longFormatAction(), "#NORMALIZE_DATE_LONGFORM");
    storeObject(NormalizeDateAction::fullFormatAction(), "#NORMALIZE_DATE_FULLFORM");
}

void ActionEngine::buildMiscActions()
{
    // Deletes every ">" left after #ZAVER, not just those at line starts, so "a > b" loses its
    // sign too. The nested call is no recursion, since "#ZAVER" and "#ZAVER 2" are different
    // tokens.
    storeObject(steps({ perform("#ZAVER"), literal(">", "") }), "#ZAVER 2");
    // ROT13 moves letters by 13 of 26 places, so running the cleaner a second time restores the
    // text.
    storeObject(Rot13Action::action(), "#ENCRYPT_WITH_ROT13");
    storeObject(special(SpecialAction::Type::StringToHex), "#STRING_TO_HEX");
    storeObject(special(SpecialAction::Type::HexToString), "#HEX_TO_STRING");
    storeObject(literal("@", "(AT)"), "#REPLACE_AT_SIGN");
    storeObject(special(SpecialAction::Type::LaunchVermilox), "#LAUNCH_VERMILOX");
}

void ActionEngine::buildMarkdownActions()
{
    storeObject(MarkdownAction::replaceAction(), "#MARKDOWN_TEXT");
    storeObject(MarkdownAction::appendAction(), "#MARKDOWN_TEXT_APPEND");
    storeObject(MarkdownAction::previewAction(), "#MARKDOWN_TEXT_PREVIEW");
    storeObject(special(SpecialAction::Type::MixedMarkdown), "#MIXED_MARKDOWN");
}

void ActionEngine::buildHTMLRelatedActions()
{
    storeObject(special(SpecialAction::Type::HTMLText), "#EXTRACT_TEXT_FROM_HTML");
    storeObject(HTMLtoRTFAction::action(), "#HTML_TEXT_TO_RTF");
    storeObject(special(SpecialAction::Type::HTMLEntityToText), "#HTML_ENTITY_TO_TEXT");
    storeObject(special(SpecialAction::Type::TextToNamedEntities), "#TEXT_TO_NAMED_HTML_ENTITY");
    storeObject(special(SpecialAction::Type::TextToNamedEntitiesWithMarkup),
        "#TEXT_TO_NAMED_HTML_ENTITY_ALT");
    storeObject(
        special(SpecialAction::Type::TextToNumericEntities), "#TEXT_TO_NUMERIC_HTML_ENTITY");
    storeObject(special(SpecialAction::Type::AllTextToNumericEntities),
        "#ALL_TEXT_TO_NUMERIC_HTML_ENTITIES");
    // The first step wraps each line, the second the whole text, as (?s) lets "." cross line
    // breaks: "a\nb" becomes "<li>a</li>\n<li>b</li>", then gets "<ol>" above and "</ol>" below.
    // In the other order the list tags would be wrapped as items themselves. An empty line between
    // others gives an empty item.
    storeObject(steps({ regex("(?m)^.*$", "<li>$0</li>"), regex("(?s)^.*$", "<ol>\n$0\n</ol>\n") }),
        "#HTML_CREATE_OL");
    storeObject(steps({ regex("(?m)^.*$", "<li>$0</li>"), regex("(?s)^.*$", "<ul>\n$0\n</ul>\n") }),
        "#HTML_CREATE_UL");
    storeObject(SmartenQuotesAction::htmlText(), "#HTML_SMARTEN_QUOTES");
}

void ActionEngine::buildHTMLTagActions()
{
    // For plain elements, where the name alone is enough.
    const auto element = [this](const QString &name, const QString &token) {
        storeObject(TagTextAction::actionWithXMLTag(name), token);
    };
    // Takes both strings as written, for what a bare name cannot express: tags with no closing
    // part, whose second string is empty, line breaks inside the tags, or an attribute.
    const auto tags = [this](const QString &open, const QString &close, const QString &token) {
        storeObject(TagTextAction::actionWithTags(open, close), token);
    };
    element("b", "#HTML_TAG_BOLD");
    element("i", "#HTML_TAG_ITALIC");
    element("strong", "#HTML_TAG_STRONG");
    element("em", "#HTML_TAG_EMPHASIZED");
    element("u", "#HTML_TAG_UNDERLINE");
    element("pre", "#HTML_TAG_PREFORMATTED");
    tags("<br />", "", "#HTML_TAG_BREAK");
    tags("<hr />", "", "#HTML_TAG_HORIZONTAL_RULE");
    element("div", "#HTML_TAG_DIV");
    element("p", "#HTML_TAG_PARAGRAPH");
    element("span", "#HTML_TAG_SPAN");
    element("blockquote", "#HTML_TAG_BLOCKQUOTE");
    element("cite", "#HTML_TAG_CITE");
    element("h1", "#HTML_TAG_H1");
    element("h2", "#HTML_TAG_H2");
    element("h3", "#HTML_TAG_H3");
    element("h4", "#HTML_TAG_H4");
    element("h5", "#HTML_TAG_H5");
    element("h6", "#HTML_TAG_H6");
    tags("<ul>\n", "\n</ul>", "#HTML_TAG_UL");
    tags("<ol>\n", "\n</ol>", "#HTML_TAG_OL");
    element("li", "#HTML_TAG_LI");
    tags("<table>\n", "\n</table>", "#HTML_TAG_TABLE");
    element("tr", "#HTML_TAG_TABLEROW");
    element("td", "#HTML_TAG_TABLECELL");
    tags("<a href=\"\">", "</a>", "#HTML_TAG_LINK");
    tags("<array>\n", "\n</array>", "#PLIST_TAG_ARRAY");
    tags("<dict>\n", "\n</dict>", "#PLIST_TAG_DICTIONARY");
    element("key", "#PLIST_TAG_KEY");
    element("string", "#PLIST_TAG_STRING");
    element("integer", "#PLIST_TAG_INTEGER");
    element("float", "#PLIST_TAG_FLOAT");
    tags("<true/>", "", "#PLIST_TAG_TRUE");
    tags("<false/>", "", "#PLIST_TAG_FALSE");
}

// The "#SPACER" entry closes the HTML cleaners, because buildDefaultActions adds the heading for
// the custom cleaners right after this call.
void ActionEngine::buildLastActions()
{
    // The cleaner under edit: runnable, but never offered in the name list.
    storeObject(CustomCleanerAction::testCleanerAction(), "##TESTER");
    // A single "#" does not hide a token, so this one is listed; nameFromToken shows it as "-" and
    // its description is empty.
    storeObject(BaseAction::action(), "#SPACER");
}
