// Imported cleaners run through the real dispatcher and do what their old steps meant.

#include "legacy_test_support.h"
#include "model/legacy/vxcleanerimporter.h"
#include "platform/core/attributes.h"
#include "src/engine/conversion/installedfonts.h"
#include "tests/src/engine/custom_cleaner_support.h"

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace importedcleanerrun_cases
{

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

TEST_F(ImportedCleanerRun, OldStyleStepsNameAnInstalledFontByItsFamilyAndTraits)
{
    const std::optional<vx::Font> installed = InstalledFonts::fontNamed("DejaVuSans-Bold", 12);
    if (!installed)
        GTEST_SKIP() << "the DejaVu fonts are not installed";
    VX6Conversion::setFontLookup(InstalledFonts::fontNamed);
    const QVariantMap setStyle { { "identifier", "vermilox.style.text" },
        { "parameters",
            QVariantMap { { "useFont", true }, { "fontName", "DejaVuSans-Bold" },
                { "useSize", true }, { "fontSize", 20 }, { "fontSizeRelative", 0 } } } };
    const QString uuid = importer.importFromDictionary({ { "version", 3 }, { "name", "Bold" },
        { "subMain",
            QVariantMap { { "name", "main" }, { "actions", QVariantList { setStyle } } } } });
    VX6Conversion::setFontLookup(nullptr);
    engine.resetActions();

    const vx::Font serif { "Liberation Serif", "LiberationSerif", 12 };
    const vx::AttributedString result = run(uuid,
        vx::AttributedString(QStringLiteral("text"),
            { { QString::fromLatin1(vx::FontAttributeName), QVariant::fromValue(serif) } }));
    const vx::Font font
        = result.attributeAt(QString::fromLatin1(vx::FontAttributeName), 0).value<vx::Font>();
    EXPECT_EQ(font.family, "DejaVu Sans");
    EXPECT_TRUE(font.bold);
    EXPECT_EQ(font.pointSize, 20);
}

} // namespace importedcleanerrun_cases
