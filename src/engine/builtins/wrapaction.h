#pragma once

#include "src/engine/steps/stepaction.h"

#include <QString>
#include <QVariantMap>

// Rewraps text to a line width and adds, removes or renews mail-style quoting: a prefix, a
// marker repeated once per level and a postfix at the start of every line. Serves the wrap and
// quote steps and the built-in wrap and quote cleaners.
//
// Parameters: "wrap_amount" (0 or missing: the "wrap_amount" of the wrap options),
// "quote_level" (0 or missing: no quoting; 99: the level the text's first line has),
// "quote_prefix" (" "), "quote_marker" (">"), "quote_postfix" (" ").
class WrapAction : public StepAction
{
public:
    static constexpr qint64 DetectQuoteLevel = 99;
    static constexpr qint64 MaximumQuoteLevel = 10;

    explicit WrapAction(const QVariantMap &params = {});

    static std::shared_ptr<WrapAction> actionWrapText();
    static std::shared_ptr<WrapAction> actionWrapTextAt(qint64 width);
    static std::shared_ptr<WrapAction> actionQuoteText();
    static std::shared_ptr<WrapAction> actionQuoteTextAtLevel(qint64 level);
    // One more level of quoting; the paragraphs are not joined first.
    static std::shared_ptr<WrapAction> actionIncreaseQuote();

    void setNoWrap(bool noWrap) { m_noWrap = noWrap; }
    bool noWrap() const { return m_noWrap; }

    void performAction(vx::AttributedString &text) override;

    // The user defaults "WrapOptionsDefault" and "WrapOptions" merged, the latter winning.
    static QVariantMap wrapOptions();
    // The quote string for the text and the level that applies (below 1: no quoting).
    QString calculateSmartQuoteValues(const QString &text, qint64 *outQuoteLevel) const;
    // Breaks the lines longer than the width at their last space before it. `lineBreak` is
    // what every line will start with (a line feed and the quote string); its length counts
    // towards each line. Nothing before `firstBreakable` is ever replaced.
    static void privateWrapText(vx::AttributedString &text, qint64 width, const QString &lineBreak,
        qsizetype firstBreakable = 0);

private:
    bool m_noWrap = false;
};
