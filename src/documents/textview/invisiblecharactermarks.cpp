/*
 * Collects a mark for each character that needs one on the lines reaching into an area, then
 * paints the marks at their baselines. draw() takes its list from marksIn(), which has
 * LaidOutText::forEachShown() pick the paragraphs and then narrows each one to its own lines in
 * the area. The font and colour sit in one static shared by every instance, so replacing them
 * changes the marks of all views at their next paint; nothing here asks for a repaint.
 */
#include "src/documents/textview/invisiblecharactermarks.h"

#include "src/documents/document/documentdefaults.h"
#include "src/documents/textview/laidouttext.h"

#include "common/foundation/shareddefaults.h"
#include "platform/core/userdefaults.h"
#include "platform/gui/textdocumentbridge.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace
{

struct InvisiblesAttributes {
    QFont font;
    QColor color;
};

InvisiblesAttributes makeAttributes()
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(10.0);
    vx::UserDefaults &defaults = DocumentDefaults::defaults();
    // Stays in use as long as the settings hold no valid colour under the key.
    QColor color = QColor::fromRgbF(0.437f, 0.684f, 0.925f, 1.0f);
    if (defaults.objectForKey(DocumentDefaults::InvisiblesColorKey).isValid()) {
        const vx::Color stored
            = RQColorPreference::colorForKey(defaults, DocumentDefaults::InvisiblesColorKey);
        color = QColor::fromRgbF(float(stored.red()), float(stored.green()), float(stored.blue()),
            float(stored.alpha()));
    }
    return { font, color };
}

InvisiblesAttributes &sharedAttributes()
{
    // Built at the first call, so the settings are read only once marks or their font or colour
    // are wanted. The reference lets UpdateInvisiblesAttributes() assign over it in place.
    static InvisiblesAttributes attributes = makeAttributes();
    return attributes;
}

bool isUnknown(QChar character, const QFont &textFont)
{
    const char16_t c = character.unicode();
    // Line separators and attachments are drawn as what they are.
    if (c == QChar::LineSeparator || c == QChar::ObjectReplacementCharacter)
        return false;
    // Control characters are unknown whatever the font says. Tab and form feed fall in this range
    // too, but marksIn() asks here only about characters markForCharacter() gave no mark.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    // Half a surrogate pair cannot be looked up on its own, so characters beyond U+FFFF never
    // count as unknown.
    if (character.isSurrogate())
        return false;
    if (character.category() == QChar::Other_NotAssigned || character.isNonCharacter())
        return true;
    return !QFontMetricsF(textFont).inFont(character);
}

} // namespace

InvisibleCharacterMarks::InvisibleCharacterMarks()
    : m_showUnknowns(DocumentDefaults::defaults().boolForKey(DocumentDefaults::DisplayUnknownsKey))
{
}

void InvisibleCharacterMarks::setShowsInvisibleCharacters(bool show)
{
    m_showInvisibles = show;
    // Replaces whatever setShowUnknowns() set before, so a caller wanting its own value must set
    // it after this call.
    m_showUnknowns = DocumentDefaults::defaults().boolForKey(DocumentDefaults::DisplayUnknownsKey);
}

QChar InvisibleCharacterMarks::markForCharacter(QChar character)
{
    switch (character.unicode()) {
    case u'\t':
    case u'\u21E4':
    case u'\u21E5':
        return QChar(0x2192);
    case u'\n':
    case QChar::ParagraphSeparator:
        return QChar(0x00B6);
    case u'\f':
        return QChar(0x21CB);
    case u' ':
        return QChar(0x00B7);
    case u'\u00A0':
        return QChar(0x2051);
    default:
        break;
    }
    return {};
}

std::vector<InvisibleCharacterMarks::Mark> InvisibleCharacterMarks::marksIn(
    const QTextDocument &document, const QRectF &area, qsizetype *looked) const
{
    std::vector<Mark> marks;
    qsizetype characters = 0;
    LaidOutText::forEachShown(document, area, [&](const QTextBlock &block, const QRectF &bounds) {
        const QTextLayout *textLayout = block.layout();
        const int lineCount = textLayout->lineCount();
        const auto lineTop = [&](int l) { return bounds.top() + textLayout->lineAt(l).y(); };
        // The lines that reach into the area: they stand one below the other.
        int first = 0;
        for (int last = lineCount - 1; first < last;) {
            const int middle = first + (last - first) / 2;
            if (lineTop(middle) + textLayout->lineAt(middle).height() < area.top())
                first = middle + 1;
            else
                last = middle;
        }
        int end = first;
        while (end < lineCount && lineTop(end) <= area.bottom())
            ++end;
        // The line found may start below the area; lineAt(end - 1) further down needs at least one
        // line.
        if (end == first)
            return;
        // Their characters alone, not the whole paragraph's.
        const int from = textLayout->lineAt(first).textStart();
        const QTextLine lastLine = textLayout->lineAt(end - 1);
        // A block's length counts its break, which is kept out of the text here: "ab" has length
        // 3, so `to` is at most 2.
        const int to = std::min(lastLine.textStart() + lastLine.textLength(), block.length() - 1);
        QTextCursor shown(block);
        shown.setPosition(block.position() + from);
        shown.setPosition(block.position() + to, QTextCursor::KeepAnchor);
        const QString text = shown.selectedText();
        // The break after the block, but for the last block, which has none, and a break that
        // is only shown.
        const QTextBlock next = block.next();
        // The format of a break is the charFormat() of the block it opens, hence the look at the
        // next block. The break belongs to the last line, so it counts only when that line is in
        // the area.
        const bool marksBreak = end == lineCount && next.isValid()
            && !next.charFormat().hasProperty(vx::TextDocumentBridge::DisplayBreakProperty);
        for (int l = first; l < end; ++l) {
            const QTextLine line = textLayout->lineAt(l);
            int lineEnd = std::min(line.textStart() + line.textLength(), to);
            // One place past the text stands for the break: for "ab", i runs over 0, 1 and 2, and
            // 2 becomes the line feed without reading `text`, which has no such index.
            if (l == lineCount - 1 && marksBreak)
                lineEnd = to + 1;
            for (int i = line.textStart(); i < lineEnd; ++i) {
                ++characters;
                const bool isBreak = i >= to;
                const QChar character = isBreak ? QChar(u'\n') : text[i - from];
                QChar mark = markForCharacter(character);
                if (mark.isNull() && m_showUnknowns && !isBreak) {
                    QTextCursor cursor(block);
                    // A cursor reports the format of the character before it, so it has to stand
                    // just after character i.
                    cursor.setPosition(block.position() + i + 1);
                    if (isUnknown(character, cursor.charFormat().font()))
                        mark = QChar(0xFFFD);
                }
                if (mark.isNull())
                    continue;
                const qreal x = bounds.left() + line.cursorToX(i) + 0.5;
                const qreal baseline = bounds.top() + line.y() + line.ascent();
                marks.push_back({ mark, QPointF(x, baseline) });
            }
        }
    });
    if (looked)
        *looked = characters;
    return marks;
}

void InvisibleCharacterMarks::draw(
    QPainter &painter, const QTextDocument &document, const QRectF &area, double scale) const
{
    // Unknown characters depend on this switch as well: with it off, m_showUnknowns alone draws
    // nothing.
    if (!m_showInvisibles)
        return;
    const std::vector<Mark> marks = marksIn(document, area);
    if (marks.empty())
        return;
    const InvisiblesAttributes &attributes = sharedAttributes();
    painter.save();
    QFont font = attributes.font;
    // The positions already carry the zoom of the layout, so only the font has to follow: 10
    // points at 1.5 become 15. The copy keeps the shared font at its own size.
    if (scale > 0.0 && scale != 1.0)
        font.setPointSizeF(font.pointSizeF() * scale);
    painter.setFont(font);
    painter.setPen(attributes.color);
    for (const Mark &mark : marks)
        painter.drawText(mark.at, QString(mark.mark));
    painter.restore();
}

QFont InvisibleCharacterMarks::invisiblesFont()
{
    return sharedAttributes().font;
}

QColor InvisibleCharacterMarks::invisiblesColor()
{
    return sharedAttributes().color;
}

void InvisibleCharacterMarks::UpdateInvisiblesAttributes()
{
    sharedAttributes() = makeAttributes();
}
