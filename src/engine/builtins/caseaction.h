#pragma once

#include "src/engine/core/baseaction.h"

#include <memory>

// The case conversions of the built-in cleaners. Letters are mapped by ICU with the root
// locale (the same result whatever the user's language); every attribute run keeps its
// attributes, even where a conversion changes the length of the text ("ß" -> "SS").
class CaseAction : public BaseAction
{
public:
    enum ConversionType : qint64 {
        Uppercase = 0,
        Lowercase = 1,
        // Every word's first letter upper case, the rest lower case.
        CapitalizedWords = 2,
        // Lower case, then the first word character of every sentence upper case.
        CapitalizedSentences = 3,
        // Only the first word character of every sentence upper case.
        CapitalizedSentencesAlt = 4,
        // The letter case of a fixed list of product and company names.
        CapitalizedTechNames = 5,
    };

    explicit CaseAction(qint64 conversionType);

    static std::shared_ptr<CaseAction> actionWithUppercase();
    static std::shared_ptr<CaseAction> actionWithLowercase();
    static std::shared_ptr<CaseAction> actionWithCapitalizedWords();
    static std::shared_ptr<CaseAction> actionWithCapitalizedSentences();
    static std::shared_ptr<CaseAction> actionWithCapitalizedSentencesAlt();
    static std::shared_ptr<CaseAction> actionWithCapitalizedTechNames();

    qint64 actionConversion() const { return m_actionConversion; }

    void performAction(vx::AttributedString &text) override;
    // Types 0, 1 and 2; any other type leaves the text alone.
    static void performConversion(vx::AttributedString &text, qint64 conversionType);
    static void performTechNameConversion(vx::AttributedString &text);

private:
    static void capitalizeSentences(vx::AttributedString &text);

    qint64 m_actionConversion;
};
