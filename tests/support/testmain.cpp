#include <gtest/gtest.h>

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
        {"QT_QPA_PLATFORM", "offscreen"},
        {"VERMILOX_RESOURCES", VX_TEST_RESOURCES},
        {"VERMILOX_BIN_DIR", VX_TEST_BIN_DIR},
        {"VERMILOX_TEST_FIXTURES", VX_TEST_FIXTURES},
    };
    for (const auto &[name, value] : defaults)
        if (qEnvironmentVariableIsEmpty(name))
            qputenv(name, value);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
