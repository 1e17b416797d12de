/*
 * Checks the desktop services by the text and files they produce: desktop entries, expansion of
 * user folders in paths, autostart entries and the trash. XDG_DATA_HOME and XDG_CONFIG_HOME must
 * be set before the tests start, since results are compared with them and files are really written
 * below them. A command passes through two stages that the entry tests keep apart:
 * execCommandLine() quotes the arguments, and the entry escapes the resulting string once more
 * when it is written. The second trash test changes XDG_DATA_HOME for the whole process while it
 * runs, so nothing else may depend on that variable at the same time.
 */
#include "platform/desktop/autostart.h"
#include "platform/desktop/desktopentry.h"
#include "platform/desktop/trash.h"
#include "platform/desktop/userfolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace
{

using vx::DesktopEntry;

TEST(DesktopEntry, ExecArgumentsAreQuotedOnlyWhereTheDesktopWouldSplitOrExpandThem)
{
    const struct {
        QString argument;
        QString expected;
    } cases[] = {
        { "vermilox7", "vermilox7" },
        { "--type=method_call", "--type=method_call" },
        { "string:#CONVERT_TO_UPPERCASE", "\"string:#CONVERT_TO_UPPERCASE\"" },
        { "two words", "\"two words\"" },
        { "a\"b$c`d\\e", "\"a\\\"b\\$c\\`d\\\\e\"" },
        { "100%", "100%%" },
        { "", "\"\"" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopEntry::execCommandLine({ c.argument }), c.expected)
            << c.argument.toStdString();
    // Each argument is quoted by itself and the results are joined with single spaces, so the
    // plain one stays bare.
    EXPECT_EQ(
        DesktopEntry::execCommandLine({ "dbus-send", "string:A B" }), "dbus-send \"string:A B\"");
}

TEST(DesktopEntry, ValuesAreEscapedWhenWrittenAndReadBackUnchanged)
{
    DesktopEntry entry;
    // The leading space must become \s, because blanks after the equals sign are not part of a
    // value. The semicolon stays as it is in a single value; only list items need it escaped.
    const QString name = QStringLiteral(" Lines\tand\nbreaks \\ ; kept");
    entry.setValue(DesktopEntry::MainGroup, "Name", name);
    entry.setList(DesktopEntry::MainGroup, "Keywords", { "a;b", "c" });
    entry.setValue(DesktopEntry::actionGroup("one"), "Exec",
        DesktopEntry::execCommandLine({ "tool", "x\\y z" }));

    // value() gives back the text as it was set; the escapes appear only in the bytes from
    // toByteArray().
    EXPECT_EQ(entry.value(DesktopEntry::MainGroup, "Name"), name);
    const QString text = QString::fromUtf8(entry.toByteArray());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nName=\\sLines\\tand\\nbreaks \\\\ ; kept\n"))
        << text.toStdString();
    // The item "a;b" keeps its semicolon as "\;", which tells it from the separators, and the last
    // item is followed by a separator too.
    EXPECT_TRUE(text.contains("Keywords=a\\;b;c;\n")) << text.toStdString();
    // The quoting's backslash is itself escaped as a string value.
    EXPECT_TRUE(text.contains("[Desktop Action one]\nExec=tool \"x\\\\\\\\y z\"\n"))
        << text.toStdString();
    EXPECT_EQ(entry.groups(), (QStringList { "Desktop Entry", "Desktop Action one" }));
}

TEST(DesktopEntry, AWrittenEntryWithActionsPassesTheValidator)
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    QTemporaryDir folder;
    DesktopEntry entry;
    entry.setValue(DesktopEntry::MainGroup, "Type", "Application");
    entry.setValue(DesktopEntry::MainGroup, "Name", "Test");
    entry.setValue(DesktopEntry::MainGroup, "Exec", DesktopEntry::execCommandLine({ "/bin/true" }));
    entry.setList(DesktopEntry::MainGroup, "Actions", { "clean-1" });
    entry.setValue(DesktopEntry::actionGroup("clean-1"), "Name", "Tidy & Trim");
    // Space, #, $ and double quotes all need quoting, so an independent tool judges
    // execCommandLine() on a hard case.
    entry.setValue(DesktopEntry::actionGroup("clean-1"), "Exec",
        DesktopEntry::execCommandLine({ "dbus-send", "string:#TRIM $HOME \"q\"" }));
    // The folder "sub" does not exist yet, so write() has to create it.
    const QString path = folder.filePath("sub/test.desktop");
    ASSERT_TRUE(entry.write(path));

    QProcess run;
    run.start(validator, { path });
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().toStdString();
}

TEST(DesktopEntry, ActionIdentifiers)
{
    EXPECT_TRUE(DesktopEntry::isValidActionIdentifier("clean-12"));
    // An identifier becomes part of a group name and may hold only ASCII letters, digits and
    // hyphens. The last case is decoded as UTF-8, so it tests one accented letter and not two
    // stray bytes.
    for (const char *bad : { "", "clean 1", "clean_1", "nett\xc3\xa9" })
        EXPECT_FALSE(DesktopEntry::isValidActionIdentifier(QString::fromUtf8(bad))) << bad;
}

TEST(UserFolders, PathsOfResourceTablesExpandTheirUserFolderOnly)
{
    const QString data = vx::UserFolders::dataHome();
    const QString config = vx::UserFolders::configHome();
    EXPECT_EQ(data, qEnvironmentVariable("XDG_DATA_HOME"));
    // A variable or "~" counts only as the complete first element of the path. "$XDG_DATA_HOMEX"
    // merely begins like a known name, "/abs/..." has the variable further in, and "~user" means
    // another user's home, so these three come back unchanged.
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        { "$XDG_DATA_HOME/Vermilox/Services", data + "/Vermilox/Services" },
        { "$XDG_CONFIG_HOME", config },
        { "~/old.desktop", QDir::homePath() + "/old.desktop" },
        { "$XDG_DATA_HOMEX/a", "$XDG_DATA_HOMEX/a" },
        { "/abs/$XDG_DATA_HOME", "/abs/$XDG_DATA_HOME" },
        { "~user/a", "~user/a" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(vx::UserFolders::expandPath(c.path), c.expected) << c.path.toStdString();
}

TEST(Autostart, InstallsAndRemovesTheEntryOfAnIdentifier)
{
    const QString id = QStringLiteral("com.quillfen.test.autostart");
    // An entry left behind by an earlier run that broke off would make the later checks
    // meaningless, so the test stops here.
    ASSERT_FALSE(vx::Autostart::isInstalled(id));
    ASSERT_TRUE(vx::Autostart::install(id, "Helper", { "/opt/my tools/helper", "--quiet" }));
    EXPECT_TRUE(vx::Autostart::isInstalled(id));
    EXPECT_EQ(vx::Autostart::entryPath(id),
        qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/" + id + ".desktop");
    QFile file(vx::Autostart::entryPath(id));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The program path contains a space and is quoted on its own; quotes around the whole line
    // would make it a single argument.
    EXPECT_TRUE(file.readAll().contains("Exec=\"/opt/my tools/helper\" --quiet\n"));

    EXPECT_TRUE(vx::Autostart::remove(id));
    EXPECT_FALSE(vx::Autostart::isInstalled(id));
    // Nothing left to remove is no failure.
    EXPECT_TRUE(vx::Autostart::remove(id));
}

} // namespace

namespace
{

TEST(Trash, AFileGoesToTheHomeTrashWithItsInfoAndNamesDoNotCollide)
{
    // Placed below XDG_DATA_HOME so that the files lie beside the home trash, and the test does
    // not depend on how files from other volumes are handled.
    QTemporaryDir folder(qEnvironmentVariable("XDG_DATA_HOME") + "/trash-test-XXXXXX");
    const QString trash = vx::Trash::homeTrash();
    EXPECT_EQ(trash, qEnvironmentVariable("XDG_DATA_HOME") + "/Trash");
    QString first;
    QString second;
    // Both rounds trash a file of the same path, so the second meets a name already taken. The
    // different contents show later that neither file replaced the other.
    for (QString *trashed : { &first, &second }) {
        const QString path = folder.filePath("old notes.txt");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(trashed == &first ? "first" : "second");
        file.close();
        ASSERT_TRUE(vx::Trash::moveToTrash(path, nullptr, trashed));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    EXPECT_EQ(QFileInfo(first).dir().path(), trash + "/files");
    EXPECT_NE(first, second);
    QFile kept(second);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "second");

    // The info file is named after the file's name inside the trash, which may differ from the
    // original one, so it is derived from the path moveToTrash() reported.
    QFile info(trash + "/info/" + QFileInfo(first).fileName() + ".trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(info.readAll());
    // Path holds the original location, percent-encoded except for the slashes: "old notes.txt" is
    // written as "old%20notes.txt".
    EXPECT_TRUE(text.startsWith("[Trash Info]\nPath="
        + QUrl::toPercentEncoding(folder.filePath("old notes.txt"), "/") + "\nDeletionDate="))
        << text.toStdString();

    // A folder goes whole.
    QDir(folder.path()).mkpath("bundle/Contents");
    EXPECT_TRUE(vx::Trash::moveToTrash(folder.filePath("bundle")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("bundle")));
}

TEST(Trash, WhatCannotGoIsReported)
{
    vx::Error error;
    EXPECT_FALSE(vx::Trash::moveToTrash("/no/such/file", &error));
    EXPECT_TRUE(error.localizedDescription().contains("there is no such file"));

    // A trash that is not a folder takes nothing; the file stays.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    QTemporaryDir home(QDir::tempPath() + "/trash-home-XXXXXX");
    // This relies on moveToTrash() looking the variable up anew on each call rather than keeping
    // the folder from an earlier test.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    // A plain file occupies the path where the trash folder would have to be, so the folder cannot
    // be created.
    QFile blocker(home.filePath("Trash"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QFile file(home.filePath("keep.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(vx::Trash::moveToTrash(file.fileName(), &error));
    EXPECT_TRUE(QFileInfo::exists(file.fileName()));
    // The environment belongs to the whole process, and tests that run after this one compare
    // paths with it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
}

} // namespace
