/*
 * Pins down the dictionary form of a cleaner, which is written by dictionary() and read by
 * cleanerWithDictionary() or setWithDictionary(). The tests go from the keys and value types
 * written, through a full round trip, to input that is incomplete, repeats a routine or has
 * another format version. The last test covers the name hint, which exists only in the written
 * form of a step and depends on a lookup installed in VXModelServices.
 */
#include "model/modelservices.h"
#include "model/vxcleaner.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

namespace
{

// A cleaner with every field set, two routines, and steps whose fields and parameters are
// of every property-list kind.
VXCleanerPtr sampleCleaner()
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    // One accented letter and one character outside the 16-bit range, which a QString holds as two
    // code units.
    cleaner->setName("Tidy \u00e9 \U0001F600");
    cleaner->setAuthor("Ann Author");
    cleaner->setUserDescription("Removes clutter");
    cleaner->setUserVersion("1.2b");
    cleaner->setRevision(7);

    StepPtr find = Step::atomWithIdentifier("vermilox.find");
    find->setUserNote("note");
    // These four values differ from what a step without the keys reads as (enabled, not collapsed,
    // size 0), so a field lost on the way shows up in the round trip.
    find->setEnabled(false);
    find->setCollapsed(true);
    find->setShowNote(true);
    find->setUserSize(123.5);
    // "big" is the largest unsigned 64-bit number and does not fit a qint64. The byte array gives
    // its length of 2 explicitly, because it starts with a zero byte that would otherwise end it.
    find->setParameters({ { "find", "a\tb" }, { "count", qint64(-1) },
        { "big", quint64(18446744073709551615ull) }, { "ratio", 0.25 }, { "flag", true },
        { "data", QByteArray("\0x", 2) }, { "list", QVariantList { "x", qint64(2) } },
        { "nested", QVariantMap { { "k", QVariantMap {} } } } });
    cleaner->mainSubroutine()->addObject(find);
    VXSubroutinePtr sub = cleaner->addNewSubroutine();
    sub->addObject(Step::atomWithIdentifier("vermilox.trim"));
    return cleaner;
}

} // namespace

TEST(CleanerDictionary, WritesTheFormatKeys)
{
    const QVariantMap d = sampleCleaner()->dictionary();
    // A QVariantMap returns its keys sorted, so the expected lists here and below have to be in
    // alphabetical order.
    EXPECT_EQ(d.keys(),
        (QStringList { "author", "description", "min_required", "name", "revision", "sub_list",
            "user_version", "uuid", "version" }));
    EXPECT_EQ(d["version"], QVariant(qint64(4)));
    EXPECT_EQ(d["min_required"], "7.0");
    EXPECT_EQ(d["revision"], QVariant(qint64(7)));
    const QVariantList routines = d["sub_list"].toList();
    ASSERT_EQ(routines.size(), 2);
    EXPECT_EQ(routines[0].toMap()["name"], "main");
    EXPECT_EQ(routines[0].toMap().keys(), (QStringList { "actions", "name", "uuid" }));
    const QVariantMap step = routines[0].toMap()["actions"].toList()[0].toMap();
    EXPECT_EQ(step.keys(),
        (QStringList { "collapsed", "enabled", "identifier", "parameters", "show_note", "user_note",
            "user_size" }));
    // The types are checked by themselves because comparing two numeric QVariants may convert
    // between them, and a changed type could then pass as equal.
    EXPECT_EQ(step["enabled"].typeId(), QMetaType::Bool);
    EXPECT_EQ(step["user_size"].typeId(), QMetaType::Double);

    // Without further routines "sub_list" holds "main" alone; empty texts are still written.
    const QVariantMap plain = VXCleaner::defaultCleaner()->dictionary();
    ASSERT_EQ(plain["sub_list"].toList().size(), 1);
    EXPECT_EQ(plain["sub_list"].toList()[0].toMap()["name"], "main");
    EXPECT_EQ(plain["description"], QVariant(QString("")));
    EXPECT_EQ(plain["user_version"], QVariant(QString("")));
}

TEST(CleanerDictionary, RoundTripKeepsEveryFieldAndType)
{
    VXCleanerPtr original = sampleCleaner();
    VXCleanerPtr copy = VXCleaner::cleanerWithDictionary(original->dictionary());
    // Compares the whole written form at once; the checks that follow name single fields, so that
    // a failure points to its cause.
    EXPECT_EQ(copy->dictionary(), original->dictionary());
    EXPECT_EQ(copy->uuid(), original->uuid());
    EXPECT_EQ(copy->revision(), 7);
    EXPECT_EQ(copy->userVersion(), "1.2b");
    // One entry, not two: "main" is kept apart from the array, although "sub_list" holds both.
    ASSERT_EQ(copy->subroutineArray().size(), 1);
    EXPECT_EQ(copy->subroutineArray()[0]->uuid(), original->subroutineArray()[0]->uuid());
    const StepPtr step = copy->mainSubroutine()->objectAtIndex(0);
    EXPECT_FALSE(step->enabled());
    EXPECT_TRUE(step->collapsed());
    EXPECT_TRUE(step->showNote());
    EXPECT_EQ(step->userSize(), 123.5);
    EXPECT_EQ(step->namedParam("big").typeId(), QMetaType::ULongLong);
    EXPECT_EQ(step->namedParam("flag").typeId(), QMetaType::Bool);
    EXPECT_EQ(step->parameters(), original->mainSubroutine()->objectAtIndex(0)->parameters());
}

TEST(CleanerDictionary, MissingKeysReadAsDefaults)
{
    // A step with nothing but an identifier, a routine with no name, a cleaner without "main".
    const QVariantMap bareStep { { "identifier", "x" } };
    // The string among the actions is no dictionary and is dropped, which leaves a count of 1
    // below.
    const QVariantMap unnamedRoutine { { "actions", QVariantList { bareStep, "not a step" } } };
    const QVariantMap namedRoutine { { "name", "one" } };
    // Three entries, of which the string is dropped. As none is called "main", the cleaner has to
    // end up with an empty main routine besides the two that remain.
    const QVariantMap d { { "version", qint64(4) }, { "name", "N" },
        { "sub_list", QVariantList { namedRoutine, unnamedRoutine, "not a routine" } } };
    VXCleanerPtr cleaner = VXCleaner::cleanerWithDictionary(d);
    EXPECT_EQ(cleaner->name(), "N");
    // A missing uuid stays empty on the cleaner, while a routine without one is given a new one,
    // as the check of 36 characters (32 hex digits and 4 hyphens) shows.
    EXPECT_TRUE(cleaner->uuid().isEmpty());
    EXPECT_EQ(cleaner->revision(), 0);
    EXPECT_EQ(cleaner->mainSubroutine()->name(), "main");
    EXPECT_EQ(cleaner->mainSubroutine()->count(), 0);
    ASSERT_EQ(cleaner->subroutineArray().size(), 2);
    EXPECT_EQ(cleaner->subroutineArray()[0]->name(), "one");
    const VXSubroutinePtr unnamed = cleaner->subroutineArray()[1];
    EXPECT_EQ(unnamed->name(), "Untitled");
    EXPECT_EQ(unnamed->uuid().size(), 36);
    ASSERT_EQ(unnamed->count(), 1);
    const StepPtr step = unnamed->objectAtIndex(0);
    EXPECT_TRUE(step->enabled());
    EXPECT_FALSE(step->collapsed());
    EXPECT_EQ(step->userSize(), 0.0);
    EXPECT_TRUE(step->parameters().isEmpty());
}

TEST(CleanerDictionary, LaterMainReplacesEarlierOne)
{
    // Two entries claim the name "main". They are told apart by uuid: "A" comes first, "B" last,
    // and "B" has to win.
    const QVariantMap d { { "version", qint64(4) },
        { "sub_list",
            QVariantList { QVariantMap { { "name", "main" }, { "uuid", "A" } },
                QVariantMap { { "name", "main" }, { "uuid", "B" } } } } };
    VXCleanerPtr cleaner = VXCleaner::cleanerWithDictionary(d);
    EXPECT_EQ(cleaner->mainSubroutine()->uuid(), "B");
    // The replacing routine must also be tied to its cleaner, not just stored.
    EXPECT_EQ(cleaner->mainSubroutine()->parentCleaner(), cleaner.get());
    // The main that was replaced must not reappear as an ordinary routine.
    EXPECT_TRUE(cleaner->subroutineArray().isEmpty());
}

TEST(CleanerDictionary, OtherVersionsAreRefusedWithTwoLogLines)
{
    struct Case {
        QVariantMap dictionary;
        QStringList log;
    };
    // An older version, a newer one and none at all, which reads as 0. Where "min_required" is
    // missing, the second line says "(null)".
    const Case cases[] = {
        { { { "version", qint64(3) }, { "min_required", "6.0" }, { "name", "Old" } },
            { "Encountered a dictionary with file version (3) is unknown",
                "Marked as requiring: 6.0" } },
        { { { "version", qint64(5) }, { "name", "New" } },
            { "Encountered a dictionary with file version (5) is unknown",
                "Marked as requiring: (null)" } },
        { { { "name", "None" } },
            { "Encountered a dictionary with file version (0) is unknown",
                "Marked as requiring: (null)" } },
    };
    for (const Case &c : cases) {
        // A new capture for each case, so that lines of the case before are not counted again.
        vx::LogCapture log;
        VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
        const QString uuid = cleaner->uuid();
        EXPECT_FALSE(cleaner->setWithDictionary(c.dictionary));
        EXPECT_EQ(log.lines(), c.log);
        // The refused dictionaries carry names such as "Old", yet the cleaner keeps "Untitled" and
        // its uuid. The version therefore has to be checked before any field is set.
        EXPECT_EQ(cleaner->name(), "Untitled");
        EXPECT_EQ(cleaner->uuid(), uuid);
    }
}

TEST(CleanerDictionary, NameHintOnlyForStepsThatApplyACleaner)
{
    // The lookup knows a single token and hands back all others unchanged, which is why "ABC-123"
    // is expected as its own hint.
    VXModelServices::setNameForToken([](const QString &token) {
        return token == "#UPPER" ? QStringLiteral("Upper Case") : token;
    });
    struct Case {
        QString identifier;
        QVariantMap parameters;
        QVariant hint; // invalid: no hint written
    };
    // The hint needs both an identifier of the applying kind, plain or static, and a
    // "cleaner_name" parameter. The fourth case lacks the parameter, the last two have the wrong
    // identifier.
    const Case cases[] = {
        { "vermilox.applycleaner", { { "cleaner_name", "#UPPER" } }, "Upper Case" },
        { "vermilox.applycleaner.static", { { "cleaner_name", "#UPPER" } }, "Upper Case" },
        { "vermilox.applycleaner", { { "cleaner_name", "ABC-123" } }, "ABC-123" },
        { "vermilox.applycleaner", {}, {} },
        { "vermilox.find", { { "cleaner_name", "#UPPER" } }, {} },
        { "vermilox.run.gosub", { { "cleaner_name", "#UPPER" } }, {} },
    };
    for (const Case &c : cases) {
        Step step(c.identifier);
        step.setParameters(c.parameters);
        const QVariantMap written = step.dictionary()["parameters"].toMap();
        // For a key that is absent value() returns an invalid QVariant, which equals the empty
        // hint of the cases that expect none.
        EXPECT_EQ(written.value("cleaner_name_hint"), c.hint) << c.identifier.toStdString();
        EXPECT_FALSE(step.parameters().contains("cleaner_name_hint")); // the live step is unchanged
        // A copy is made from the written form, so it carries the hint as a parameter.
        EXPECT_EQ(step.copy()->parameters(), written);
    }
    // The lookup is set through a static function and would outlast the test, so an empty one is
    // put back.
    VXModelServices::setNameForToken({});
}
