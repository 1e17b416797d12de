#include "src/documents/workspace/clipboardtext.h"

#include "common/foundation/lineconverter.h"
#include "model/attributedstringpasteboard.h"
#include "platform/core/attributedstringplaintext.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfreader.h"
#include "platform/gui/htmlcodec.h"

#include <QGuiApplication>

namespace ClipboardText
{

namespace
{

    const QString RtfdType = QString::fromLatin1(vx::PasteboardTypeRTFD);
    const QString RtfType = QString::fromLatin1(vx::PasteboardTypeRTF);
    const QString HtmlType = QString::fromLatin1(vx::PasteboardTypeHTML);
    const QString TextType = QString::fromLatin1(vx::PasteboardTypeString);

    std::optional<vx::AttributedString> richText(
        const vx::Pasteboard &pasteboard, const QStringList &types)
    {
        vx::Error error;
        if (types.contains(RtfdType)) {
            if (auto document = vx::Rtfd::readFlat(pasteboard.dataForType(RtfdType), &error))
                return document->text;
            vx::log("The clipboard's RTFD cannot be read: %@", error);
        }
        if (types.contains(RtfType)) {
            if (auto document = vx::RtfReader().read(pasteboard.dataForType(RtfType), &error))
                return document->text;
            vx::log("The clipboard's RTF cannot be read: %@", error);
        }
        if (types.contains(HtmlType)) {
            const QByteArray html = pasteboard.dataForType(HtmlType);
            // Another application's HTML names only what differs from the font it showed
            // the text in, which on this desktop is the applications' font.
            if (!html.isEmpty())
                return vx::Html::importHtml(html, QGuiApplication::font());
        }
        return std::nullopt;
    }

} // namespace

std::optional<Read> read(const vx::Pasteboard &pasteboard, bool rich)
{
    const QStringList types = pasteboard.types();
    const QString plain = types.contains(TextType) ? pasteboard.stringForType(TextType) : QString();
    const qint64 lineFormat = plain.isNull() ? qint64(LineFormatNone)
                                             : LineConverter::determineLineFormatFromString(plain);
    if (rich) {
        if (std::optional<vx::AttributedString> text = richText(pasteboard, types)) {
            // Rich text may carry the plain text's carriage returns as characters; the
            // workspace edits line feeds and gives the clipboard's breaks back at quit, so
            // they would come back doubled. Soft line breaks (U+2028) are the text's own.
            const qint64 richFormat = LineConverter::determineLineFormat(*text);
            if (richFormat == LineFormatCR || richFormat == LineFormatCRLF)
                LineConverter::convertToInternalNewLine(*text);
            return Read { *text, lineFormat };
        }
    }
    if (plain.isNull())
        return std::nullopt;
    vx::AttributedString text(plain);
    if (!text.isEmpty())
        LineConverter::convertToInternalNewLine(text);
    return Read { text, lineFormat };
}

namespace
{

    vx::PasteboardItem itemFor(vx::AttributedString text, qint64 lineFormat)
    {
        // The rich forms mark paragraphs their own way; only the plain text takes the line
        // breaks the clipboard came with.
        vx::PasteboardItem item = VXAttributedStringPasteboard::itemForAttributedString(text);
        // Applications of most toolkits (Qt's, GTK's, the browsers) paste rich text from HTML,
        // not RTF.
        item.setData(vx::Html::exportHtml(text), HtmlType);
        // The plain form reads as the rich text looks: list items keep their markers ("• item")
        // and a table row stays one line of tab-separated cells, as the plain text that came
        // with rich text from another application has them.
        vx::AttributedString plain(vx::plainTextRendering(text));
        LineConverter::convertToExternalNewLine(plain, lineFormat);
        item.setString(plain.string(), TextType);
        return item;
    }

} // namespace

bool write(
    vx::Pasteboard &pasteboard, vx::AttributedString text, qint64 lineFormat, vx::Error *error)
{
    if (text.isEmpty())
        return true;
    return pasteboard.replaceContents({ itemFor(std::move(text), lineFormat) }, error) >= 0;
}

bool giveBack(vx::Pasteboard &pasteboard, QList<vx::PasteboardItem> taken,
    vx::AttributedString text, qint64 lineFormat, vx::Error *error)
{
    if (taken.isEmpty())
        return write(pasteboard, std::move(text), lineFormat, error);
    vx::PasteboardItem &first = taken.first();
    const vx::PasteboardItem own = itemFor(std::move(text), lineFormat);
    for (const auto &[type, data] : own.entries())
        if (!first.hasType(type))
            first.setData(data, type);
    return pasteboard.replaceContents(taken, error) >= 0;
}

} // namespace ClipboardText
