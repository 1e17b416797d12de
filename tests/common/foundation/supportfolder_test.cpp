/*
 * Checks how the application's support folder is found or created and how failures are reported.
 * The fixture redirects XDG_DATA_HOME, so the paths under test lie in a temporary folder and the
 * user's own data is not touched. A failure gives a null path; findOrCreateDirectory puts the
 * reason into a vx::Error, the simpler functions into the log. The variable belongs to the whole
 * process, so these tests must not run beside others that use it in the same process.
 */
#include "common/foundation/supportfolder.h"

#include "platform/core/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Points the user's data folder at a fresh temporary folder for one test.
class SupportFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Has to be read before the next line replaces it, because TearDown puts this value back.
        m_saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        expected = home.path() + "/Vermilox";
    }
    // A variable that was not set before becomes an empty one here, which the XDG rules treat like
    // an unset one.
    void TearDown() override { qputenv("XDG_DATA_HOME", m_saved); }

    QTemporaryDir home;
    QString expected;

private:
    QByteArray m_saved;
};

} // namespace

TEST_F(SupportFolderTest, FirstCallCreatesTheFolderLaterCallsFindIt)
{
    EXPECT_FALSE(QFileInfo::exists(expected));
    EXPECT_EQ(DirectoryLocations::applicationSupportDirectory(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    // The file shows that the second call finds the folder and does not make it anew, which would
    // lose the contents.
    QFile marker(expected + "/keep.txt");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    EXPECT_EQ(DirectoryLocations::applicationSupportDirectory(), expected);
    EXPECT_TRUE(marker.exists());
    EXPECT_EQ(
        DirectoryLocations::applicationSupportDirectoryWithName("Other"), home.path() + "/Other");
}

TEST_F(SupportFolderTest, AFileWhereTheFolderShouldBeFailsEveryCallAndStays)
{
    QFile blocker(expected);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("user data");
    blocker.close();

    vx::Error error;
    EXPECT_TRUE(
        DirectoryLocations::findOrCreateDirectory(DirectoryLocations::ApplicationSupportDirectory,
            DirectoryLocations::UserDomainMask, "Vermilox", &error)
            .isNull());
    EXPECT_EQ(error.domain, QStringLiteral("DirectoryLocationDomain"));
    // Code 1 stands for a file in the way; a directory without any path gets code 0.
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.localizedDescription(),
        QStringLiteral("File exists at requested directory location."));
    // The error also carries the requested directory and domain as numbers, so it tells which
    // request failed.
    EXPECT_EQ(error.userInfo.value("NSSearchPathDirectory").toLongLong(), 14);
    EXPECT_EQ(error.userInfo.value("NSSearchPathDomainMask").toLongLong(), 1);

    vx::LogCapture log;
    EXPECT_TRUE(DirectoryLocations::applicationSupportDirectory().isNull());
    // Sub-folders and files lie inside the support folder, so with that blocked their paths are
    // null too.
    EXPECT_TRUE(DirectoryLocations::applicationSupportSubDirectory("Workflows").isNull());
    EXPECT_TRUE(DirectoryLocations::fileInApplicationSupportDirectory("x.plist").isNull());
    EXPECT_TRUE(log.contains("Unable to find or create application support directory:\n"));
    EXPECT_TRUE(log.contains("fileInApplicationSupportDirectory:x.plist failed!"));
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    // Reading the bytes back shows that none of the calls above deleted or emptied the file.
    EXPECT_EQ(blocker.readAll(), QByteArray("user data"));
}

TEST_F(SupportFolderTest, DirectoriesWithoutAPlaceHereReportNoPath)
{
    vx::Error error;
    // The empty {} names no folder to append, so a successful call answers the base folder itself,
    // as the later one does with home.path().
    const auto network
        = DirectoryLocations::findOrCreateDirectory(DirectoryLocations::ApplicationSupportDirectory,
            DirectoryLocations::NetworkDomainMask, {}, &error);
    EXPECT_TRUE(network.isNull());
    EXPECT_EQ(error.domain, QStringLiteral("DirectoryLocationDomain"));
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(
        error.localizedDescription(), QStringLiteral("No path found for directory in domain."));

    // Success clears an error left from before.
    EXPECT_EQ(
        DirectoryLocations::findOrCreateDirectory(DirectoryLocations::ApplicationSupportDirectory,
            DirectoryLocations::UserDomainMask, {}, &error),
        home.path());
    EXPECT_TRUE(error.isNull());
}

TEST_F(SupportFolderTest, ReadOnlyFormNeverCreates)
{
    // The path is given although nothing exists there, so a caller has to expect a missing folder.
    EXPECT_EQ(
        DirectoryLocations::readOnlyApplicationSupportDirectoryWithName("Vermilox"), expected);
    EXPECT_FALSE(QFileInfo::exists(expected));
}

TEST_F(SupportFolderTest, SubDirectoriesAndFiles)
{
    // This first call of the test creates the support folder and both levels below it in one go.
    EXPECT_EQ(DirectoryLocations::applicationSupportSubDirectory("a/b"), expected + "/a/b");
    EXPECT_TRUE(QFileInfo(expected + "/a/b").isDir());
    EXPECT_EQ(DirectoryLocations::applicationSupportSubDirectory("a/b"),
        expected + "/a/b"); // exists: fine

    EXPECT_EQ(DirectoryLocations::fileInApplicationSupportDirectory("list.plist"),
        expected + "/list.plist");
    // The path is handed out without creating the file; that is left to the caller.
    EXPECT_FALSE(QFileInfo::exists(expected + "/list.plist"));

    // A file in the way of a sub-folder: nil, and the reason in the log.
    QFile blocker(expected + "/c");
    // QFile does not create missing parent folders, so this relies on the calls above having made
    // the support folder. With a plain file at c, the path c/d cannot be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    vx::LogCapture log;
    EXPECT_TRUE(DirectoryLocations::applicationSupportSubDirectory("c/d").isNull());
    EXPECT_TRUE(log.contains(expected + "/c"));
}
