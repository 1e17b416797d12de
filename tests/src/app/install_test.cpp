/*
 * Runs the install script into a temporary folder, using programs already built, and reads back
 * what it wrote. The desktop entry goes through an external validator, while the D-Bus service
 * file and the MIME data are compared as text. Missing tools or programs skip the test before
 * anything is installed, and a failing script ends it, since the later checks need its files.
 */
#include "agentprocess.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

namespace
{

// A file that cannot be opened reads as empty, so a missing one shows up as a failed comparison.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// scripts/install puts the suite where the desktop finds it; the desktop's own tools accept
// what it wrote.
TEST(InstallScript, InstallsFilesTheDesktopToolsAccept)
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty() || QStandardPaths::findExecutable("update-mime-database").isEmpty())
        GTEST_SKIP() << "desktop-file-utils or shared-mime-info is not installed";
    const QString root = QDir(qEnvironmentVariable("VERMILOX_RESOURCES") + "/..").canonicalPath();
    const QString build = QDir(apptest::binDir() + "/..").canonicalPath();
    for (const char *program : { "vermilox7", "textapply", "batchapply", "vxmarkdown" })
        if (!QFileInfo::exists(apptest::binDir() + "/" + program))
            GTEST_SKIP() << "the installation needs every program built; " << program << " is not";

    QTemporaryDir prefix;
    QProcess install;
    // Starts from the system environment so that the script keeps PATH and the rest; the two
    // variables added below point it at the existing build tree.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VX_INSTALL_SKIP_BUILD", "1");
    environment.insert("VX_BUILD_DIR", build);
    install.setProcessEnvironment(environment);
    // The script's error output goes straight to the test's own, where the reason for a failure
    // can be read.
    install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    install.start(root + "/scripts/install", { prefix.path() });
    // This is also false when the script could not be started, so the exit code is looked at only
    // after a real run.
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0);

    const QString share = prefix.path() + "/share";
    const QString bin = prefix.path() + "/bin";
    EXPECT_TRUE(QFileInfo(bin + "/vermilox7").isExecutable());
    EXPECT_TRUE(QFileInfo::exists(share + "/vermilox/iodata.plist"));
    EXPECT_TRUE(QFileInfo::exists(share + "/vermilox/Servicestub.service/Contents/Info.plist"));
    EXPECT_TRUE(QFileInfo::exists(share + "/icons/hicolor/256x256/apps/vermilox7.png"));

    const QString entry = share + "/applications/com.quillfen.vermilox7.desktop";
    QProcess validate;
    validate.start(validator, { entry });
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    const QString text = readAll(entry);
    // The line breaks on both sides make this match a whole line, with the absolute path under the
    // temporary prefix.
    EXPECT_TRUE(text.contains("\nExec=" + bin + "/vermilox7 %U\n")) << text.toStdString();
    for (const char *type : { "x-scheme-handler/x-vermilox7-action;",
             "application/x-vermilox-cleaner;", "application/x-vermilox-recipack;",
             "application/x-vermilox-data;", "application/x-vermilox-database;" })
        EXPECT_TRUE(text.contains(type)) << type;

    // The bus starts the installed program, not the one of the build tree.
    EXPECT_EQ(readAll(share + "/dbus-1/services/com.quillfen.vermilox7.service"),
        "[D-BUS Service]\nName=com.quillfen.vermilox7\nExec=" + bin + "/vermilox7 --agent\n");

    // The MIME database was built from the suite's types.
    const QString globs = readAll(share + "/mime/globs2");
    // Lines in globs2 have the form weight:type:pattern. Starting at the first colon checks type
    // and pattern and leaves the weight open.
    for (const char *glob : { ":application/x-vermilox-cleaner:*.vxcleaner",
             ":application/x-vermilox-recipack:*.recipack",
             ":application/x-vermilox-data:*.vermiloxdata",
             ":application/x-vermilox-database:*.vxdatabase" })
        EXPECT_TRUE(globs.contains(glob)) << glob;
    // The cache read here is written by update-desktop-database, so it is checked only where that
    // tool is installed.
    if (!QStandardPaths::findExecutable("update-desktop-database").isEmpty()) {
        EXPECT_TRUE(
            readAll(share + "/applications/mimeinfo.cache")
                .contains("x-scheme-handler/x-vermilox7-action=com.quillfen.vermilox7.desktop"));
    }
}

} // namespace
