/*
 * Checks how version-5 cleaners are brought to the version-6 form, at three levels. Single steps
 * get shorter identifiers and a fixed set of fields, a whole cleaner dictionary is wrapped as
 * format 3, and the cleaner files are found on disk and imported. The file test builds its folder
 * through the helpers in legacytest, and a file that cannot be read costs a log line, not the
 * whole import.
 */
#include "legacy_test_support.h"
#include "model/legacy/v5upgrader.h"
#include "platform/core/log.h"
#include "tests/model/storetestsupport.h"

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace v5upgrader_cases
{

using namespace legacytest;

// The long automator prefix shrinks to "vermilox." and an identifier without that prefix is kept
// whole. The old form held the on/off switch among the parameters; it becomes a field of the step,
// true when absent.
TEST(V5Upgrader, StepsMoveEnabledOutOfTheirParameters)
{
    const struct {
        const char *name;
        QVariantMap step;
        QString identifier;
        bool enabled;
        // Compared as a whole map, so a leftover "enabled" would fail the case. Granularity 2
        // becomes 0 for the plain find and replace step, but stays 2 for the repeating one.
        QVariantMap parameters;
    } cases[] = {
        { "switched off",
            { { "identifier", "com.quillfen.vermilox.automator.quotetext" },
                { "parameters", QVariantMap { { "enabled", false }, { "find", "a" } } } },
            "vermilox.quotetext", false, { { "find", "a" } } },
        { "on when not said", { { "identifier", "com.quillfen.vermilox.automator.sortlines" } },
            "vermilox.sortlines", true, {} },
        { "find and replace matches anywhere",
            { { "identifier", "com.quillfen.vermilox.automator.findreplace" },
                { "parameters", QVariantMap { { "granularity", 2 } } } },
            "vermilox.findreplace", true, { { "granularity", qint64(0) } } },
        { "the repeating one is left alone",
            { { "identifier", "com.quillfen.vermilox.automator.findreplace.repeating" },
                { "parameters", QVariantMap { { "granularity", 2 } } } },
            "vermilox.findreplace.repeating", true, { { "granularity", 2 } } },
        { "unknown identifier", { { "identifier", "org.example.step" } }, "org.example.step", true,
            {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantList converted
            = V5Upgrader::defaultUpgrader().convertVermilox5Actions({ c.step });
        ASSERT_EQ(converted.size(), 1);
        const QVariantMap step = converted[0].toMap();
        EXPECT_EQ(step.value("identifier"), c.identifier);
        EXPECT_EQ(step.value("enabled"), c.enabled);
        EXPECT_EQ(step.value("parameters").toMap(), c.parameters);
        // None of the old steps has these three fields, so the conversion must fill them in
        // itself.
        EXPECT_EQ(step.value("collapsed"), false);
        EXPECT_EQ(step.value("showNote"), false);
        EXPECT_EQ(step.value("userNote"), "");
    }
}

// The same input is converted twice. Its own uuid is dropped and the two results differ from each
// other, so repeating an import yields a new cleaner and does not match the earlier one.
TEST(V5Upgrader, CleanersBecomeFormatThreeWithANewIdentity)
{
    const V5Upgrader upgrader;
    const QVariantMap file { { "name", "N" }, { "revision", 4 }, { "uuid", "kept-nowhere" },
        { "actions", QVariantList { QVariantMap { { "identifier", "x" } } } } };
    const QVariantMap first = upgrader.convertV5toV6Format(file);
    const QVariantMap second = upgrader.convertV5toV6Format(file);
    EXPECT_EQ(first.value("version"), 3);
    EXPECT_EQ(first.value("minRequired"), "6.0");
    EXPECT_EQ(first.value("name"), "N");
    EXPECT_EQ(first.value("revision"), 4);
    EXPECT_EQ(first.value("author"), "");
    EXPECT_EQ(first.value("description"), "");
    EXPECT_EQ(first.value("subList").toList(), QVariantList());
    const QVariantMap main = first.value("subMain").toMap();
    EXPECT_EQ(main.value("name"), "main");
    EXPECT_EQ(main.value("actions").toList().size(), 1);
    EXPECT_NE(first.value("uuid"), "kept-nowhere");
    EXPECT_NE(first.value("uuid"), second.value("uuid"));

    // An empty dictionary still converts, with a default name and a revision starting at 1.
    const QVariantMap empty = upgrader.convertV5toV6Format({});
    EXPECT_EQ(empty.value("name"), "Untitled");
    EXPECT_EQ(empty.value("revision"), 1);
}

TEST(V5Upgrader, FindsFilesInSubFoldersWhateverTheCaseOfTheirExtension)
{
    // The first import must run before placeFixture, which creates the folder and would spoil the
    // case without one.
    storetest::ScopedDataHome home;
    EXPECT_TRUE(V5Upgrader().importAllVermilox5Files().isEmpty()); // no folder at all

    const QString nested
        = placeFixture("Tidy Mail.recipack", customCleanersPath("Mail/Deep/TIDY.RECIPACK"));
    const QString top = placeFixture("Tidy Mail.recipack", customCleanersPath(".hidden.recipack"));
    // A valid cleaner under the wrong extension, so nothing but the extension can keep it out.
    placeFixture("Tidy Mail.recipack", customCleanersPath("notes.txt"));
    const QString broken = supportFolder() + u'/' + customCleanersPath("broken.recipack");
    writeFile(broken, "not a property list");

    const V5Upgrader upgrader;
    // The expected order follows the character codes of the relative paths: "." comes before "M",
    // and "M" before the lower-case "b". The broken file is listed too, since finding files does
    // not read them.
    EXPECT_EQ(upgrader.customCleanerFoldersArray(), (QStringList { top, nested, broken }));
    vx::LogCapture log;
    const QVariantList cleaners = upgrader.importAllVermilox5Files();
    // Three files were found but two cleaners come back, the unreadable one being skipped. The
    // name comes from the contents: the first file is called ".hidden.recipack".
    ASSERT_EQ(cleaners.size(), 2);
    EXPECT_EQ(cleaners[0].toMap().value("name"), "Tidy Mail");
    EXPECT_TRUE(log.contains("Unable to open the custom cleaner: " + broken));
}

} // namespace v5upgrader_cases
