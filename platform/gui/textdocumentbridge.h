#pragma once

#include "platform/core/attributedstring.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <memory>

class QTextCursor;
class QTextDocument;

namespace vx
{

// Moves an attributed string into a QTextDocument (for text views, HTML import and export)
// and back. What Qt can show is set as Qt properties; the exact attribute values ride along
// in user properties, so text that goes through a text view comes back with nothing lost.
// A value the view has changed since (the user made the text red) is taken from Qt instead.
// Tables and lists become Qt's tables and lists, and come back from them.
namespace TextDocumentBridge
{

    // Property ids of the values that ride along.
    inline constexpr int ExactAttributesProperty = QTextFormat::UserProperty + 0x5658;
    inline constexpr int ExactParagraphStyleProperty = QTextFormat::UserProperty + 0x5659;
    // On a block's character format: the character that ends the block before it when it was
    // not a line feed ("\r", U+2029, or one of the noncharacters Qt keeps for frames).
    inline constexpr int ParagraphSeparatorProperty = QTextFormat::UserProperty + 0x565A;
    // On the empty blocks Qt keeps before and after a table that the bridge wrote: they hold
    // no paragraph of the text.
    inline constexpr int BlockWithoutTextProperty = QTextFormat::UserProperty + 0x565B;
    // On a block whose break no block of its own follows (before a table, at the end of a
    // cell): the character and the attributes of that break.
    inline constexpr int BlockBreakProperty = QTextFormat::UserProperty + 0x565C;
    inline constexpr int BlockBreakAttributesProperty = QTextFormat::UserProperty + 0x565D;
    // On a block's character format: the break before the block is only shown, to cut a line
    // too long to lay out at each key into lines of a length that is; it is no character of
    // the text, and the text read from the document leaves it out.
    inline constexpr int DisplayBreakProperty = QTextFormat::UserProperty + 0x565E;

    // Pictures are shown at their size in points as CSS pixels, 96 to the inch, the unit of an
    // image format's width and height.
    inline constexpr double PixelsPerPoint = 96.0 / 72.0;

    // Replaces the document's contents with the text.
    void toDocument(const AttributedString &text, QTextDocument *document);
    // Puts the text in place of the cursor's selection (at the cursor when nothing is
    // selected), as one step of the document's undo history. Text inserted at the start of a
    // paragraph gives it its paragraph style; a final paragraph break keeps the style of the
    // paragraph it splits for the rest of that paragraph.
    void insert(const AttributedString &text, QTextCursor &cursor);
    // The document's text with attributes; paragraphs end with the break they had ("\n" unless
    // the text came from us with another one).
    AttributedString fromDocument(const QTextDocument &document);

    // fromDocument a piece at a time, so that taking the text of a long document need not
    // hold up its window: each readFor reads on for about that long (whole paragraphs; a
    // negative time reads to the end). The document must stay unchanged until it is read.
    class DocumentTextReader
    {
    public:
        explicit DocumentTextReader(const QTextDocument &document);
        ~DocumentTextReader();
        DocumentTextReader(const DocumentTextReader &) = delete;
        DocumentTextReader &operator=(const DocumentTextReader &) = delete;
        // True once the whole text is read.
        bool readFor(int milliseconds);
        // Once the whole text is read, the reader looks at the document no more: the text may
        // be taken, and the reader go, on another thread.
        AttributedString takeText();

    private:
        struct Private;
        std::unique_ptr<Private> d;
    };

    // Adds the picture to the document's resources under a name of its own, and answers the
    // name an image format shows it by (and fromDocument takes it back from).
    QString holdPicture(QTextDocument *document, const TextAttachment &picture);

    // The attachments of the document's text in text order (pictures at the size they are
    // shown), and the number of images it shows without holding them (shown from elsewhere,
    // they are left out of its text).
    struct DocumentAttachments {
        QList<TextAttachment> attachments;
        int unheld = 0;
    };
    DocumentAttachments attachments(const QTextDocument &document);

    QTextCharFormat charFormat(const Attributes &attributes);
    QTextBlockFormat blockFormat(const ParagraphStyle &style);
    // The attributes a character format stands for; `document` gives the defaults for font
    // properties the format leaves open.
    Attributes attributes(const QTextCharFormat &format, const QTextDocument &document);
    ParagraphStyle paragraphStyle(const QTextBlockFormat &format);

    // The colour as Qt draws it (its RGBA in calibrated RGB).
    QColor toQColor(const Color &color);

} // namespace TextDocumentBridge

} // namespace vx
