#pragma once

#include "src/engine/core/baseaction.h"

// Straight quotes become typographic ones, in one of three ways (quote_options):
// 0 the text checker over the whole text, 1 the same but only outside HTML tags, 2 by the
// character before each quote. Other options change nothing.
class SmartenQuotesAction : public BaseAction
{
public:
    enum QuoteOptions : qint64 {
        StandardQuotes = 0,
        HTMLQuotes = 1,
        CharacterSetQuotes = 2,
    };

    explicit SmartenQuotesAction(qint64 quoteOptions);

    static std::shared_ptr<SmartenQuotesAction> actionWithOptions(qint64 quoteOptions);
    static std::shared_ptr<SmartenQuotesAction> standardText();
    static std::shared_ptr<SmartenQuotesAction> htmlText();

    void performAction(vx::AttributedString &text) override;

    // Each quote opens when the character before it (a blank at the very start) is one after
    // which a quotation opens, and closes otherwise.
    static void old_standardSmartenQuotes(vx::AttributedString &text);
    // The text between tags, and before the first and after the last, is smartened piece by
    // piece; tags are never touched. A text without tags is one piece.
    static void htmlSmartenQuotes(vx::AttributedString &text);

    qint64 quoteOptions() const { return m_quoteOptions; }

private:
    const qint64 m_quoteOptions;
};
