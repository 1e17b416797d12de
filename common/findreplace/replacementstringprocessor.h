#pragma once

#include "common/findreplace/casechangingstring.h"

#include <QString>

#include <optional>
#include <vector>

// What a template asks of the match it is expanded for.
class ReplacementStringDelegate
{
public:
    virtual ~ReplacementStringDelegate() = default;
    // The highest group number of the pattern.
    virtual qsizetype captureMax() const = 0;
    // The text of group n of the current match; "" past the last group or for a group that
    // took no part.
    virtual QString capturedValue(qsizetype n) const = 0;
};

// Expands a replacement template once per match: literal text with backslash escapes
// (\n \t \$ \\ \d{65} \x{41} \u0041 ...), group references ($0 to $99), the literal-brace form
// $v{name}, and case markers ($U upper, $L lower, $E normal, $u and $l for the next character).
// The template is parsed once; a template without group references expands to the same text
// every time and is expanded only once.
class ReplacementStringProcessor
{
public:
    explicit ReplacementStringProcessor(const QString &sourceString);

    const QString &originalString() const { return m_originalString; }
    // The delegate is not owned.
    void setDelegate(const ReplacementStringDelegate *delegate) { m_delegate = delegate; }
    const ReplacementStringDelegate *delegate() const { return m_delegate; }

    // The expansion for the delegate's current match.
    QString replacementWithSubstitutions();
    // True when the template refers to no group, so every match gets the same expansion.
    bool isConstant();

    // The delegate's answers; 0 and "" without a delegate.
    qsizetype captureMax() const { return m_delegate ? m_delegate->captureMax() : 0; }
    QString capturedValue(qsizetype n) const
    {
        return m_delegate ? m_delegate->capturedValue(n) : QString();
    }

private:
    struct Step {
        enum Kind { Text, Capture, SetCase } kind;
        QString text;
        qsizetype capture = 0;
        CaseChangingString::TextCase textCase = CaseChangingString::Normal;
    };
    // The template parsed for one highest group number (which decides how $12 reads).
    struct Program {
        qsizetype captureMax = 0;
        std::vector<Step> steps;
        bool constant = true;
        QString constantResult;
    };

    // The template parsed for the delegate's highest group number.
    const Program &currentProgram();
    static Program compile(const QString &source, qsizetype captureMax);
    QString run(const Program &program) const;

    QString m_originalString;
    const ReplacementStringDelegate *m_delegate = nullptr;
    std::optional<Program> m_program;
};
