/*
 * Counts the words, characters and line breaks of a text and hands them to a delegate as one piece
 * of status text. For a text view the selection is counted when there is one, the whole text
 * otherwise; with counting switched off the delegate gets a single space instead. No counts are
 * kept between calls, so an update goes over the text from its start.
 */
#include "src/documents/qfwordcount.h"

#include "platform/core/stringstable.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextEdit>

namespace
{

bool isLineBreak(QChar c)
{
    // A selection's paragraph breaks come as paragraph separators.
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator
        || c == QChar::LineSeparator;
}

} // namespace

QFWordCount::QFWordCount(WordCountDelegate *delegate)
    : m_delegate(delegate)
{
}

qsizetype QFWordCount::calculateWords(const QString &text)
{
    // A full stop inside a run keeps it one word ("e.g."); an apostrophe splits it.
    static const QRegularExpression words(QStringLiteral("\\b[\\.|\\w]+\\b"),
        QRegularExpression::UseUnicodePropertiesOption);
    qsizetype count = 0;
    for (auto it = words.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

QFWordCount::Counts QFWordCount::countsOf(const QString &text)
{
    Counts counts;
    counts.words = calculateWords(text);
    // UTF-16 units, line breaks included: a character outside the basic plane counts as two.
    counts.characters = text.size();
    // Breaks are counted, not the stretches between them: "a\r\nb" gives 1, and a text without a
    // break gives 0.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        // A CR LF pair ends one line.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        ++counts.lines;
    }
    return counts;
}

QString QFWordCount::statusText(const QString &text, bool hasSelection) const
{
    const Counts counts = countsOf(text);
    const QLocale locale;
    QString format = vx::localized(QStringLiteral("&WordCount"));
    if (hasSelection)
        format += QStringLiteral("   ") + vx::localized(QStringLiteral("&Selection"));
    // All three numbers go in with one call, so digits already put in are not taken for a
    // placeholder.
    QString status = format.arg(locale.toString(counts.lines), locale.toString(counts.words),
        locale.toString(counts.characters));
    if (m_showNoSpaceCharCount) {
        // Only spaces and tabs are taken out; line breaks still count here.
        QString dense = text;
        dense.remove(u' ');
        dense.remove(u'\t');
        status += vx::localized(QStringLiteral("&NoSpaceCharCount"))
                      .arg(locale.toString(dense.size()));
    }
    return status;
}

void QFWordCount::updateWordCount(const QString &text, bool hasSelection)
{
    if (m_delegate)
        m_delegate->countFinished(statusText(text, hasSelection));
}

void QFWordCount::updateForTextView(const QTextEdit *textView)
{
    if (!m_enabled) {
        if (m_delegate)
            m_delegate->countFinished(QStringLiteral(" "));
        return;
    }
    const QTextCursor cursor = textView->textCursor();
    if (cursor.hasSelection())
        updateWordCount(cursor.selectedText(), true);
    else
        updateWordCount(textView->toPlainText(), false);
}
