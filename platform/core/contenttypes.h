#pragma once

#include <QString>
#include <QStringList>

namespace vx::ContentTypes
{

// Type identifiers the suite uses; each conforms to its parents (public.plain-text to
// public.text to public.data and public.content, and so on).
inline constexpr const char *Item = "public.item";
inline constexpr const char *Content = "public.content";
inline constexpr const char *Data = "public.data";
inline constexpr const char *Folder = "public.folder";
inline constexpr const char *Package = "com.apple.package";
inline constexpr const char *Text = "public.text";
inline constexpr const char *PlainText = "public.plain-text";
inline constexpr const char *Utf8PlainText = "public.utf8-plain-text";
inline constexpr const char *Utf16PlainText = "public.utf16-plain-text";
inline constexpr const char *Utf16ExternalPlainText = "public.utf16-external-plain-text";
inline constexpr const char *Xml = "public.xml";
inline constexpr const char *Html = "public.html";
inline constexpr const char *Rtf = "public.rtf";
inline constexpr const char *Rtfd = "com.apple.rtfd";
inline constexpr const char *FlatRtfd = "com.apple.flat-rtfd";
inline constexpr const char *WordDoc = "com.microsoft.word.doc";
inline constexpr const char *PropertyList = "com.apple.property-list";
inline constexpr const char *Cleaner = "com.quillfen.vermilox.vxcleaner";
inline constexpr const char *Recipack = "com.quillfen.vermilox.recipack";
inline constexpr const char *DataFile = "com.quillfen.vermilox.datafile";
inline constexpr const char *Database6 = "com.quillfen.vermilox.database6";
inline constexpr const char *ActionPlugin = "com.quillfen.vermilox.coreaction";
inline constexpr const char *Workflow = "com.apple.automator-workflow";

// The type of a file by its extension (case-insensitive); a folder is public.folder unless
// its extension names a package type. A file the table does not know is typed from its MIME
// type (name and contents), ending at public.plain-text for any text and public.data otherwise.
// A path that does not exist is typed by its extension alone.
QString typeForFile(const QString &path);

// The type of an extension (without the dot, any case); public.data when unknown.
QString typeForExtension(const QString &extension);

// The type for a MIME type name; public.data when unknown.
QString typeForMimeType(const QString &mimeType);

// True when `type` is `parent` or one of its ancestors is.
bool conformsTo(const QString &type, const QString &parent);

} // namespace vx::ContentTypes
