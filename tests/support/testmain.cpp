#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef VX_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    // Listing tests must not need a display or a bus.
    ::testing::InitGoogleTest(&argc, argv);
    const char *defaults[][2] = {
        { "QT_QPA_PLATFORM", "offscreen" },
        { "VERMILOX_RESOURCES", VX_TEST_RESOURCES },
        { "VERMILOX_BIN_DIR", VX_TEST_BIN_DIR },
        { "VERMILOX_TEST_FIXTURES", VX_TEST_FIXTURES },
    };
    for (const auto &[name, value] : defaults)
        if (qEnvironmentVariableIsEmpty(name))
            qputenv(name, value);

    // Test programs run in parallel: each gets its own settings, data, cache and runtime
    // folders, so one program's data package or pasteboards never meet another's. Child
    // processes a test starts inherit them.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/vermilox-test-XXXXXX"));
    if (scratch.isValid()) {
        const char *folders[][2] = {
            { "XDG_CONFIG_HOME", "config" },
            { "XDG_DATA_HOME", "data" },
            { "XDG_CACHE_HOME", "cache" },
            { "XDG_RUNTIME_DIR", "runtime" },
        };
        for (const auto &[name, folder] : folders) {
            const QString path = scratch.filePath(QString::fromLatin1(folder));
            QDir().mkpath(path);
            QFile::setPermissions(
                path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv(name, QFile::encodeName(path));
        }
    }
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
