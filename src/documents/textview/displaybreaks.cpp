#include "src/documents/textview/displaybreaks.h"

#include "src/documents/textview/textedits.h"

#include "platform/gui/textdocumentbridge.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>

namespace DisplayBreaks
{

namespace
{

    using vx::TextDocumentBridge::DisplayBreakProperty;

    // A combining mark stays with the character it is drawn on, as far as a few.
    constexpr qsizetype KeptMarks = 8;
    // The most characters that decide where the next shown line starts.
    constexpr qsizetype DecidingLength = ShownLine + KeptMarks + 2;

    const char *const ChoiceProperty = "vermiloxLongLines";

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

    // Where the next shown line starts in a line that goes on for `rest` characters from the
    // start of `text`, which holds DecidingLength of them (or all); 0 where the rest is shown
    // whole.
    qsizetype nextBreak(QStringView text, qsizetype rest, Choice choice)
    {
        if (rest <= ShownLine)
            return 0;
        qsizetype at = TextEdits::chunkLength(text, 0, ShownLine);
        if (choice == Choice::AtSpaces) {
            for (qsizetype i = at; i > ShownLine / 2; --i) {
                if (text[i - 1] == u' ' || text[i - 1] == u'\t') {
                    at = i;
                    break;
                }
            }
        }
        for (qsizetype kept = 0;
             at < rest && at < text.size() && kept < KeptMarks && isMark(text[at]); ++kept)
            ++at;
        return at < rest ? at : 0;
    }

    // Where the line that starts at `start` ends.
    qsizetype lineEnd(QStringView text, qsizetype start)
    {
        qsizetype end = start;
        while (end < text.size() && !TextEdits::isParagraphBreak(text[end]))
            ++end;
        return end;
    }

} // namespace

qsizetype longestLine(QStringView text)
{
    qsizetype longest = 0;
    for (qsizetype start = 0; start <= text.size();) {
        const qsizetype end = lineEnd(text, start);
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
        const qsizetype end = lineEnd(text, start);
        if (end - start > LongLine) {
            for (qsizetype from = start;;) {
                const qsizetype at = nextBreak(text.sliced(from, end - from), end - from, choice);
                if (at == 0)
                    break;
                from += at;
                breaks.push_back(from);
            }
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

vx::AttributedString withBreaks(
    const vx::AttributedString &text, const std::vector<qsizetype> &breaks)
{
    vx::AttributedString shown = text;
    if (breaks.empty())
        return shown;
    std::vector<vx::TextReplacement> insertions;
    insertions.reserve(breaks.size());
    for (const qsizetype at : breaks)
        insertions.push_back({ { at, 0 }, QStringLiteral("\n") });
    shown.replaceRanges(insertions);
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
    // One change for the layout to take, not one a break: a layout told of each would lay the
    // text out again after each.
    cursor.beginEditBlock();
    for (size_t i = 0; i < breaks.size(); ++i) {
        // Each break before it put a character of its own before this one.
        const int at = int(breaks[i] + qsizetype(i));
        cursor.setPosition(at);
        cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(shownOnly);
    }
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
    document->setModified(modified);
}

void setChoice(QTextDocument *document, Choice choice)
{
    document->setProperty(ChoiceProperty, int(choice));
}

Choice choiceOf(const QTextDocument &document)
{
    return Choice(document.property(ChoiceProperty).toInt()) == Choice::Anywhere ? Choice::Anywhere
                                                                                 : Choice::AtSpaces;
}

bool breakLongParagraphs(QTextDocument *document, int &from, int &to, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    const Choice choice = choiceOf(*document);
    // In an edit block no cursor asks where it stands, which would lay the text out up to it.
    QTextCursor edit(document);
    edit.beginEditBlock();
    QTextBlock block = document->findBlock(from);
    while (block.isValid() && block.position() <= to) {
        // A paragraph too long, or a shown line grown to twice what one holds, loses its first
        // shown line; what is left of it is looked at next.
        const int length = block.length() - 1;
        qsizetype at = 0;
        if (length > LongLine || (length > 2 * ShownLine && isShownBreak(block))) {
            QTextCursor deciding(document);
            deciding.setPosition(block.position());
            deciding.setPosition(
                block.position() + int(std::min<qsizetype>(length, DecidingLength)),
                QTextCursor::KeepAnchor);
            at = nextBreak(deciding.selectedText(), length, choice);
        }
        if (at > 0) {
            edit.setPosition(block.position() + int(at));
            QTextCharFormat format = insertionFormat(edit);
            format.setProperty(DisplayBreakProperty, true);
            edit.insertBlock(edit.blockFormat(), format);
            ++to;
            block = edit.block();
        } else {
            block = block.next();
        }
        if (milliseconds >= 0 && clock.elapsed() >= milliseconds && block.isValid()
            && block.position() <= to) {
            from = block.position();
            edit.endEditBlock();
            return false;
        }
    }
    edit.endEditBlock();
    return true;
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

QTextDocumentFragment fragmentWithout(const QTextCursor &selection)
{
    QTextDocument copy;
    QTextCursor edit(&copy);
    edit.beginEditBlock();
    edit.insertFragment(selection.selection());
    // From the last break to the first: each one taken away joins its two paragraphs.
    for (QTextBlock block = copy.lastBlock(); block.isValid() && block.position() > 0;) {
        const QTextBlock previous = block.previous();
        if (isShownBreak(block)) {
            edit.setPosition(block.position() - 1);
            edit.deleteChar();
        }
        block = previous;
    }
    edit.endEditBlock();
    return QTextDocumentFragment(&copy);
}

void setCharFormatOfText(QTextDocument *document, const QTextCharFormat &format)
{
    QTextCursor edit(document);
    edit.beginEditBlock();
    std::vector<qsizetype> ends = Positions(*document).inDocument();
    ends.push_back(document->characterCount() - 1);
    qsizetype from = 0;
    for (const qsizetype end : ends) {
        if (end > from) {
            edit.setPosition(int(from));
            edit.setPosition(int(end), QTextCursor::KeepAnchor);
            edit.setCharFormat(format);
        }
        from = end + 1;
    }
    edit.endEditBlock();
}

Positions::Positions(const QTextDocument &document)
{
    if (!any(document))
        return;
    // Formats are compared by their index: a block's format made up for each block would cost
    // more than the walk.
    std::vector<int> shownFormats;
    const QList<QTextFormat> formats = document.allFormats();
    for (int i = 0; i < formats.size(); ++i) {
        if (formats[i].hasProperty(DisplayBreakProperty))
            shownFormats.push_back(i);
    }
    for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next()) {
        if (std::find(shownFormats.cbegin(), shownFormats.cend(), block.charFormatIndex())
            == shownFormats.cend())
            continue;
        const qsizetype at = block.position() - 1;
        m_inText.push_back(at - qsizetype(m_breaks.size()));
        m_breaks.push_back(at);
    }
}

qsizetype Positions::toText(qsizetype position) const
{
    return position
        - (std::lower_bound(m_breaks.cbegin(), m_breaks.cend(), position) - m_breaks.cbegin());
}

vx::Range Positions::toText(vx::Range range) const
{
    return vx::Range::fromBounds(toText(range.location), toText(range.end()));
}

qsizetype Positions::toDocumentStart(qsizetype position) const
{
    return position
        + (std::upper_bound(m_inText.cbegin(), m_inText.cend(), position) - m_inText.cbegin());
}

qsizetype Positions::toDocumentEnd(qsizetype position) const
{
    return position
        + (std::lower_bound(m_inText.cbegin(), m_inText.cend(), position) - m_inText.cbegin());
}

vx::Range Positions::toDocument(vx::Range range) const
{
    const qsizetype start = toDocumentStart(range.location);
    if (range.length == 0)
        return { start, 0 };
    return vx::Range::fromBounds(start, std::max(start, toDocumentEnd(range.end())));
}

QString Positions::textOf(QStringView characters, qsizetype from) const
{
    auto it = std::lower_bound(m_breaks.cbegin(), m_breaks.cend(), from);
    if (it == m_breaks.cend() || *it >= from + characters.size())
        return characters.toString();
    QString text;
    text.reserve(characters.size());
    qsizetype taken = 0;
    for (; it != m_breaks.cend() && *it < from + characters.size(); ++it) {
        text.append(characters.sliced(taken, *it - from - taken));
        taken = *it - from + 1;
    }
    text.append(characters.sliced(taken));
    return text;
}

std::vector<qsizetype> Positions::cutsInside(vx::Range range) const
{
    std::vector<qsizetype> cuts;
    for (auto it = std::upper_bound(m_inText.cbegin(), m_inText.cend(), range.location);
         it != m_inText.cend() && *it < range.end(); ++it) {
        if (cuts.empty() || cuts.back() != *it)
            cuts.push_back(*it);
    }
    return cuts;
}

} // namespace DisplayBreaks
