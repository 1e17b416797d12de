#pragma once

#include "platform/core/attributedstring.h"
#include "platform/core/pasteboard.h"

#include <QByteArray>
#include <QList>

#include <optional>

// Attributed strings on pasteboards, one item per string. An item carries flat RTFD (when the
// text holds attachments), RTF and plain text, so any reader finds a form it knows; reading
// takes the richest form an item has.
namespace VXAttributedStringPasteboard
{

vx::PasteboardItem itemForAttributedString(const vx::AttributedString &text);
// The string of an item that carries RTFD, RTF or plain text; nothing for any other item or
// rich data that does not read.
std::optional<vx::AttributedString> attributedStringFromItem(const vx::PasteboardItem &item);

// Puts one item per string in place of what the pasteboard holds, as one change.
bool replaceObjects(vx::Pasteboard &pasteboard, const QList<vx::AttributedString> &texts,
    vx::Error *error = nullptr);

// Appends one item per string after what the pasteboard holds.
bool writeObjects(vx::Pasteboard &pasteboard, const QList<vx::AttributedString> &texts,
    vx::Error *error = nullptr);
// One string per item that holds one, in order; none, with *error set, when the pasteboard
// cannot be read.
QList<vx::AttributedString> readObjects(
    const vx::Pasteboard &pasteboard, vx::Error *error = nullptr);

// Whether any character of the text carries an attribute.
bool hasAttributes(const vx::AttributedString &text);
// Whether the text holds attachments, which only RTFD can carry.
bool hasAttachments(const vx::AttributedString &text);

} // namespace VXAttributedStringPasteboard
