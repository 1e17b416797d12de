#pragma once

#include "common/findreplace/regexfindreplacehandler.h"

// Finds runs of one character repeated at least a given number of times: the first character
// of the find text (escape sequences expanded) and the least number of repetitions make the
// pattern, so the find text "x" and count 3 find "xxx" and longer runs. Case and granularity
// play no part.
class RepeatingFindReplaceHandler : public RegexFindReplaceHandler
{
public:
    RepeatingFindReplaceHandler(const QString &find, const QString &replace, qint64 count);

    qint64 occurrences() const { return m_occurrences; }
    void setOccurrences(qint64 count) { m_occurrences = count; }

    // "\x{<first character in hexadecimal>}{<count>,}"; "" when the find text is empty.
    QString regexFindString() const override;

private:
    qint64 m_occurrences = 0;
};
