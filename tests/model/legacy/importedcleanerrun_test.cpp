// Imported cleaners run through the real dispatcher and do what their old steps meant.

#include "legacy_test_support.h"
#include "model/legacy/vxcleanerimporter.h"
#include "tests/src/engine/custom_cleaner_support.h"

#include <gtest/gtest.h>

using namespace legacytest;

namespace
{

class ImportedCleanerRun : public customcleaner::CustomCleanerTest
{
protected:
    QStringList import(const QString &fixtureName)
    {
        const VXImportResult result = importer.importFromPath(fixture(fixtureName));
        EXPECT_TRUE(result.reason.isEmpty()) << result.reason.toStdString();
        engine.resetActions();
        return result.cleaners;
    }

    VXCleanerImporter importer { store, nullptr };
};

} // namespace

TEST_F(ImportedCleanerRun, AVersion5CleanerDoesWhatItsOldStepsMeant)
{
    const QStringList added = import("Tidy Mail.recipack");
    ASSERT_EQ(added.size(), 1);
    // Captures swap, the dollar and the escaped backslash stay literal, the found word is
    // shouted, the switched-off suffix step does nothing and every line is quoted.
    EXPECT_EQ(run(added[0], QStringLiteral("write to bob@home\nthis is urgent\n")),
        QStringLiteral("> write to home at bob costs $5 a\\b\n> this is URGENT\n"));
}

TEST_F(ImportedCleanerRun, ADatabaseCleanerRunsItsConvertedRoutines)
{
    const QStringList added = import("vermilox6.vxDatabase");
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(run(added[0], QStringLiteral("a bobcat and a tomcat\n")),
        QStringLiteral("a bob-DOG and a tom-DOG!\n"));
    EXPECT_EQ(run(added[1], QStringLiteral("one\ntwo\n")), QStringLiteral("> one\n> two\n"));
}
