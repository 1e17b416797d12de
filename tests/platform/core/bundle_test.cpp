/*
 * Checks where the main bundle looks for resources and where its identity values come from. The
 * folder is steered through an environment variable, which each test sets for a limited scope.
 * Bundle::main() is shared by the tests, so a value set on it has to be cleared again before later
 * checks.
 */
#include "platform/core/bundle.h"
#include "platform/core/propertylist.h"
#include "tests/support/scopedenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vx;

TEST(Bundle, FindsResourcesUnderTheConfiguredFolderOnly)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath("res/en.lproj");
    // Opening for writing creates an empty file, which is enough because only paths are looked up.
    QFile(root.filePath("res/en.lproj/Tokens.strings")).open(QIODevice::WriteOnly);
    // This file really exists one level above the resource folder, so the empty result for
    // "../secret" shows a refusal and not a missing file.
    QFile(root.filePath("secret.txt")).open(QIODevice::WriteOnly);
    vxtest::ScopedEnvironment useResources("VERMILOX_RESOURCES", root.filePath("res").toUtf8());

    const Bundle &bundle = Bundle::main();
    EXPECT_EQ(bundle.resourcePath(), root.filePath("res"));
    EXPECT_EQ(bundle.pathForResource("Tokens", "strings", "en.lproj"),
        root.filePath("res/en.lproj/Tokens.strings"));
    EXPECT_EQ(bundle.pathForResource("en.lproj/Tokens.strings"),
        root.filePath("res/en.lproj/Tokens.strings"));
    // Without a subfolder the lookup does not search en.lproj by itself.
    EXPECT_TRUE(bundle.pathForResource("Tokens", "strings").isEmpty());
    EXPECT_TRUE(bundle.pathForResource("../secret", "txt").isEmpty());
}

TEST(Bundle, FallsBackToTheFolderBesideTheExecutable)
{
    vxtest::ScopedEnvironment noResources("VERMILOX_RESOURCES", "/nonexistent/vermilox-resources");
    // For a program in /opt/app/bin this gives /opt/app/share/vermilox. If that folder is absent,
    // the resource path is empty.
    const QString beside
        = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/vermilox");
    EXPECT_EQ(Bundle::main().resourcePath(), QFileInfo(beside).isDir() ? beside : QString());
}

TEST(Bundle, IdentityComesFromInfoPlistAndOverrides)
{
    QTemporaryDir resources;
    QDir(resources.path()).mkpath("Info");
    // The property list is found by the executable's file name, so the test must derive it at run
    // time.
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    ASSERT_TRUE(PropertyList::writeFile(resources.filePath("Info/" + executable + ".plist"),
        QVariantMap { { "CFBundleIdentifier", "com.quillfen.test" },
            { "CFBundleName", "Vermilox Test" }, { "CFBundleShortVersionString", "7.1" },
            { "CFBundleVersion", "701" } }));
    Bundle &bundle = Bundle::main();
    {
        vxtest::ScopedEnvironment useResources("VERMILOX_RESOURCES", resources.path().toUtf8());
        EXPECT_EQ(bundle.identifier(), "com.quillfen.test");
        EXPECT_EQ(bundle.name(), "Vermilox Test");
        EXPECT_EQ(bundle.shortVersion(), "7.1");
        EXPECT_EQ(bundle.version(), "701");

        bundle.setIdentifier("com.quillfen.override");
        EXPECT_EQ(bundle.identifier(), "com.quillfen.override");
        EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleName"), QVariant("Vermilox Test"));
        // The override would otherwise outlast this block and hide the fallback to the application
        // name checked below.
        bundle.setIdentifier(QString());
        bundle.setInfoValue("CFBundleIdentifier", QVariant());
    }
    vxtest::ScopedEnvironment noResources("VERMILOX_RESOURCES", "/nonexistent/vermilox-resources");
    EXPECT_EQ(bundle.identifier(), QCoreApplication::applicationName());
}
