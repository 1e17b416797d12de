/*
 * Decides what typed or pasted text should become, leaving the change itself to the caller. The
 * functions share no state and work from the text and neighbouring characters they are given. A
 * null character stands for no neighbour, such as at the start of the text.
 */
#include "src/documents/checking/typingsubstitutions.h"

#include <QUrl>

#include <algorithm>
#include <vector>

namespace TypingSubstitutions
{

// After "(" a double quote opens as U+201C, after a letter it closes as U+201D. A single quote
// inside "don't" thus becomes the apostrophe U+2019.
QChar smartQuote(QChar typed, QChar before)
{
    static const QString openers = QStringLiteral("([{<\u201C\u2018-\u2013\u2014");
    const bool opening = before.isNull() || before.isSpace() || openers.contains(before);
    if (typed == u'"')
        return opening ? QChar(0x201C) : QChar(0x201D);
    return opening ? QChar(0x2018) : QChar(0x2019);
}

bool isOneEditApart(QStringView a, QStringView b)
{
    if (a == b || std::abs(a.size() - b.size()) > 1)
        return false;
    // Edit distance with swaps of neighbours, on three rows.
    const qsizetype n = a.size(), m = b.size();
    std::vector<qsizetype> before(m + 1), previous(m + 1), current(m + 1);
    for (qsizetype j = 0; j <= m; ++j)
        previous[j] = j;
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= m; ++j) {
            const qsizetype cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({ previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost });
            // For "teh" and "the" the last two letters are swapped, so before[1] + 1 = 1 replaces
            // the 2 that plain edits cost.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // The two swaps rotate the rows: previous now holds the row just filled, and current the
        // oldest, to be overwritten.
        before.swap(previous);
        previous.swap(current);
    }
    return previous[m] == 1;
}

PasteSpaces smartPasteSpaces(QChar before, QStringView text, QChar after)
{
    if (text.isEmpty() || text.contains(u'\n') || text.contains(u'\r')
        || text.contains(QChar::ParagraphSeparator) || text.contains(QChar::LineSeparator))
        return {};
    // "cat" pasted between a letter and a comma gets a space before it and none after.
    return { before.isLetterOrNumber() && text.front().isLetterOrNumber(),
        after.isLetterOrNumber() && text.back().isLetterOrNumber() };
}

Link linkForTypedText(QStringView text)
{
    static const QString trailing = QStringLiteral(".,;:!?)]}'\"\u2019\u201D");
    qsizetype length = text.size();
    while (length > 0 && trailing.contains(text[length - 1]))
        --length;
    const QStringView candidate = text.first(length);
    QString target;
    for (const char *scheme : { "http://", "https://", "ftp://" })
        if (candidate.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            target = candidate.toString();
    if (target.isEmpty() && candidate.startsWith(u"www.", Qt::CaseInsensitive))
        target = QStringLiteral("http://") + candidate.toString();
    const QUrl url(target, QUrl::StrictMode);
    if (target.isEmpty() || !url.isValid() || url.host().isEmpty() || !url.host().contains(u'.'))
        return {};
    // The length leaves out the trailing punctuation, so a closing bracket or full stop stays
    // outside the link.
    return { length, target };
}

} // namespace TypingSubstitutions
