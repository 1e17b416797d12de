#include "src/documents/textview/invisiblecharactermarks.h"

#include "src/documents/document/documentdefaults.h"
#include "src/documents/textview/laidouttext.h"

#include "common/foundation/shareddefaults.h"
#include "platform/core/userdefaults.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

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
    static InvisiblesAttributes attributes = makeAttributes();
    return attributes;
}

bool isUnknown(QChar character, const QFont &textFont)
{
    const char16_t c = character.unicode();
    // Line separators and attachments are drawn as what they are.
    if (c == QChar::LineSeparator || c == QChar::ObjectReplacementCharacter)
        return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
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

void InvisibleCharacterMarks::draw(
    QPainter &painter, const QTextDocument &document, const QRectF &area, double scale) const
{
    if (!m_showInvisibles)
        return;
    const InvisiblesAttributes &attributes = sharedAttributes();
    painter.save();
    QFont font = attributes.font;
    if (scale > 0.0 && scale != 1.0)
        font.setPointSizeF(font.pointSizeF() * scale);
    painter.setFont(font);
    painter.setPen(attributes.color);
    LaidOutText::forEachShown(document, area, [&](const QTextBlock &block, const QRectF &bounds) {
        const QTextLayout *textLayout = block.layout();
        const QString text = block.text();
        // The block's break is drawn as a line feed, but for the last block, which has none.
        const int count = int(text.size()) + (block.next().isValid() ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            const QChar character = i < text.size() ? text[i] : QChar(u'\n');
            QChar mark = markForCharacter(character);
            if (mark.isNull() && m_showUnknowns && i < text.size()) {
                QTextCursor cursor(block);
                cursor.setPosition(block.position() + i + 1);
                if (isUnknown(character, cursor.charFormat().font()))
                    mark = QChar(0xFFFD);
            }
            if (mark.isNull())
                continue;
            const QTextLine line = textLayout->lineForTextPosition(i);
            if (!line.isValid())
                continue;
            const qreal x = bounds.left() + line.cursorToX(i) + 0.5;
            const qreal baseline = bounds.top() + line.y() + line.ascent();
            painter.drawText(QPointF(x, baseline), QString(mark));
        }
    });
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
