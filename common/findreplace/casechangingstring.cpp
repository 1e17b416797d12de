/*
 * Builds text under a case state that is either sticky or spent by the next append.
 */
#include "common/findreplace/casechangingstring.h"

void CaseChangingString::appendString(const QString &text)
{
    switch (m_case) {
    case Normal:
        m_text += text;
        break;
    case Upper:
        m_text += text.toUpper();
        break;
    case Lower:
        m_text += text.toLower();
        break;
    case NextUpper:
    case NextLower:
        if (!text.isEmpty()) {
            const QChar first = text.at(0);
            // QChar maps one unit to one unit, so "ß" stays "ß" here, while Upper turns it into
            // "SS".
            m_text += m_case == NextUpper ? first.toUpper() : first.toLower();
            m_text += QStringView(text).mid(1);
        }
        m_case = Normal;
        break;
    }
}

void CaseChangingString::appendCharacter(QChar c)
{
    if (m_case == Normal)
        m_text += c;
    else
        appendString(QString(c));
}
