/*
 * Builds a small tree of files, folders and links in a temporary directory, removes the top
 * entries one by one with vx::removePath, then checks what is left on disk.
 */
#include "platform/core/removepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// A link goes, never what it names: removing a link to a folder must not empty the folder.
TEST(RemovePath, RemovesFilesTreesAndLinksButNotWhatALinkNames)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath("kept/inside") && dir.mkpath("tree/a/b"));
    for (const char *name : { "kept/inside/f", "tree/a/b/f", "tree/.hidden", "file" }) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(dir.filePath("kept"), dir.filePath("folder-link")));
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling-link")));

    for (const char *name : { "tree", "file", "folder-link", "dangling-link" }) {
        EXPECT_TRUE(vx::removePath(dir.filePath(name))) << name;
        // Two questions are needed: exists() follows a link, so a dangling link that was never
        // removed would still answer false, while isSymLink() looks at the link itself.
        EXPECT_FALSE(
            QFileInfo(dir.filePath(name)).exists() || QFileInfo(dir.filePath(name)).isSymLink())
            << name;
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("kept/inside/f")));
    EXPECT_FALSE(vx::removePath(dir.filePath("never-there")));
}

} // namespace
