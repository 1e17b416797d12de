/*
 * Cross-checks what the process can learn about itself. The build id of the running executable is
 * taken from its file, from its mapped image and from the map of loaded images, and all three must
 * agree. The other tests pin down refusals, fallback values and text conversions.
 */
#include "crashreporting/flgelf.h"
#include "crashreporting/flghost.h"

#include "platform/core/bundle.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace
{

TEST(FLGElf, ExecutableFileAndMemoryAgreeOnTheBuildId)
{
    FLGElfFile file;
    // The link leads to the running binary, so the file and the memory inspected below belong to
    // the same executable.
    ASSERT_TRUE(FLGElfFileInitWithPath(&file, "/proc/self/exe"));
    uint8_t uuid[16];
    ASSERT_TRUE(FLGElfFileGetUUID(&file, uuid));
    EXPECT_STREQ(FLGElfArchitectureName(FLGElfFileMachine(&file)), FLGExecutableArchitectureName());
    FLGElfFileDestroy(&file);

    const uintptr_t header = FLGElfMainHeader();
    FLGImageInfo image {};
    ASSERT_TRUE(FLGElfSafeInspectImage(header, &image));
    ASSERT_TRUE(image.hasUUID);
    EXPECT_EQ(FLGUUIDToNSString(image.uuid), FLGUUIDToNSString(uuid));
    EXPECT_GT(image.size, 0u);

    // The map of loaded images used for symbolication finds the executable by that uuid.
    const QMap<QString, quint64> images = FLGBinaryImageMap();
    EXPECT_EQ(images.value(FLGUUIDToNSString(uuid)), quint64(header));
    // Shared libraries are loaded beside the executable, so it cannot be the only entry.
    EXPECT_GT(images.size(), 1);
}

TEST(FLGElf, RefusesFilesThatCannotBeMapped)
{
    QTemporaryDir dir;
    QFile small(dir.filePath("small"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    // The literal is split because the hex escape would otherwise take the E as another digit.
    // These four bytes are the ELF magic without the rest of a header.
    small.write("\x7f"
                "ELF");
    small.close();
    QFile text(dir.filePath("text"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(200, 'x'));
    text.close();
    // In order: a directory, a file too short for a header, a file without the magic, and no file
    // at all. The 200 bytes of text are longer than a 64-byte ELF header, so there the content has
    // to decide.
    for (const QString &path :
        { dir.path(), small.fileName(), text.fileName(), dir.filePath("missing") }) {
        FLGElfFile file;
        EXPECT_FALSE(FLGElfFileInitWithPath(&file, QFile::encodeName(path).constData()))
            << path.toStdString();
    }
    // Unreadable memory is no image either.
    FLGImageInfo image {};
    EXPECT_FALSE(FLGElfSafeInspectImage(16, &image));
}

TEST(FLGHost, BundleValues)
{
    vx::Bundle &bundle = vx::Bundle::main();
    const QString identifier = bundle.identifier();
    // The bundle is shared by the whole process, so the old identifier is put back after the
    // check. The slashes become underscores while the dots stay.
    bundle.setIdentifier(QStringLiteral("com.example/odd/name"));
    EXPECT_EQ(FLGExecutableGetBundleIdentifier(), "com.example_odd_name");
    bundle.setIdentifier(identifier);

    bundle.setInfoValue(QStringLiteral("CFBundleVersion"), QString());
    bundle.setInfoValue(QStringLiteral("CFBundleShortVersionString"), QString());
    EXPECT_EQ(FLGExecutableGetBundleVersion(), "0");
    EXPECT_EQ(FLGExecutableGetShortBundleVersion(), "0.0");
}

TEST(FLGHost, TextHelpers)
{
    EXPECT_EQ(FLGHashNSString(QStringLiteral("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Salting is plain concatenation: "a" and "bc" hash like "abc".
    EXPECT_EQ(FLGHashSaltedNSString(QStringLiteral("a"), QStringLiteral("bc")),
        FLGHashNSString(QStringLiteral("abc")));
    EXPECT_EQ(FLGNormalizeUUID(QStringLiteral("5F5E1000-02A7-0001")), "5f5e100002a70001");
    EXPECT_EQ(FLGGenerateUUIDString().size(), 36);

    struct Case {
        const char *url;
        const char *expected;
    };
    // Scheme, host and port come from the custom endpoint, path and query from the original, so
    // port 8443 disappears.
    const Case cases[] = {
        { "https://reports.example.com/spi/v2/platforms?x=1",
            "http://127.0.0.1:8080/spi/v2/platforms?x=1" },
        { "https://reports.example.com:8443/a", "http://127.0.0.1:8080/a" },
        { "https://reports.example.com", "http://127.0.0.1:8080" },
        { "", "" },
        { "not a url", "" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(FLGSwapCustomEndpointInNSString(
                      QString::fromUtf8(c.url), QStringLiteral("http://127.0.0.1:8080")),
            QString::fromUtf8(c.expected))
            << c.url;
}

TEST(FLGHost, MachineFacts)
{
    EXPECT_FALSE(FLGHostGetOSVersion().isEmpty());
    EXPECT_TRUE(FLGHostGetOSVersion().count(u'.') == 2);
    const QString hardware = FLGHostHardwareUUID();
    // An empty result is accepted. Otherwise the 36 characters are 32 hex digits and four hyphens.
    if (!hardware.isEmpty()) {
        EXPECT_EQ(hardware.size(), 36);
    }
    EXPECT_GE(FLGHostGetPageSize(), 4096u);
    // Nothing about the context before it exists.
    EXPECT_EQ(FLGExecutableGetDeliveryMechansim(), 0);
    EXPECT_EQ(FLGExecutableGetMinimumSDKVersion(), "0.0.0");
    EXPECT_TRUE(FLGExecutableGetExecutableSlices().isEmpty());
}

} // namespace
