#include "src/documents/textview/displaybreaks.h"

#include "src/documents/textview/textedits.h"

#include "platform/gui/textdocumentbridge.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace DisplayBreaks
{

namespace
{

    using vx::TextDocumentBridge::DisplayBreakProperty;

    bool isMark(QChar c)
    {
        const QChar::Category category = c.category();
        return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing;
    }

    bool isShownBreak(const QTextBlock &block)
    {
        return block.charFormat().hasProperty(DisplayBreakProperty);
    }

} // namespace

qsizetype longestLine(QStringView text)
{
    qsizetype longest = 0;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

std::vector<qsizetype> breaksIn(QStringView text, Choice choice)
{
    std::vector<qsizetype> breaks;
    if (choice != Choice::AtSpaces && choice != Choice::Anywhere)
        return breaks;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        for (qsizetype from = start; end - start > LongLine && end - from > ShownLine;) {
            qsizetype at = from + TextEdits::chunkLength(text, from, ShownLine);
            if (choice == Choice::AtSpaces) {
                for (qsizetype i = at; i > from + ShownLine / 2; --i) {
                    if (text[i - 1] == u' ' || text[i - 1] == u'\t') {
                        at = i;
                        break;
                    }
                }
            }
            // A combining mark stays with the character it is drawn on, as far as a few.
            for (int kept = 0; at < end && kept < 8 && isMark(text[at]); ++kept)
                ++at;
            if (at >= end)
                break;
            breaks.push_back(at);
            from = at;
        }
        start = end + 1;
    }
    return breaks;
}

QString withBreaks(QStringView text, const std::vector<qsizetype> &breaks)
{
    QString shown;
    shown.reserve(text.size() + qsizetype(breaks.size()));
    qsizetype from = 0;
    for (const qsizetype at : breaks) {
        shown.append(text.sliced(from, at - from));
        shown.append(u'\n');
        from = at;
    }
    shown.append(text.sliced(from));
    return shown;
}

void mark(QTextDocument *document, const std::vector<qsizetype> &breaks)
{
    if (breaks.empty())
        return;
    // Showing the text as it was read is not a step to undo, nor a change of it.
    const bool undo = document->isUndoRedoEnabled();
    const bool modified = document->isModified();
    document->setUndoRedoEnabled(false);
    QTextCharFormat shownOnly;
    shownOnly.setProperty(DisplayBreakProperty, true);
    QTextCursor cursor(document);
    for (size_t i = 0; i < breaks.size(); ++i) {
        // Each break before it put a character of its own before this one.
        const int at = int(breaks[i] + qsizetype(i));
        cursor.setPosition(at);
        cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(shownOnly);
    }
    document->setUndoRedoEnabled(undo);
    document->setModified(modified);
}

bool any(const QTextDocument &document)
{
    const QList<QTextFormat> formats = document.allFormats();
    return std::any_of(formats.cbegin(), formats.cend(),
        [](const QTextFormat &format) { return format.hasProperty(DisplayBreakProperty); });
}

QTextCharFormat insertionFormat(const QTextCursor &cursor)
{
    QTextCharFormat format = cursor.charFormat();
    format.clearProperty(QTextFormat::ObjectType);
    format.clearProperty(DisplayBreakProperty);
    return format;
}

void keepOutOfInsertions(QTextCursor &cursor)
{
    if (!cursor.hasSelection() && cursor.charFormat().hasProperty(DisplayBreakProperty))
        cursor.setCharFormat(insertionFormat(cursor));
}

QString textWithout(const QTextDocument &document, int from, int to)
{
    QString text;
    // The break before a block is the character at the block's position less one.
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (block.position() > from && !isShownBreak(block))
            text.append(QChar::ParagraphSeparator);
        const int start = std::max(from, block.position());
        const int end = std::min(to, block.position() + block.length() - 1);
        if (end > start)
            text.append(QStringView(block.text()).sliced(start - block.position(), end - start));
    }
    return text;
}

} // namespace DisplayBreaks
