/*
 * Checks how content types are derived from extensions and from files on disk, and how types
 * conform to one another. Each test walks a table of cases and names the failing one in its
 * message. Unrecognised input is expected to end at public.data, not at an empty type.
 */
#include "platform/core/contenttypes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vx;

TEST(ContentTypes, TypesOfExtensions)
{
    // Case is ignored, as TXT shows, and an unknown or empty extension gives the general data
    // type.
    const std::pair<const char *, const char *> cases[] = {
        { "txt", "public.plain-text" },
        { "TXT", "public.plain-text" },
        { "rtf", "public.rtf" },
        { "rtfd", "com.apple.rtfd" },
        { "html", "public.html" },
        { "htm", "public.html" },
        { "xml", "public.xml" },
        { "doc", "com.microsoft.word.doc" },
        { "vxcleaner", "com.quillfen.vermilox.vxcleaner" },
        { "recipack", "com.quillfen.vermilox.recipack" },
        { "vermiloxdata", "com.quillfen.vermilox.datafile" },
        { "vxDatabase", "com.quillfen.vermilox.database6" },
        { "vxaction", "com.quillfen.vermilox.coreaction" },
        { "workflow", "com.apple.automator-workflow" },
        { "log", "public.plain-text" }, // known to the MIME database as text
        { "zzqq", "public.data" },
        { "", "public.data" },
    };
    for (const auto &[extension, type] : cases)
        EXPECT_EQ(ContentTypes::typeForExtension(extension), type) << extension;
}

TEST(ContentTypes, Conformance)
{
    struct Case {
        const char *type;
        const char *parent;
        bool conforms;
    };
    // Conformance passes through intermediate types and goes one way only: plain text is text, but
    // text is not plain text. An unknown type conforms to itself but not even to public.item.
    const Case cases[] = {
        { "public.utf8-plain-text", "public.plain-text", true },
        { "public.utf16-external-plain-text", "public.text", true },
        { "public.plain-text", "public.data", true },
        { "public.plain-text", "public.item", true },
        { "public.c-source", "public.plain-text", true },
        { "public.rtf", "public.text", true },
        { "public.rtf", "public.plain-text", false },
        { "public.html", "public.text", true },
        { "com.apple.rtfd", "com.apple.package", true },
        { "com.apple.rtfd", "public.text", false },
        { "com.quillfen.vermilox.vxcleaner", "public.data", true },
        { "com.quillfen.vermilox.vxcleaner", "com.quillfen.vermilox.recipack", false },
        { "public.text", "public.plain-text", false },
        { "dyn.unknown", "dyn.unknown", true },
        { "dyn.unknown", "public.item", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ContentTypes::conformsTo(c.type, c.parent), c.conforms)
            << c.type << " -> " << c.parent;
}

TEST(ContentTypes, TypesOfFilesOnDisk)
{
    QTemporaryDir dir;
    // Returns the full path. The file is closed when the lambda returns, so its bytes are written
    // out before the type is looked up.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QDir(dir.path()).mkpath("Notes.rtfd");
    QDir(dir.path()).mkpath("plain folder.txt");
    // A folder counts as a package only with a fitting extension, so the one ending in .txt stays
    // a folder. Files without an extension are judged by content, and a missing file by its
    // extension alone. The blob needs its explicit length of 7, since its first byte is zero and
    // would otherwise end the string at once.
    const std::pair<QString, const char *> cases[] = {
        { dir.filePath("Notes.rtfd"), "com.apple.rtfd" },
        { dir.filePath("plain folder.txt"), "public.folder" },
        { write("Letter.RTF", "{\\rtf1 x}"), "public.rtf" },
        { write("readme", "Just some words.\nAnd more.\n"), "public.plain-text" },
        { write("run", "#!/bin/sh\necho hi\n"), "public.shell-script" },
        { write("blob", QByteArray("\x00\x01\x02\xff\xfe\x00\x10", 7)), "public.data" },
        { dir.filePath("missing.html"), "public.html" },
    };
    for (const auto &[path, type] : cases)
        EXPECT_EQ(ContentTypes::typeForFile(path), type) << path.toStdString();
}
