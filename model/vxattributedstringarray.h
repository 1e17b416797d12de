#pragma once

#include "model/observablelist.h"
#include "platform/core/attributedstring.h"
#include "platform/core/pasteboard.h"

#include <memory>
#include <optional>

class VXAttributedStringArray;
using VXAttributedStringArrayPtr = std::shared_ptr<VXAttributedStringArray>;

// An ordered list of attributed strings that travels between the deliverables as one
// pasteboard item of the private type "com.quillfen.private.attributedstringarray": the keyed
// archive of the array (root object the array, its strings under "rqArrayItems").
class VXAttributedStringArray : public ObservableList<vx::AttributedString>
{
    Q_OBJECT
public:
    static VXAttributedStringArrayPtr arrayWithStrings(const QList<vx::AttributedString> &strings);

    // The keyed archive; empty bytes with *error when it cannot be made.
    QByteArray archivedData(vx::Error *error = nullptr) const;
    // Nothing when the bytes are not such an archive.
    static VXAttributedStringArrayPtr fromArchivedData(
        const QByteArray &data, vx::Error *error = nullptr);

    // Appends one item holding the archive after what the pasteboard holds.
    bool writeToPasteboard(vx::Pasteboard &pasteboard, vx::Error *error = nullptr) const;
    // Puts the one item holding the archive in place of what the pasteboard holds, as one
    // change.
    bool replacePasteboardContents(vx::Pasteboard &pasteboard, vx::Error *error = nullptr) const;
    // The array of the first item that holds the private type and reads; nothing when none.
    static VXAttributedStringArrayPtr readFromPasteboard(const vx::Pasteboard &pasteboard);

    // Registers the archive forms of the array and of attributed strings; safe to call more
    // than once.
    static void registerArchiveClasses();

private:
    std::optional<vx::PasteboardItem> pasteboardItem(vx::Error *error) const;
};

Q_DECLARE_METATYPE(VXAttributedStringArrayPtr)
