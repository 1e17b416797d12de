/*
 * Performs one of many text conversions, chosen by the type the action was built with.
 * performAction is a single switch that leads to a member function, a helper above it or another
 * component. Conversions based on patterns build a RegExAction and run it at once, while character
 * scans collect their replacements against the unchanged string and apply them together with
 * replaceRanges. Conversions by script replace the text only when the script gave a result. Blocks
 * between marker lines go through actionMixIn, which calls processLines until no block is left.
 * Some types leave the text alone and only log, write a preview or launch an application.
 */
#include "src/engine/builtins/miscellaneousaction.h"

#include "common/foundation/attributedtextcheck.h"
#include "common/foundation/hexstringrepresentations.h"
#include "common/foundation/lineconverter.h"
#include "common/foundation/supportfolder.h"
#include "model/attributedstringpasteboard.h"
#include "platform/core/atomicfile.h"
#include "platform/core/attributedstringplaintext.h"
#include "platform/core/attributes.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/textlengthlimit.h"
#include "platform/dbus/workspace.h"
#include "src/engine/builtins/findreplaceaction.h"
#include "src/engine/builtins/paragraphruleraction.h"
#include "src/engine/builtins/regexaction.h"
#include "src/engine/conversion/fixedpitchtext.h"
#include "src/engine/conversion/markdownaction.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/core/stringentitytable.h"
#include "src/engine/plugins/scripttools.h"

#include <vector>

namespace
{

// Patterns of the conversions (regular expressions with flag bits 0).
const QString mimePattern = QStringLiteral("(?:%|=)[0-9|A-F|a-f]{2,2}");
// The lazy (.|\n)*? crosses line breaks, which a plain dot does not, and stops at the first
// closing tag. Text between two style blocks therefore survives.
const QString stylePattern = QStringLiteral("(?i)<\\s*style.*?>(.|\n)*?</style>");
const QString scriptPattern = QStringLiteral("(?i)<\\s*script.*?>(.|\n)*?</script>");
// Quoted values are taken whole, so a ">" inside one does not end the tag: <a title="x>y"> is
// matched to its last character.
const QString tagPattern = QStringLiteral("<(\"[^\"]*\"|'[^']*'|[^'\">])*>");
const QString entityPattern = QStringLiteral("&[0-9|A-Z|a-z|#|]+;");

const QString appleScriptUnavailable
    = QStringLiteral("AppleScript is not available on this system");

void deleteMatches(vx::AttributedString &text, const QString &pattern)
{
    RegExAction::actionWithRegEx(pattern, QString(""))->performAction(text);
}

// For patterns that begin with "^" and are meant to match at the start of every line, not just of
// the text.
void deleteMatchesLineByLine(vx::AttributedString &text, const QString &pattern)
{
    RegExAction::actionWithRegExLines(pattern, QString(""))->performAction(text);
}

void removeAttribute(vx::AttributedString &text, const char *key)
{
    if (!text.isEmpty())
        text.removeAttribute(QString::fromLatin1(key), { 0, text.length() });
}

// A script that failed leaves the text as it was, styles included.
void replaceWithScriptResult(vx::AttributedString &text, const std::optional<QString> &converted,
    const QString &before = QString())
{
    // The converted text is appended to `before`, which is empty unless the caller wants something
    // kept in front of it.
    if (converted)
        FixedPitchText::replaceText(text, before + *converted, 10.0);
}

void copyToGeneralPasteboardAndLaunch(const vx::AttributedString &text)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::general();
    vx::Error error;
    // A failure here is only logged, and the application is launched all the same.
    if (!VXAttributedStringPasteboard::replaceObjects(pasteboard, { text }, &error))
        vx::log("The text could not be put on the clipboard: %@", error.localizedDescription());
    if (!vx::Workspace::launchApplication(
            QStringLiteral("com.quillfen.vermilox7"), {}, false, &error))
        vx::log("Vermilox could not be launched: %@", error.localizedDescription());
}

// The text itself is not changed: the result goes to a file that is then opened. Each stage needs
// the one before it, so a failed conversion, an empty path or a failed write ends the work, and an
// old preview is not opened in place of a new one.
void writeSmartPunctPreview(const vx::AttributedString &text)
{
    const std::optional<QString> converted = ScriptTools::shared().runSmartPunct(text.string());
    if (!converted)
        return;
    const QString &html = *converted;
    const QString path = DirectoryLocations::fileInApplicationSupportDirectory(
        QStringLiteral("markdown_preview.html"));
    if (path.isEmpty())
        return;
    vx::Error error;
    if (!vx::writeFileAtomically(path, html.toUtf8(), &error)) {
        vx::log("The preview %@ could not be written: %@", path, error.localizedDescription());
        return;
    }
    if (!vx::Workspace::openFile(path, &error))
        vx::log("The preview %@ could not be opened: %@", path, error.localizedDescription());
}

} // namespace

SpecialAction::SpecialAction(Type type)
    : m_type(type)
{
}

std::shared_ptr<SpecialAction> SpecialAction::actionOfType(Type type)
{
    return std::make_shared<SpecialAction>(type);
}

void SpecialAction::performAction(vx::AttributedString &text)
{
    switch (m_type) {
    case Type::Forwarding:
        return actionForwarding(text);
    case Type::MimeEncoding:
        return actionMimeEncoding(text);
    case Type::HTMLText:
        return actionHTMLText(text);
    case Type::NetText:
        return actionNetText(text);
    case Type::RemoveHiAscii:
        return actionRemoveHiAscii(text);
    case Type::RemoveForwardedText:
        return actionRemoveForwardedText(text);
    case Type::HTMLEntityToText:
        return actionHTMLEntityToText(text);
    case Type::TextToNamedEntities:
        // The three option sets build on one another. With 0 the markup characters stay, so
        // existing tags survive; MarkupCharacters converts "&", "<" and ">" as well.
        // NumericEntities changes the form of the reference, and EveryCharacter drops the test for
        // which characters need one.
        return scanforHTMLEntities(text, 0);
    case Type::TextToNamedEntitiesWithMarkup:
        return scanforHTMLEntities(text, MarkupCharacters);
    case Type::TextToNumericEntities:
        return scanforHTMLEntities(text, NumericEntities);
    case Type::AllTextToNumericEntities:
        return scanforHTMLEntities(text, NumericEntities | EveryCharacter);
    case Type::StringToHex:
        return actionStringToHex(text);
    case Type::HexToString:
        return actionHexToString(text);
    case Type::VersionString:
        // An empty find text replaces the whole text once.
        return FindReplaceAction::actionWithFindReplace(
            QString(""), vx::Bundle::main().shortVersion())
            ->performAction(text);
    case Type::LineEndingLF:
        // The converter is given only the format, not the text, so these three cases leave `text`
        // as it is.
        return LineConverter::changeLineFormat(LineFormatLF);
    case Type::LineEndingCR:
        return LineConverter::changeLineFormat(LineFormatCR);
    case Type::LineEndingCRLF:
        return LineConverter::changeLineFormat(LineFormatCRLF);
    case Type::MakePlainText:
        // Tables become tab-separated lines and list items lines with their markers.
        text = vx::AttributedString(vx::plainTextRendering(text));
        return;
    case Type::RemoveHyperlinks:
        return RQTextCheck::removeHyperlinks(text);
    case Type::ClearText:
        text = vx::AttributedString();
        return;
    case Type::LineSpacing10:
        return actionSetLineSpacing(text, 1.0);
    case Type::LineSpacing15:
        return actionSetLineSpacing(text, 1.5);
    case Type::LineSpacing20:
        return actionSetLineSpacing(text, 2.0);
    case Type::SingleSpaceParagraph:
        return actionDefaultSpacingParagraph(text);
    case Type::MixedMarkdown:
        return actionMixedInMarkdown(text);
    case Type::HTMLToTextScript:
        return replaceWithScriptResult(text, ScriptTools::shared().runHTML2Text(text.string()));
    case Type::Retired:
        vx::log("This action is no longer supported");
        return;
    case Type::LaunchVermilox:
        return copyToGeneralPasteboardAndLaunch(text);
    case Type::RemoveForegroundColor:
        return removeAttribute(text, vx::ForegroundColorAttributeName);
    case Type::RemoveBackgroundColor:
        return removeAttribute(text, vx::BackgroundColorAttributeName);
    case Type::SmartPunctuation:
        return replaceWithScriptResult(text, ScriptTools::shared().runSmartPunct(text.string()));
    case Type::SmartPunctuationBesideOriginal: {
        // One copy of the original serves both as the script's input and as the part kept in
        // front. The result is the original, a blank line and then the converted text.
        const QString plain = text.string();
        return replaceWithScriptResult(
            text, ScriptTools::shared().runSmartPunct(plain), plain + QStringLiteral("\n\n"));
    }
    case Type::SmartPunctuationPreview:
        return writeSmartPunctPreview(text);
    case Type::MixedAppleScript:
        return actionMixedInAppleScriptSrc(text);
    case Type::Tester:
        return testerAction(text);
    default:
        return;
    }
}

void SpecialAction::actionForwarding(vx::AttributedString &text)
{
    // The whole leading run goes, whatever its mixture: "> > hi" becomes "hi". Plain indentation
    // counts too, so "  hi" also becomes "hi".
    deleteMatchesLineByLine(text, QStringLiteral("^[>\\t\\x{20}]+"));
}

void SpecialAction::actionRemoveForwardedText(vx::AttributedString &text)
{
    // The pattern takes the line feed along, so no blank line is left behind: "> a\nb\n" becomes
    // "b\n". A last line without a line feed does not match and stays.
    deleteMatchesLineByLine(text, QStringLiteral("^[>\\t\\x{20}]+.*\n"));
}

void SpecialAction::actionMimeEncoding(vx::AttributedString &text)
{
    // Links are made before decoding, while the addresses still have their escapes; a decoded
    // "%20" would put a space in the middle of one.
    RQTextCheck::createHyperlinks(text);
    const auto decode = RegExAction::actionWithRegEx(mimePattern, QStringLiteral("$0"));
    // The callback has to be set before the action runs. The template "$0" stands for the whole
    // match, such as "%41" or "=41".
    decode->setupTransformMimeCallback();
    decode->performAction(text);
}

void SpecialAction::actionHTMLEntityToText(vx::AttributedString &text)
{
    const auto decode = RegExAction::actionWithRegEx(entityPattern, QStringLiteral("$0"));
    decode->setupTransformHTMLEntityCallback();
    decode->performAction(text);
}

void SpecialAction::actionHTMLText(vx::AttributedString &text)
{
    // Style and script blocks go first, contents included. The tag pattern would take only their
    // tags and leave the rules and the code standing as text.
    deleteMatches(text, stylePattern);
    deleteMatches(text, scriptPattern);
    deleteMatches(text, tagPattern);
    // Entities are decoded only after the tags are gone, so "&lt;b&gt;" ends as a visible "<b>"
    // and is not deleted as a tag. The whitespace cleaners come last and so also see the tabs and
    // spaces that decoding and tag removal leave.
    for (const char *token : { "#HTML_ENTITY_TO_TEXT", "#REMOVE_ALL_TABS", "#REMOVE_EXTRA_SPACES",
             "#REMOVE_EXTRA_RETURNS" })
        ActionEngine::doAction(QString::fromLatin1(token), text);
}

// Each character of the net-text table is replaced by its plain stand-in; the stand-in is
// not searched again.
void SpecialAction::actionNetText(vx::AttributedString &text)
{
    StringEntityTable &table = StringEntityTable::shared();
    const QSet<char32_t> &characters = table.netTextCharacterSet();
    qsizetype position = 0;
    // The text changes while it is walked, so its length and string are fetched anew on every
    // pass.
    while (position < text.length()) {
        const QString &string = text.string();
        // A valid surrogate pair is looked up as one character of width 2. An unpaired half is
        // looked up by its own value with width 1.
        const char32_t character = string.at(position).isHighSurrogate()
                && position + 1 < string.size() && string.at(position + 1).isLowSurrogate()
            ? QChar::surrogateToUcs4(string.at(position), string.at(position + 1))
            : char32_t(string.at(position).unicode());
        const qsizetype width = character > 0xFFFF ? 2 : 1;
        if (!characters.contains(character)) {
            position += width;
            continue;
        }
        // The key is a copy, taken before the replacement changes the text that `string` refers
        // to.
        const QString key = string.mid(position, width);
        const QString first = table.convertNetText(key);
        const QString replacement = table.convertNetText(first);
        text.replaceCharacters({ position, width }, replacement);
        position += first.isEmpty() ? replacement.size() : first.size();
    }
}

void SpecialAction::actionRemoveHiAscii(vx::AttributedString &text)
{
    std::vector<vx::TextReplacement> edits;
    const QString &string = text.string();
    for (qsizetype i = 0; i < string.size(); ++i) {
        if (string.at(i).unicode() < 128)
            continue;
        // A run of neighbouring characters becomes one edit: in "aéüb" the run starts at 1 and
        // ends at 3, giving the range { 1, 2 }. Both halves of a surrogate pair are above 127, so
        // a pair is never split.
        qsizetype end = i;
        while (end < string.size() && string.at(end).unicode() >= 128)
            ++end;
        edits.push_back({ { i, end - i }, QString("") });
        // The unit at `end` is ASCII or past the end, so the loop's own increment may skip it.
        i = end;
    }
    if (!edits.empty())
        text.replaceRanges(edits);
}

void SpecialAction::scanforHTMLEntities(vx::AttributedString &text, int options)
{
    StringEntityTable &table = StringEntityTable::shared();
    std::vector<vx::TextReplacement> edits;
    const QString &string = text.string();
    // The number of units the text gains from the edits so far. "é" as "&#233;" adds 5, and
    // U+1F600 as "&#128512;" adds 9 - 2 = 7.
    qsizetype grown = 0;
    for (qsizetype i = 0; i < string.size(); ++i) {
        // A character beyond the first plane is one reference: a reference to each half of its
        // surrogate pair names no character, and HTML reads each as a replacement character.
        char32_t c = string.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < string.size()
            && string.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(string.at(i), string.at(i + 1));
            units = 2;
        }
        // Tab, line feed and carriage return are layout and stay, unless EveryCharacter is set,
        // when they become references as well. The limit of 126 below means that 127 is converted
        // like the characters above ASCII.
        const bool control = c < 32 && c != U'\t' && c != U'\n' && c != U'\r';
        const bool markup = (options & MarkupCharacters) && (c == U'&' || c == U'<' || c == U'>');
        if (!(options & EveryCharacter) && c <= 126 && !control && !markup)
            continue;
        const QString entity = (options & NumericEntities) ? QStringLiteral("&#%1;").arg(uint(c))
                                                           : table.lookupEntityValue(c);
        // The edits of a text that grows past what its work may make are not all made first.
        grown += entity.size() - units;
        // The check runs before the first edit and then once per 4096 edits, which keeps its cost
        // low while the list of edits cannot grow far past the limit.
        if (edits.size() % 4096 == 0)
            vx::TextLengthLimit::check(string.size() + grown);
        edits.push_back({ { i, units }, entity });
        // The loop's increment covers one unit, so this steps over the low half of a pair.
        i += units - 1;
    }
    if (!edits.empty())
        text.replaceRanges(edits);
}

void SpecialAction::actionStringToHex(vx::AttributedString &text)
{
    const QString hex = HexStringRepresentations::hexStringRepresentation(text.string());
    text.replaceCharacters({ 0, text.length() }, hex);
}

void SpecialAction::actionHexToString(vx::AttributedString &text)
{
    // The work is done on a copy, so the text is still whole if decoding fails. Whitespace is
    // dropped first, line breaks included: "48 69" is read as "4869" and gives "Hi".
    vx::AttributedString digits = text;
    deleteMatches(digits, QStringLiteral("\\s"));
    const QString decoded = HexStringRepresentations::stringWithHexString(digits.string());
    const bool undecodable = decoded.isNull()
        || HexStringRepresentations::dataWithHexString(digits.string()).isEmpty();
    // A text that is empty or holds only whitespace has no digits left. It is not refused here but
    // becomes an empty text.
    if (undecodable && !digits.isEmpty()) {
        // Replacing the text with nothing would lose it.
        vx::log("The text is not hexadecimal UTF-8 and stays as it is");
        return;
    }
    digits.replaceCharacters({ 0, digits.length() }, decoded.isNull() ? QString("") : decoded);
    text = digits;
}

void SpecialAction::actionSetLineSpacing(vx::AttributedString &text, double lineHeightMultiple)
{
    // Only the multiple is set; the other fields of each paragraph style keep their values.
    changeParagraphStyles(
        text, [&](vx::ParagraphStyle &style) { style.lineHeightMultiple = lineHeightMultiple; });
}

// Resets the five spacing fields together, because any one left over would still hold lines or
// paragraphs apart. The style's other fields are not touched.
void SpecialAction::actionDefaultSpacingParagraph(vx::AttributedString &text)
{
    changeParagraphStyles(text, [](vx::ParagraphStyle &style) {
        style.lineHeightMultiple = 1.0;
        style.lineSpacing = 0.0;
        style.minimumLineHeight = 0.0;
        style.paragraphSpacing = 0.0;
        style.paragraphSpacingBefore = 0.0;
    });
}

void SpecialAction::actionMixedInMarkdown(vx::AttributedString &text)
{
    actionMixIn(
        text, QStringLiteral("<markdown>"), QStringLiteral("</markdown>"), markdownCallback);
}

QString SpecialAction::markdownCallback(const QString &block)
{
    // A block the processor cannot turn into text stays as it was written.
    return MarkdownAction::transformText(block).value_or(block);
}

// There is no AppleScript on this system to format the source with.
void SpecialAction::actionMixedInAppleScriptSrc(vx::AttributedString &)
{
    vx::log("%@", appleScriptUnavailable);
}

void SpecialAction::testerAction(vx::AttributedString &text)
{
    RQTextCheck::standardizeWithDateStyle(text, DateStyle::Short);
}

// Works on the plain lines of the text and handles one block per pass, starting from the top each
// time because a replacement shifts the lines after it. The text is written back through
// FixedPitchText even when no block was found.
void SpecialAction::actionMixIn(vx::AttributedString &text, const QString &start,
    const QString &end, const BlockCallback &callback)
{
    QStringList lines = text.string().split(u'\n');
    // Each block takes at least its two marker lines away; the bound keeps a callback whose
    // result brings markers of its own from running for ever.
    for (qsizetype passes = lines.size(); passes > 0; --passes) {
        if (!processLines(lines, start, end, callback))
            break;
    }
    FixedPitchText::replaceText(text, lines.join(u'\n'), 12.0);
}

// Replaces the first complete block, markers included, with the callback's result, and returns
// false when there is none. A marker counts only when it stands alone on its line, apart from
// blanks around it, and its case does not matter.
bool SpecialAction::processLines(
    QStringList &lines, const QString &start, const QString &end, const BlockCallback &callback)
{
    // Spaces and tabs, no line breaks.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    const auto trimmed = [&](const QString &line) {
        qsizetype first = 0;
        qsizetype last = line.size();
        while (first < last && blank(line.at(first)))
            ++first;
        while (last > first && blank(line.at(last - 1)))
            --last;
        return line.mid(first, last - first).toLower();
    };
    const QString startMarker = start.toLower();
    const QString endMarker = end.toLower();
    qsizetype blockStart = -1;
    qsizetype blockEnd = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = trimmed(lines.at(i));
        if (line == startMarker) {
            // A later start marker takes the place of an earlier one, so a block runs from the
            // last start before the first end that follows a start. An end marker with no start
            // before it is passed over.
            blockStart = i;
        } else if (line == endMarker && blockStart >= 0) {
            blockEnd = i;
            break;
        }
    }
    // A start marker without an end leaves the lines as they are, which also ends the caller's
    // loop.
    if (blockEnd < 0)
        return false;
    const QString block = lines.mid(blockStart + 1, blockEnd - blockStart - 1).join(u'\n');
    // Splitting an empty result still gives one empty line, so such a block leaves a blank line in
    // its place.
    const QStringList replacement = callback(block).split(u'\n');
    lines.remove(blockStart, blockEnd - blockStart + 1);
    for (qsizetype i = 0; i < replacement.size(); ++i)
        lines.insert(blockStart + i, replacement.at(i));
    return true;
}
