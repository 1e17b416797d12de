/*
 * Replaces straight quotes by the method that the option fixed at construction selects. Two of the
 * ways rely on RQTextCheck, either on the whole text or on the pieces that a regex leaves between
 * tags; the third looks up each character and its predecessor in the sets of the shared
 * StringEntityTable. Both static methods edit the text in place and can be called without an
 * action.
 */
#include "src/engine/builtins/smartenquotesaction.h"

#include "common/findreplace/regexstringoperations.h"
#include "common/foundation/attributedtextcheck.h"
#include "src/engine/core/stringentitytable.h"

#include <unicode/uregex.h>

#include <vector>

SmartenQuotesAction::SmartenQuotesAction(qint64 quoteOptions)
    : m_quoteOptions(quoteOptions)
{
}

std::shared_ptr<SmartenQuotesAction> SmartenQuotesAction::actionWithOptions(qint64 quoteOptions)
{
    return std::make_shared<SmartenQuotesAction>(quoteOptions);
}

std::shared_ptr<SmartenQuotesAction> SmartenQuotesAction::standardText()
{
    return actionWithOptions(StandardQuotes);
}

std::shared_ptr<SmartenQuotesAction> SmartenQuotesAction::htmlText()
{
    return actionWithOptions(HTMLQuotes);
}

void SmartenQuotesAction::performAction(vx::AttributedString &text)
{
    switch (m_quoteOptions) {
    case StandardQuotes:
        RQTextCheck::smartenQuotes(text);
        break;
    case HTMLQuotes:
        htmlSmartenQuotes(text);
        break;
    case CharacterSetQuotes:
        old_standardSmartenQuotes(text);
        break;
    default:
        break;
    }
}

void SmartenQuotesAction::old_standardSmartenQuotes(vx::AttributedString &text)
{
    const StringEntityTable &table = StringEntityTable::shared();
    const QString &string = text.string();
    // Edits are only gathered in the loop and applied together after it, so the reference to the
    // text's string is read while the text is still unchanged.
    std::vector<vx::TextReplacement> edits;
    for (qsizetype i = 0; i < string.size(); ++i) {
        const char16_t c = string.at(i).unicode();
        if (!table.quoteCharacterSet().contains(c))
            continue;
        // Judged on the text as it was; a quote, straight or smart, never opens a quotation,
        // so this is what replacing one by one from the start would give.
        const char16_t before = i > 0 ? string.at(i - 1).unicode() : u' ';
        const bool opening = table.quoteBreakCharacterSet().contains(before);
        // If the break set holds the blank but no letters, "it's" in double quotes gets U+201C at
        // the start, U+2019 after the t and U+201D at the end.
        const char16_t smart
            = c == u'\'' ? (opening ? u'\u2018' : u'\u2019') : (opening ? u'\u201C' : u'\u201D');
        edits.push_back({ { i, 1 }, QString(QChar(smart)) });
    }
    if (!edits.empty())
        text.replaceRanges(edits);
}

void SmartenQuotesAction::htmlSmartenQuotes(vx::AttributedString &text)
{
    // Quoted attribute values are matched as units, so a '>' inside one does not end the tag: <a
    // title="x>y"> is one match.
    const QList<vx::Range> tags = rangesOfComponentsMatchedByRegex(text.string(),
        QStringLiteral(R"re(<("[^"]*"|'[^']*'|[^'">])*>)re"), UREGEX_CASE_INSENSITIVE);

    QList<vx::Range> pieces;
    qsizetype start = 0;
    for (const vx::Range &tag : tags) {
        // Two adjacent tags give a piece of length 0, which the quote test below skips.
        pieces.append({ start, tag.location - start });
        start = tag.location + tag.length;
    }
    pieces.append({ start, text.length() - start });

    // From the last piece to the first, so the ranges still to come stay where they are.
    for (auto piece = pieces.crbegin(); piece != pieces.crend(); ++piece) {
        const QStringView plain = QStringView(text.string()).mid(piece->location, piece->length);
        if (!plain.contains(u'\'') && !plain.contains(u'"'))
            continue;
        // The checker works on a copy of the piece alone, so it sees neither the tags nor the text
        // beyond them.
        vx::AttributedString smartened = text.attributedSubstring(*piece);
        RQTextCheck::smartenQuotes(smartened);
        text.replaceCharacters(*piece, smartened);
    }
}
