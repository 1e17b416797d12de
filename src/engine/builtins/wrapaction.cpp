/*
 * Quotes text and breaks long lines in a fixed order of passes over one attributed string.
 * performAction works out the quote string from the untouched text, joins the paragraphs unless
 * told not to, puts the quote before the first line, lets privateWrapText turn spaces into line
 * feeds, and then adds the quote after each line feed. Breaking and quoting are separate passes,
 * so the wrapping has to allow for quote strings that are not in the text yet. The factories only
 * preset parameters or the no-wrap flag.
 */
#include "src/engine/builtins/wrapaction.h"

#include "common/foundation/attributedstringutilities.h"
#include "platform/core/log.h"
#include "platform/core/userdefaults.h"
#include "src/engine/builtins/makeparagraphsaction.h"
#include "src/engine/builtins/miscellaneousaction.h"

#include <algorithm>
#include <vector>

namespace
{

const QString wrapAmountKey = QStringLiteral("wrap_amount");
const QString quoteLevelKey = QStringLiteral("quote_level");
const QString quotePrefixKey = QStringLiteral("quote_prefix");
const QString quoteMarkerKey = QStringLiteral("quote_marker");
const QString quotePostfixKey = QStringLiteral("quote_postfix");

// How far into the text the quoting of its first line is looked for.
constexpr qsizetype quoteDetectionLength = 40;

} // namespace

WrapAction::WrapAction(const QVariantMap &params)
    : StepAction(params)
{
}

std::shared_ptr<WrapAction> WrapAction::actionWrapText()
{
    return std::make_shared<WrapAction>();
}

std::shared_ptr<WrapAction> WrapAction::actionWrapTextAt(qint64 width)
{
    return std::make_shared<WrapAction>(QVariantMap { { wrapAmountKey, width } });
}

std::shared_ptr<WrapAction> WrapAction::actionQuoteText()
{
    return actionQuoteTextAtLevel(1);
}

std::shared_ptr<WrapAction> WrapAction::actionQuoteTextAtLevel(qint64 level)
{
    return std::make_shared<WrapAction>(QVariantMap { { quoteLevelKey, level } });
}

std::shared_ptr<WrapAction> WrapAction::actionIncreaseQuote()
{
    auto action = actionQuoteTextAtLevel(1);
    // Skips only the joining of paragraphs in performAction; privateWrapText still runs.
    action->setNoWrap(true);
    return action;
}

QVariantMap WrapAction::wrapOptions()
{
    vx::UserDefaults &defaults = vx::UserDefaults::standard();
    QVariantMap options = defaults.dictionaryForKey(QStringLiteral("WrapOptionsDefault"));
    // Inserting a map overwrites equal keys, so the user's own options must come second.
    options.insert(defaults.dictionaryForKey(QStringLiteral("WrapOptions")));
    return options;
}

QString WrapAction::calculateSmartQuoteValues(const QString &text, qint64 *outQuoteLevel) const
{
    qint64 level = integerParam(quoteLevelKey);
    QString prefix;
    QString marker;
    QString postfix;
    // Tested before the level is capped below, so 99 asks for detection and is not cut to 10 as a
    // plain level would be.
    if (level == DetectQuoteLevel) {
        level = 0;
        qint64 spaces = 0;
        for (const QChar c : QStringView(text).left(quoteDetectionLength)) {
            if (c == u'\t' || c == u' ') {
                ++spaces;
            } else if (c == u'>') {
                ++level;
                // Only blanks after the last marker count: ">> text" gives level 2 and one space,
                // hence the quote string " >> ".
                spaces = 0;
            } else {
                break;
            }
        }
        vx::log("Quote Level: %ld\nSpaces after quote:%ld", level, spaces);
        prefix = QStringLiteral(" ");
        marker = QStringLiteral(">");
        postfix = QString(int(std::min<qint64>(spaces, 10)), u' ');
    } else {
        prefix = stringParam(quotePrefixKey, QStringLiteral(" "));
        marker = stringParam(quoteMarkerKey, QStringLiteral(">"));
        postfix = stringParam(quotePostfixKey, QStringLiteral(" "));
    }
    level = std::min(level, MaximumQuoteLevel);
    if (outQuoteLevel)
        *outQuoteLevel = level;
    // Also reached by a negative level and by detection that met no marker; the empty string then
    // leaves only a bare line feed as the line break.
    if (level < 1)
        return QString("");
    return prefix + marker.repeated(level) + postfix;
}

void WrapAction::performAction(vx::AttributedString &text)
{
    // A closing line feed makes the last line end like the others for the passes below; the flag
    // lets it be taken off again at the end.
    const bool appendedLineFeed = !text.string().endsWith(u'\n');
    if (appendedLineFeed)
        AttributedStringUtilities::appendString(text, QStringLiteral("\n"));

    qint64 width = integerParam(wrapAmountKey);
    if (width == 0)
        width = wrapOptions().value(wrapAmountKey).toLongLong();

    qint64 level = 0;
    // Must come before the next two steps, which may alter the start of the text that detection
    // reads.
    const QString quote = calculateSmartQuoteValues(text.string(), &level);

    // The parameter is asked again because level now holds the detected number, not 99.
    if (integerParam(quoteLevelKey) == DetectQuoteLevel)
        SpecialAction::actionForwarding(text);
    if (!m_noWrap)
        MakeParagraphsAction::standardAction()->performAction(text);
    // The first line has no line feed before it, so the replacement further down would miss it.
    if (level > 0)
        text.replaceCharacters({ 0, 0 }, quote);

    const QString lineBreak = QStringLiteral("\n") + quote;
    // The quote's length as the first breakable position protects the blanks inside it: with " > "
    // the spaces at 0 and 2 are passed over.
    privateWrapText(text, width, lineBreak, level > 0 ? quote.size() : 0);

    if (level > 0) {
        // Literally, so that no character of the quote string is read as template syntax.
        AttributedStringUtilities::findReplaceWith(text, QStringLiteral("\n"), lineBreak);
        // The empty line after the last line break carries no quote.
        const qsizetype lastBreak = text.string().lastIndexOf(u'\n');
        // With the quote " > ", "a\nb\n" has become " > a\n > b\n > " here, and the trailing " > "
        // is cut off.
        if (lastBreak >= 0 && lastBreak + 1 < text.length())
            text.deleteCharacters({ lastBreak + 1, text.length() - lastBreak - 1 });
    }

    if (appendedLineFeed && text.string().endsWith(u'\n'))
        text.deleteCharacters({ text.length() - 1, 1 });
}

void WrapAction::privateWrapText(
    vx::AttributedString &text, qint64 width, const QString &lineBreak, qsizetype firstBreakable)
{
    QString string = text.string();
    // Width 9 without quoting gives 10. In "hello world foo" the "d" at index 10 reaches the
    // limit, the space at 5 becomes the line feed, and the next line counts from 6.
    const qint64 limit = width + lineBreak.size();
    std::vector<qsizetype> breaks;
    bool breakAtLastCharacter = false;

    qsizetype lineStart = 0;
    // The last space or line break where the line may be broken; none yet on the first line.
    qsizetype candidate = -1;
    const auto startLineAfter = [&](qsizetype lineBreakPosition) {
        lineStart = lineBreakPosition + 1;
        // Spaces at the start of a line are not counted; they stay in the text.
        while (lineStart < string.size() && string.at(lineStart) == u' ')
            ++lineStart;
    };
    for (qsizetype position = 0; position < string.size(); ++position) {
        const QChar c = string.at(position);
        if (c == u'\n') {
            candidate = position;
            startLineAfter(position);
            continue;
        }
        if (c == u' ' && position >= firstBreakable)
            candidate = position;
        if (position < lineStart + limit)
            continue;
        // A word longer than the line: no space since the line began, so the candidate is the
        // break that ended the previous line (or there is none yet) and the line stays long.
        if (candidate < 0 || string.at(candidate) == u'\n')
            continue;
        // The candidate can be the last character only on the last turn of the loop. The line feed
        // then goes in front of that space instead of replacing it.
        if (candidate == string.size() - 1) {
            breakAtLastCharacter = true;
        } else {
            // Written to the local copy so that the test above sees this candidate as used and
            // does not break there twice.
            string[candidate] = u'\n';
            breaks.push_back(candidate);
        }
        // The scan need not go back: the candidate was the latest space, so no other break lies
        // between it and the current position.
        startLineAfter(candidate);
    }

    std::vector<vx::TextReplacement> edits;
    edits.reserve(breaks.size() + 1);
    // Each edit swaps one character for one, so the positions found in the copy hold for the text
    // too; the insertion, which would shift positions, comes last.
    for (const qsizetype position : breaks)
        edits.push_back({ { position, 1 }, QStringLiteral("\n") });
    if (breakAtLastCharacter)
        edits.push_back({ { string.size() - 1, 0 }, QStringLiteral("\n") });
    if (!edits.empty())
        text.replaceRanges(edits);
}
