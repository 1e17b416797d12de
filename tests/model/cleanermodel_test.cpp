/*
 * Exercises cleaners, their routines and their steps in memory, without any dictionary or file as
 * input. The central rule is that a cleaner has one fixed "main" beside a list of further
 * routines, and that steps call routines by name, so a rename has to be carried into the calling
 * steps. Other tests cover the fallbacks for the user's name, the reading of loosely typed
 * parameters and the announcements of changes. Hooks and observers that refer to a test's local
 * variables are removed again before the test ends.
 */
#include "model/modelservices.h"
#include "model/vxcleaner.h"
#include "model/vxlistitem.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"

#include <gtest/gtest.h>

namespace
{

// Makes a step that calls the routine named by target. The value comes first and the parameter
// name second in setParamValue().
StepPtr gosub(const QString &target)
{
    StepPtr step = Step::atomWithIdentifier("vermilox.run.gosub");
    step->setParamValue(target, "subroutine_name");
    return step;
}

// Lists the names in the order of allRoutinesArray(), which, unlike subroutineArray(), includes
// "main" and puts it first.
QStringList routineNames(const VXCleaner &cleaner)
{
    QStringList names;
    for (const VXSubroutinePtr &routine : cleaner.allRoutinesArray())
        names.append(routine->name());
    return names;
}

} // namespace

TEST(VXCleaner, NewCleanerHasTheDefaults)
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    EXPECT_EQ(cleaner->formatVersion(), 4);
    EXPECT_EQ(cleaner->revision(), 0);
    EXPECT_EQ(cleaner->name(), "Untitled");
    EXPECT_EQ(cleaner->author(), VXModelServices::userFullName());
    EXPECT_TRUE(cleaner->userDescription().isEmpty());
    EXPECT_TRUE(cleaner->userVersion().isEmpty());
    EXPECT_EQ(cleaner->uuid().size(), 36);
    ASSERT_TRUE(cleaner->mainSubroutine());
    EXPECT_EQ(cleaner->mainSubroutine()->name(), "main");
    EXPECT_EQ(cleaner->mainSubroutine()->count(), 0);
    EXPECT_EQ(cleaner->mainSubroutine()->parentCleaner(), cleaner.get());
    EXPECT_TRUE(cleaner->subroutineArray().isEmpty());
    // Each new cleaner needs a uuid of its own, even when all other fields are equal.
    EXPECT_NE(VXCleaner::defaultCleaner()->uuid(), cleaner->uuid());
}

TEST(VXModelServices, FullNameIsTheRealNameBeforeTheFirstComma)
{
    struct Case {
        QString realName;
        QString login;
        QString want;
    };
    // The login name steps in when nothing but blanks is left before the first comma: ",Room 12"
    // and two spaces both give "ann".
    const Case cases[] = {
        { "Ann Author,Room 12,555-0101,", "ann", "Ann Author" },
        { "Ann Author", "ann", "Ann Author" },
        { "", "ann", "ann" },
        { ",Room 12", "ann", "ann" },
        { "  ", "ann", "ann" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(VXModelServices::fullNameFromAccount(c.realName, c.login), c.want)
            << c.realName.toStdString();
}

TEST(VXCleaner, NewSubroutinesTakeTheFirstFreeName)
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    EXPECT_EQ(cleaner->addNewSubroutine()->name(), "sub");
    EXPECT_EQ(cleaner->addNewSubroutine()->name(), "sub1");
    EXPECT_EQ(cleaner->addNewSubroutine()->name(), "sub2");
    cleaner->removeSubroutineWithName("sub1");
    // With "sub" and "sub2" taken, the gap left by "sub1" is filled before the numbering goes on
    // to "sub3".
    EXPECT_EQ(cleaner->addNewSubroutine()->name(), "sub1");
    for (const VXSubroutinePtr &routine : cleaner->subroutineArray())
        EXPECT_EQ(routine->parentCleaner(), cleaner.get());
}

TEST(VXCleaner, RenameFollowsOnlyCallSteps)
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    VXSubroutinePtr sub = cleaner->addNewSubroutine();
    VXSubroutinePtr other = cleaner->addNewSubroutine();
    StepPtr callInMain = gosub("sub");
    StepPtr callInOther = gosub("sub");
    // "sub1" starts with "sub", so this step would be changed by mistake if the rename matched
    // only the beginning of a name.
    StepPtr callElsewhere = gosub("sub1");
    StepPtr find = Step::atomWithIdentifier("vermilox.find");
    // The same parameter with the same value, but on a step that calls nothing. It has to be left
    // alone, so the rename must look at the identifier too.
    find->setParamValue(QStringLiteral("sub"), "subroutine_name");
    cleaner->mainSubroutine()->addObject(callInMain);
    cleaner->mainSubroutine()->addObject(find);
    other->addObject(callInOther);
    other->addObject(callElsewhere);

    EXPECT_TRUE(cleaner->renameSubroutine("sub", "tidy"));

    EXPECT_EQ(sub->name(), "tidy");
    EXPECT_EQ(callInMain->namedParam("subroutine_name"), "tidy");
    EXPECT_EQ(callInOther->namedParam("subroutine_name"), "tidy");
    EXPECT_EQ(callElsewhere->namedParam("subroutine_name"), "sub1");
    EXPECT_EQ(find->namedParam("subroutine_name"), "sub");
    EXPECT_EQ(cleaner->subroutineWithName("tidy"), sub);
}

TEST(VXCleaner, MainCanBeNeitherRenamedNorRemoved)
{
    int beeps = 0;
    VXModelServices::setBeep([&] { ++beeps; });
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    cleaner->addNewSubroutine();
    StepPtr call = gosub("main");
    cleaner->mainSubroutine()->addObject(call);

    EXPECT_FALSE(cleaner->renameSubroutine("main", "start"));
    // The name is protected from both sides: another routine may not take it either, or a lookup
    // of "main" would be ambiguous.
    EXPECT_FALSE(cleaner->renameSubroutine("sub", "main"));
    cleaner->removeSubroutineWithName("main");

    // Three requests are turned down but only two of them beep.
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(routineNames(*cleaner), (QStringList { "main", "sub" }));
    EXPECT_EQ(call->namedParam("subroutine_name"), "main");
    // The beep refers to the local counter and must not be called once this test has returned.
    VXModelServices::setBeep({});
}

TEST(VXCleaner, LookupOfAMissingSubroutineIsLogged)
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    cleaner->addNewSubroutine();
    vx::LogCapture log;
    EXPECT_EQ(cleaner->subroutineWithName("main"), cleaner->mainSubroutine());
    EXPECT_FALSE(cleaner->subroutineWithName("Sub")); // names are case-sensitive
    // The lookup of "main" before it succeeds and adds nothing, so the one line belongs to "Sub".
    EXPECT_EQ(log.lines(), QStringList { "subroutineWithName:Sub failed." });
}

TEST(VXCleaner, DuplicateWithNewUUIDKeepsOnlyMainsUuid)
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    cleaner->setName("Tidy");
    VXSubroutinePtr sub = cleaner->addNewSubroutine();
    sub->addObject(Step::atomWithIdentifier("vermilox.trim"));

    VXCleanerPtr copy = cleaner->duplicateWithNewUUID();

    EXPECT_NE(copy->uuid(), cleaner->uuid());
    // Only the cleaner itself and its further routines get new uuids; "main" keeps the one it had.
    EXPECT_EQ(copy->mainSubroutine()->uuid(), cleaner->mainSubroutine()->uuid());
    ASSERT_EQ(copy->subroutineArray().size(), 1);
    EXPECT_NE(copy->subroutineArray()[0]->uuid(), sub->uuid());
    // The copy has to own a routine object of its own, or an edit in one cleaner would show in the
    // other.
    EXPECT_NE(copy->subroutineArray()[0], sub);
    EXPECT_EQ(copy->subroutineArray()[0]->objectAtIndex(0)->identifier(), "vermilox.trim");
    EXPECT_EQ(copy->subroutineArray()[0]->parentCleaner(), copy.get());
    EXPECT_EQ(copy->name(), "Tidy");
    // A plain duplicate() differs in that it keeps every written field, the uuids included.
    EXPECT_EQ(cleaner->duplicate()->dictionary(), cleaner->dictionary());
}

TEST(Step, ParameterEditing)
{
    Step step("vermilox.find");
    QStringList changes;
    QObject::connect(
        &step, &Observable::objectChanged, [&](const QString &key) { changes.append(key); });

    step.setBoolValue(true, "ignore_case");
    step.setIntegerValue(-3, "count");
    step.setParamValue(QStringLiteral("a"), "find");
    EXPECT_TRUE(step.boolValueParam("ignore_case"));
    EXPECT_FALSE(step.boolValueParam("missing"));
    EXPECT_EQ(step.integerValueParam("count"), -3);
    EXPECT_EQ(step.integerValueParam("missing"), 0);
    EXPECT_EQ(step.namedParam("ignore_case").typeId(), QMetaType::Bool);

    step.renameParam("find", "search");
    step.renameParam("absent", "other");
    // Drops "ignore_case", the one key not listed. Listing "not_there" must not create it.
    step.keepOnlyTheseParams({ "search", "count", "not_there" });
    EXPECT_EQ(step.parameters(), (QVariantMap { { "search", "a" }, { "count", qint64(-3) } }));
    step.clearNamedParam("count");
    // The step stores only the collapsed state; setting expanded to false turns it on and is
    // announced under the key "collapsed".
    step.setExpanded(false);
    EXPECT_TRUE(step.collapsed());
    // Six fits three values set, "find" renamed, the others pruned and "count" cleared. Renaming
    // the absent key changes nothing and is not announced.
    EXPECT_EQ(changes.count("parameters"), 6);
    EXPECT_EQ(changes.count("collapsed"), 1);
}

TEST(Step, BooleanAndIntegerReadingsOfStoredValues)
{
    struct Case {
        QVariant value;
        bool asBool;
        qint64 asInteger;
    };
    // The two readings are independent: "YES" is true but 0 as a number. Text is read as a number
    // from its start, past blanks and up to the first other character, so " 12ab" gives 12 and
    // "-007" gives -7. The fraction of 2.9 is cut off, not rounded, and a list reads as false and
    // 0.
    const Case cases[] = {
        { QVariant(), false, 0 },
        { true, true, 1 },
        { qint64(0), false, 0 },
        { qint64(2), true, 2 },
        { 2.9, true, 2 },
        { QStringLiteral("YES"), true, 0 },
        { QStringLiteral(" 12ab"), true, 12 },
        { QStringLiteral("no"), false, 0 },
        { QStringLiteral("-007"), true, -7 },
        { QVariantList { 1 }, false, 0 },
    };
    for (const Case &c : cases) {
        Step step;
        step.setParamValue(c.value, "p");
        EXPECT_EQ(step.boolValueParam("p"), c.asBool) << vx::describe(c.value).toStdString();
        EXPECT_EQ(step.integerValueParam("p"), c.asInteger) << vx::describe(c.value).toStdString();
    }
}

TEST(VXListItem, RowsCopyTheirSource)
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    cleaner->setName("Tidy");
    cleaner->setUserDescription("Cleans up");
    const VXListItem row = VXListItem::itemFromCleaner(*cleaner);
    cleaner->setName("Changed");
    // The row was made before the rename and keeps the old name, so it has to be made anew to show
    // later changes.
    EXPECT_EQ(row.name(), "Tidy");
    EXPECT_EQ(row.printableDescription(),
        QString("uuid: %1\nname:Tidy\ndesc:Cleans up").arg(cleaner->uuid()));
}

TEST(VXCleaner, StructureChangesAreAnnouncedLocally)
{
    int posts = 0;
    auto &center = vx::NotificationCenter::local();
    const auto token = center.addObserver(
        VXCleanerStructureChangedNotification, nullptr, [&](const vx::Notification &) { ++posts; });
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    // Starts the count after the cleaner is built, so that posts made while building it do not
    // matter.
    posts = 0;
    cleaner->addNewSubroutine();
    EXPECT_EQ(posts, 1);
    cleaner->removeSubroutineWithName("sub");
    EXPECT_EQ(posts, 2);
    // Holds on to the routine, so that it can still be renamed after the cleaner has let go of it.
    const VXSubroutinePtr routine = cleaner->addNewSubroutine();
    EXPECT_EQ(posts, 3);
    EXPECT_TRUE(cleaner->renameSubroutine("sub", "tidy"));
    EXPECT_EQ(posts, 4);
    // The cleaner's own fields, its steps and routines it no longer holds are not structure.
    cleaner->setName("Renamed");
    cleaner->setAuthor("Someone");
    cleaner->mainSubroutine()->addObject(Step::atom());
    cleaner->removeSubroutineWithName("tidy");
    // One more than before, for the removal; the name, the author and the added step in between
    // count for nothing.
    EXPECT_EQ(posts, 5);
    routine->setName("gone");
    cleaner->setSubroutineArray({ VXSubroutine::subroutineWithName("kept") });
    cleaner->subroutineArray().first()->setName("kept2");
    // Replacing the array and renaming the routine in it add only one post between them, and the
    // rename of the removed routine adds none.
    EXPECT_EQ(posts, 6);
    // The observer counts into a local variable and the center is shared, so it has to be taken
    // off before the variable is gone.
    center.removeObserver(token);
}
