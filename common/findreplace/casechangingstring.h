#pragma once

#include <QString>

// The output buffer of a replacement template: text appended to it is upper-cased,
// lower-cased or capitalised according to the case markers met so far.
class CaseChangingString
{
public:
    enum TextCase {
        Normal = 0, // appended as is
        Upper = 1, // upper-cased until changed
        Lower = 2, // lower-cased until changed
        NextUpper = 3, // the first unit of the next text upper-cased, then back to Normal
        NextLower = 4, // the first unit of the next text lower-cased, then back to Normal
    };

    static CaseChangingString string() { return CaseChangingString(); }

    // Appends the text in the current case. The next-unit states end with this call even when
    // the text is empty.
    void appendString(const QString &text);
    void appendCharacter(QChar c);
    // Replaces the text; the case state stays.
    void setString(const QString &text) { m_text = text; }
    QString stringValue() const { return m_text; }
    TextCase textCase() const { return m_case; }

    void textcaseNormal() { m_case = Normal; }
    void textcaseUpper() { m_case = Upper; }
    void textcaseLower() { m_case = Lower; }
    void textcaseNextUpper() { m_case = NextUpper; }
    void textcaseNextLower() { m_case = NextLower; }

private:
    QString m_text;
    TextCase m_case = Normal;
};
