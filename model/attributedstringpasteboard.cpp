/*
 * Converts attributed strings to pasteboard items and back. Writing goes through
 * itemForAttributedString, which stores the same text in up to three forms; reading goes through
 * attributedStringFromItem, which tries those forms from richest to plainest and moves on when one
 * is missing or unreadable. The list functions apply these two to whole pasteboards.
 */
#include "model/attributedstringpasteboard.h"

#include "platform/core/attributes.h"
#include "platform/core/log.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"

namespace VXAttributedStringPasteboard
{

namespace
{

    const QString RtfdType = QString::fromLatin1(vx::PasteboardTypeRTFD);
    const QString RtfType = QString::fromLatin1(vx::PasteboardTypeRTF);
    const QString TextType = QString::fromLatin1(vx::PasteboardTypeString);

} // namespace

bool hasAttachments(const vx::AttributedString &text)
{
    bool found = false;
    text.enumerateAttribute(QString::fromLatin1(vx::AttachmentAttributeName),
        vx::Range { 0, text.length() }, [&found](const QVariant &value, vx::Range, bool *stop) {
            // An invalid value stands for a stretch without an attachment; the first valid one
            // settles the answer and ends the enumeration.
            if (value.isValid()) {
                found = true;
                *stop = true;
            }
        });
    return found;
}

bool hasAttributes(const vx::AttributedString &text)
{
    bool found = false;
    text.enumerateAttributes(vx::Range { 0, text.length() },
        [&found](const vx::Attributes &attributes, vx::Range, bool *stop) {
            if (!attributes.isEmpty()) {
                found = true;
                *stop = true;
            }
        });
    return found;
}

vx::PasteboardItem itemForAttributedString(const vx::AttributedString &text)
{
    vx::PasteboardItem item;
    // RTF and plain text are set for every item, but RTFD only when there are attachments to
    // carry, so its absence from an item written here means there were none.
    if (hasAttachments(text))
        item.setData(vx::Rtfd::flatten(text), RtfdType);
    item.setData(vx::RtfWriter().write(text), RtfType);
    item.setString(text.string(), TextType);
    return item;
}

std::optional<vx::AttributedString> attributedStringFromItem(const vx::PasteboardItem &item)
{
    vx::Error error;
    if (item.hasType(RtfdType)) {
        // Unreadable RTFD is logged rather than returned as a failure, because the RTF or plain
        // text of the same item may still serve.
        if (auto document = vx::Rtfd::readFlat(item.dataForType(RtfdType), &error))
            return document->text;
        vx::log("The RTFD of a pasteboard item cannot be read: %@", error);
    }
    if (item.hasType(RtfType)) {
        if (auto document = vx::RtfReader().read(item.dataForType(RtfType), &error))
            return document->text;
        vx::log("The RTF of a pasteboard item cannot be read: %@", error);
    }
    // Reached also after rich data failed to read, so such an item still yields its plain text
    // without attributes.
    const QString text = item.stringForType(TextType);
    // The test is for null, not empty: an item that holds an empty string gives an empty
    // attributed string, while one without text gives nothing.
    if (!text.isNull())
        return vx::AttributedString(text);
    return std::nullopt;
}

namespace
{
    QList<vx::PasteboardItem> itemsFor(const QList<vx::AttributedString> &texts)
    {
        QList<vx::PasteboardItem> items;
        items.reserve(texts.size());
        for (const vx::AttributedString &text : texts)
            items.append(itemForAttributedString(text));
        return items;
    }
} // namespace

bool replaceObjects(
    vx::Pasteboard &pasteboard, const QList<vx::AttributedString> &texts, vx::Error *error)
{
    // A negative result is the failure signal; zero counts as success.
    return pasteboard.replaceContents(itemsFor(texts), error) >= 0;
}

bool writeObjects(
    vx::Pasteboard &pasteboard, const QList<vx::AttributedString> &texts, vx::Error *error)
{
    return pasteboard.writeItems(itemsFor(texts), error);
}

QList<vx::AttributedString> readObjects(const vx::Pasteboard &pasteboard, vx::Error *error)
{
    QList<vx::AttributedString> texts;
    for (const vx::PasteboardItem &item : pasteboard.items(error)) {
        // Items without a usable form are skipped, so the result can be shorter than the
        // pasteboard's item list and positions in the two need not match.
        if (std::optional<vx::AttributedString> text = attributedStringFromItem(item))
            texts.append(*text);
    }
    return texts;
}

} // namespace VXAttributedStringPasteboard
