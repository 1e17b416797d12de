#include "file_cleaning_support.h"

#include "platform/core/contenttypes.h"
#include "src/engine/files/filecollector.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

const QStringList batchTypes { vx::ContentTypes::Text, vx::ContentTypes::Rtf,
    vx::ContentTypes::Rtfd };

class FileCollectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *name :
            { "top/a.txt", "top/b.rtf", "top/c.rtfd/TXT.rtf", "top/data.vermiloxdata/inner.txt",
                "top/sub/e.md", "top/sub/notes.doc", "top/picture.png", "notes.doc", "loose.txt" })
            writeBytes(path(name), "text\n");
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList paths(const QStringList &names) const
    {
        QStringList result;
        for (const QString &name : names)
            result.append(path(name));
        return result;
    }

    QTemporaryDir dir;
};

TEST_F(FileCollectorTest, SweepsFoldersByContentType)
{
    FileCollector collector;
    collector.setExtensions({ "doc" });
    QStringList found = collector.collectFiles({ path("top") }, batchTypes);
    found.sort();
    // The RTFD package is one document; the package of another type is entered like a
    // folder; inside folders the extension list does not apply, so notes.doc stays out.
    EXPECT_EQ(found,
        paths({ "top/a.txt", "top/b.rtf", "top/c.rtfd", "top/data.vermiloxdata/inner.txt",
            "top/sub/e.md" }));
}

// What writers leave beside their targets while they work (another batch writing into the
// folder swept) is no document: half-made, and gone when the write ends. Other hidden files
// and folders are documents like any.
TEST_F(FileCollectorTest, SweepsPastWritesInProgress)
{
    for (const char *name : { "w/.f144.txt.vxsave-a1b2c3", ".d.rtfd.Ab12Cd/TXT.rtf",
             ".d.rtfd.previous/TXT.rtf", ".vermilox7.vermiloxdata.tmp-Q1w2E3/groups.txt",
             ".hidden.txt", ".notes.backup/inside.txt", ".txt.vxsave-/kept.txt" })
        writeBytes(path(QStringLiteral("w/") + QString::fromLatin1(name).remove("w/")), "text\n");
    QStringList found = FileCollector().collectFiles({ path("w") }, batchTypes);
    found.sort();
    EXPECT_EQ(
        found, paths({ "w/.hidden.txt", "w/.notes.backup/inside.txt", "w/.txt.vxsave-/kept.txt" }));
}

TEST_F(FileCollectorTest, NamedFilesPassByTypeOrExtension)
{
    FileCollector collector;
    collector.setUTITypes(batchTypes);
    const QStringList named = paths({ "notes.doc", "loose.txt", "top/picture.png", "missing.txt" });
    EXPECT_EQ(collector.collectFiles(named), paths({ "loose.txt" }));

    // Extensions are compared in lower case whichever case they are given in.
    collector.setExtensions({ "DOC" });
    EXPECT_EQ(collector.collectFiles(named), paths({ "notes.doc", "loose.txt" }));
    collector.setExtensions({});
    EXPECT_EQ(collector.collectFiles(named), paths({ "loose.txt" }));
}

TEST_F(FileCollectorTest, KeepsTheOrderOfThePathsAndTheirOverlaps)
{
    FileCollector collector;
    const QStringList found = collector.collectFiles(
        paths({ "loose.txt", "top/sub", "loose.txt", "top/c.rtfd" }), batchTypes);
    // The RTFD named directly is collected whole, not swept for its TXT.rtf.
    EXPECT_EQ(found, paths({ "loose.txt", "top/sub/e.md", "loose.txt", "top/c.rtfd" }));
}

TEST_F(FileCollectorTest, MatchesTypesByConformance)
{
    FileCollector collector;
    collector.setUTITypes({ vx::ContentTypes::Text });
    EXPECT_TRUE(collector.matchesType(vx::ContentTypes::Utf8PlainText));
    EXPECT_TRUE(collector.matchesType(vx::ContentTypes::Rtf));
    EXPECT_FALSE(collector.matchesType(vx::ContentTypes::Rtfd));
    EXPECT_FALSE(collector.matchesType("public.png"));
    collector.setUTITypes({});
    EXPECT_FALSE(collector.matchesType(vx::ContentTypes::Text));
}

} // namespace
