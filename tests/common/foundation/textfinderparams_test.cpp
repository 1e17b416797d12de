/*
 * Exercises the find-and-replace options as a value object, as a dictionary and as one entry in
 * the user defaults. The fixture clears that entry before each test, so whatever a test finds
 * stored was put there by the test itself. Plain setters change the object alone; announcing a
 * change is what leads to a write, and reading back assigns the stored keys one by one. Captured
 * log lines show how keys outside the known set are treated.
 */
#include "common/foundation/textfinderparams.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/userdefaults.h"

#include <gtest/gtest.h>

namespace
{

class TextFinderParamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vx::Bundle::main().setIdentifier(QStringLiteral("com.quillfen.vermilox.tests.findoptions"));
        // The standard defaults outlive a single test, so an entry left by one would otherwise be
        // read by the next.
        defaults().removeObject(TextFinderParams::PreferencesKey);
    }
    static vx::UserDefaults &defaults() { return vx::UserDefaults::standard(); }
    // An invalid variant means that nothing is stored under the key.
    static QVariant stored() { return defaults().objectForKey(TextFinderParams::PreferencesKey); }
};

} // namespace

TEST_F(TextFinderParamsTest, DictionaryFormAndDefaults)
{
    const TextFinderParams fresh;
    EXPECT_EQ(fresh.findValue(), "");
    // A null QString also compares equal to "", so the check above cannot tell the two apart.
    EXPECT_FALSE(fresh.findValue().isNull());
    EXPECT_FALSE(fresh.isRegex());

    const TextFinderParams partial(
        QVariantMap { { "replaceValue", "r" }, { "searchGranularity", 2 } });
    EXPECT_EQ(partial.findValue(), ""); // an empty find text, not a missing one
    EXPECT_EQ(partial.searchType(), 0); // a plain find
    EXPECT_EQ(partial.searchGranularity(), 2);

    // 1 | 16 | 64 is 81, and the number must come back whole.
    const QVariantMap full { { "searchType", qint64(1) }, { "searchGranularity", qint64(3) },
        { "searchIgnoreCase", true }, { "searchRegexFlags", qint64(1 | 16 | 64) },
        { "findValue", "a\\tb" }, { "replaceValue", "$1" } };
    const TextFinderParams params = TextFinderParams::paramsWithDictionary(full);
    EXPECT_TRUE(params.isRegex());
    // Bits without a meaning stay stored.
    EXPECT_EQ(params.searchRegexFlags(), 1u | 16u | 64u);
    EXPECT_EQ(params.dictionary(), full);
    // The stored text has four characters: a, a backslash, t and b. The processed text has three,
    // with a real tab in the middle, while the dictionary keeps the raw form.
    EXPECT_EQ(params.processedFindValue(), "a\tb");
    TextFinderParams copy = params;
    EXPECT_EQ(copy.dictionary(), full);
}

TEST_F(TextFinderParamsTest, EqualityIsByTheTwoTexts)
{
    TextFinderParams a;
    a.setFindValue("x");
    a.setReplaceValue("y");
    TextFinderParams b = a;
    b.setSearchType(1);
    b.setSearchIgnoreCase(true);
    EXPECT_TRUE(a.isEqual(b)); // options do not take part
    EXPECT_EQ(a.hash(), b.hash());
    // The hash is a plain sum of the two text hashes, so the order of the texts has no effect on
    // it.
    EXPECT_EQ(a.hash(), qHash(QStringLiteral("x")) + qHash(QStringLiteral("y")));

    // Swapped texts add up to the same hash, yet are different find options.
    TextFinderParams swapped;
    swapped.setFindValue("y");
    swapped.setReplaceValue("x");
    EXPECT_EQ(a.hash(), swapped.hash());
    EXPECT_FALSE(a.isEqual(swapped));
    EXPECT_FALSE(a == swapped);
}

TEST_F(TextFinderParamsTest, AnnouncedChangesPersistAllButTheFindText)
{
    TextFinderParams params;
    params.setFindValue("needle");
    params.setSearchIgnoreCase(true);
    EXPECT_FALSE(stored().isValid()); // a plain setter writes nothing

    params.didChangeValueForKey("findValue");
    EXPECT_FALSE(stored().isValid());

    // The announced key decides whether to write, not what is written: this saves the whole
    // dictionary, the find text included.
    params.didChangeValueForKey("searchIgnoreCase");
    const QVariantMap written = stored().toMap();
    // QMap returns its keys sorted, hence the alphabetical order here.
    EXPECT_EQ(written.keys(),
        (QStringList { "findValue", "replaceValue", "searchGranularity", "searchIgnoreCase",
            "searchRegexFlags", "searchType" }));
    EXPECT_EQ(written.value("findValue"), "needle");
    EXPECT_EQ(written.value("searchIgnoreCase"), true);
}

TEST_F(TextFinderParamsTest, ReadFromPreferencesAssignsByKey)
{
    TextFinderParams params;
    params.setReplaceValue("kept");
    params.readFromPreferences(); // nothing stored: nothing changes
    EXPECT_EQ(params.replaceValue(), "kept");

    defaults().setObject(
        QVariantMap { { "findValue", "f" }, { "searchType", 1 }, { "legacyKey", "x" } },
        TextFinderParams::PreferencesKey);
    vx::LogCapture log;
    params.readFromPreferences();
    EXPECT_EQ(params.findValue(), "f");
    EXPECT_TRUE(params.isRegex());
    EXPECT_EQ(params.replaceValue(), "kept"); // the store lacks the key
    // The message is a single log entry with a line feed inside, so the list has one string.
    EXPECT_EQ(log.lines(), QStringList { "setValue:x\nforUndefinedKey:legacyKey" });
}

TEST_F(TextFinderParamsTest, UnknownKeysAreLogged)
{
    TextFinderParams params;
    vx::LogCapture log;
    // The fallback for an unknown key depends on the key: the number 0 here, an empty text for
    // "other". Both lookups are logged.
    EXPECT_EQ(params.valueForKey("searchSomething"), QVariant(qint64(0)));
    EXPECT_EQ(params.valueForKey("other"), QVariant(QStringLiteral("")));
    EXPECT_EQ(log.lines(),
        (QStringList { "valueForUndefinedKey = searchSomething", "valueForUndefinedKey = other" }));
    params.setValueForKey(QVariant(true), "searchIgnoreCase");
    EXPECT_TRUE(params.searchIgnoreCase());
    EXPECT_EQ(params.valueForKey("searchIgnoreCase"), QVariant(true));
}

TEST_F(TextFinderParamsTest, FindTextGoesToTheFindPasteboard)
{
    TextFinderParams params;
    params.setFindValue("look for me");
    params.writeFindStringToPasteboard();
    // Reading through the pasteboard also checks the type that the text was stored under.
    EXPECT_EQ(vx::Pasteboard::find().stringForType(vx::PasteboardTypeString), "look for me");
}
