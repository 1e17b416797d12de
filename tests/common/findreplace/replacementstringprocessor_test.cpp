#include "common/findreplace/casechangingstring.h"
#include "common/findreplace/replacementstringprocessor.h"

#include <gtest/gtest.h>

namespace
{

// Groups 1 to n are "ab", "cd", "g3", ... "g<n>"; $0 is "whole".
class Groups : public ReplacementStringDelegate
{
public:
    explicit Groups(qsizetype max)
        : m_max(max)
    {
    }
    qsizetype captureMax() const override { return m_max; }
    QString capturedValue(qsizetype n) const override
    {
        if (n > m_max)
            return QString();
        switch (n) {
        case 0:
            return "whole";
        case 1:
            return "ab";
        case 2:
            return "cd";
        default:
            return n == m_emptyGroup ? QString() : QStringLiteral("g%1").arg(n);
        }
    }
    qsizetype m_emptyGroup = -1;

private:
    qsizetype m_max;
};

QString expand(const QString &templateText, qsizetype captureMax = 3)
{
    Groups groups(captureMax);
    groups.m_emptyGroup = 3;
    ReplacementStringProcessor processor(templateText);
    processor.setDelegate(&groups);
    return processor.replacementWithSubstitutions();
}

} // namespace

TEST(ReplacementStringProcessor, Expands)
{
    struct Case {
        QString templateText;
        qsizetype captureMax;
        QString want;
    };
    const Case cases[] = {
        // Groups and case markers.
        { "$U$1$E-$2", 3, "AB-cd" },
        { "$Uab$ucd", 3, "ABCd" }, // a next-upper marker ends the upper state
        { "$LAB$lCD", 3, "abcD" }, { "$u$3x", 3, "x" }, // an empty group uses up the marker
        { "$u$1", 3, "Ab" }, { "$0", 0, "whole" }, { "$12", 12, "g12" }, { "$13", 12, "ab3" },
        { "$05", 12, "g5" }, { "$12", 5, "ab2" }, { "$7", 5, "" },
        // Dollar forms that produce nothing.
        { "a$$b", 3, "ab" }, { "a$xb", 3, "ab" }, { "ab$", 3, "ab" }, { "$v{name}", 3, "{name}" },
        { "$v{}", 3, "{}" }, { "$vx", 3, "x" },
        // Backslash escapes.
        { "\\$1", 3, "$1" }, { "\\\\", 3, "\\" }, { "a\\", 3, "a\\" },
        { "\\n\\t\\s\\r\\f\\v", 3, "\n\t \r\f\v" }, { "\\q", 3, "q" },
        { "\\x{41}\\d{66}\\u0043", 3, "ABC" }, { "\\x{}", 3, "{}" }, { "\\d", 3, "" },
        { "\\x{zz}.", 3, "." }, // no number: nothing, but the braces are consumed
        { "\\d{ 65}\\d{-1}", 3, "A\uffff" },
        { "\\d{65", 3, "A" }, // an unclosed brace takes the rest
        { "\\x{1F600}", 3, "\uf600" }, // one UTF-16 unit: the low 16 bits
        { "\\u00411", 3, "A1" },
        { "\\u004", 3, "\u0004" }, // fewer than four characters: those present
        { "\\u4", 3, "\u0004" }, { "a\\u", 3, "a" }, { "\\uzz", 3, "" },
        { "$U\\x{61}", 3, "A" }, // escape output goes through the case buffer
    };
    for (const Case &c : cases)
        EXPECT_EQ(expand(c.templateText, c.captureMax), c.want) << c.templateText.toStdString();
}

TEST(ReplacementStringProcessor, FollowsTheDelegatesCurrentMatch)
{
    Groups first(2);
    ReplacementStringProcessor processor("[$2]");
    EXPECT_EQ(processor.replacementWithSubstitutions(), "[]"); // no delegate: no groups
    EXPECT_EQ(processor.captureMax(), 0);
    processor.setDelegate(&first);
    EXPECT_EQ(processor.replacementWithSubstitutions(), "[cd]");
    Groups fewer(1);
    processor.setDelegate(&fewer);
    EXPECT_EQ(processor.replacementWithSubstitutions(), "[]");
}

TEST(CaseChangingString, AppliesTheCaseState)
{
    CaseChangingString s = CaseChangingString::string();
    s.textcaseUpper();
    s.appendString("ab");
    s.appendCharacter(QChar(u'c'));
    s.textcaseNextLower();
    s.appendString("DEF");
    EXPECT_EQ(s.textCase(), CaseChangingString::Normal);
    s.appendCharacter(QChar(u'G'));
    EXPECT_EQ(s.stringValue(), "ABCdEFG");
    s.textcaseLower();
    s.setString("X");
    EXPECT_EQ(s.textCase(), CaseChangingString::Lower);
    s.appendString("YZ");
    EXPECT_EQ(s.stringValue(), "Xyz");
}
