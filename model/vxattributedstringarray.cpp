/*
 * Packs a list of attributed strings into a keyed archive and carries it over a pasteboard as one
 * item of a private type. Going out, both write methods use pasteboardItem, which calls
 * archivedData; coming in, readFromPasteboard hands an item's bytes to fromArchivedData. Both
 * archive directions first call registerArchiveClasses, which supplies the encode and decode
 * functions they depend on. A string is stored as plain text plus, when it has attributes, flat
 * RTFD, and the plain text is the fallback when the rich form does not read back.
 */
#include "model/vxattributedstringarray.h"

#include "model/attributedstringpasteboard.h"
#include "model/observablelistcoding.h"
#include "platform/core/keyedarchiver.h"
#include "platform/core/log.h"
#include "platform/core/rtfd.h"

#include <mutex>

namespace
{

const QString ArrayType = QString::fromLatin1(vx::PasteboardTypeAttributedStringArray);
const QString StringKey = QStringLiteral("NSString");
// The attributes travel as flat RTFD, which keeps every attribute the suite uses, pictures
// included. A string without attributes has none of it.
const QString RichTextKey = QStringLiteral("VXRichText");

vx::Error archiveError(const QString &description)
{
    return vx::Error(QStringLiteral("NSCocoaErrorDomain"), 4864, description);
}

} // namespace

void VXAttributedStringArray::registerArchiveClasses()
{
    // The flag is static to the function, so the registrations run once per process; a thread that
    // arrives during the first call waits until it has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        vx::KeyedArchiver::registerClass<vx::AttributedString>(
            QStringLiteral("NSAttributedString"), { QStringLiteral("NSObject") },
            [](const vx::AttributedString &text, vx::KeyedArchiver &archiver) {
                // Written for every string, with or without attributes, because decoding refuses
                // an object that lacks it and checks the rich text against it.
                archiver.encodeObject(text.string(), StringKey);
                if (VXAttributedStringPasteboard::hasAttributes(text))
                    archiver.encodeObject(vx::Rtfd::flatten(text), RichTextKey);
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<vx::AttributedString> {
                const QVariant string = unarchiver.decodeObject(StringKey);
                if (string.typeId() != QMetaType::QString)
                    return std::nullopt;
                if (unarchiver.containsValue(RichTextKey)) {
                    vx::Error error;
                    const auto document = vx::Rtfd::readFlat(
                        unarchiver.decodeObject(RichTextKey).toByteArray(), &error);
                    // The rich text counts only if its characters equal the plain text exactly.
                    // With "Cleaner" stored as text and an RTFD that reads as "Clean", the RTFD is
                    // dropped and "Cleaner" comes back without attributes.
                    if (document && document->text.string() == string.toString())
                        return document->text;
                    vx::log("The styles of an archived string cannot be read; its text is used.");
                }
                return vx::AttributedString(string.toString());
            });
        vx::KeyedArchiver::registerClass<VXAttributedStringArrayPtr>(
            QStringLiteral("VXAttributedStringArray"),
            { QStringLiteral("RQArray"), QStringLiteral("NSObject") },
            [](const VXAttributedStringArrayPtr &array, vx::KeyedArchiver &archiver) {
                encodeRQArrayItems(*array, archiver);
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<VXAttributedStringArrayPtr> {
                auto array = std::make_shared<VXAttributedStringArray>();
                array->addObjectsFromArray(decodeRQArrayItems<vx::AttributedString>(unarchiver));
                return array;
            });
    });
}

VXAttributedStringArrayPtr VXAttributedStringArray::arrayWithStrings(
    const QList<vx::AttributedString> &strings)
{
    auto array = std::make_shared<VXAttributedStringArray>();
    array->addObjectsFromArray(strings);
    return array;
}

QByteArray VXAttributedStringArray::archivedData(vx::Error *error) const
{
    registerArchiveClasses();
    // The archiver takes the array as a shared value; a copy keeps this object untouched.
    return vx::KeyedArchiver::archivedData(
        QVariant::fromValue(arrayWithStrings(items())), vx::PropertyList::Format::Binary, error);
}

VXAttributedStringArrayPtr VXAttributedStringArray::fromArchivedData(
    const QByteArray &data, vx::Error *error)
{
    registerArchiveClasses();
    vx::Error decodeError;
    const QVariant root = vx::KeyedUnarchiver::unarchivedObject(data, &decodeError);
    // An archive can decode well and still have another root, such as a single attributed string,
    // so the exact type is checked before the value is taken out.
    if (root.metaType() == QMetaType::fromType<VXAttributedStringArrayPtr>())
        return root.value<VXAttributedStringArrayPtr>();
    // A decoding error is more precise and goes first; the general message serves for a root of
    // the wrong type. On success *error is left untouched.
    if (error)
        *error = decodeError
            ? decodeError
            : archiveError(QStringLiteral("The data is not an attributed-string array."));
    return nullptr;
}

std::optional<vx::PasteboardItem> VXAttributedStringArray::pasteboardItem(vx::Error *error) const
{
    const QByteArray data = archivedData(error);
    if (data.isEmpty())
        return std::nullopt;
    vx::PasteboardItem item;
    item.setData(data, ArrayType);
    return item;
}

bool VXAttributedStringArray::writeToPasteboard(vx::Pasteboard &pasteboard, vx::Error *error) const
{
    const std::optional<vx::PasteboardItem> item = pasteboardItem(error);
    // When no item could be made, the pasteboard is not touched and *error already comes from the
    // archiving step.
    return item && pasteboard.writeItems({ *item }, error);
}

bool VXAttributedStringArray::replacePasteboardContents(
    vx::Pasteboard &pasteboard, vx::Error *error) const
{
    const std::optional<vx::PasteboardItem> item = pasteboardItem(error);
    // A negative answer counts as failure; zero is still a success.
    return item && pasteboard.replaceContents({ *item }, error) >= 0;
}

VXAttributedStringArrayPtr VXAttributedStringArray::readFromPasteboard(
    const vx::Pasteboard &pasteboard)
{
    for (const vx::PasteboardItem &item : pasteboard.items()) {
        if (!item.hasType(ArrayType))
            continue;
        vx::Error error;
        if (VXAttributedStringArrayPtr array
            = fromArchivedData(item.dataForType(ArrayType), &error))
            return array;
        // A damaged item does not end the search, so a readable one further on can still be
        // returned.
        vx::log("An attributed-string array on the pasteboard %@ cannot be read: %@",
            pasteboard.name(), error);
    }
    return nullptr;
}
