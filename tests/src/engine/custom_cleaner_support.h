/*
 * Step builders return plain variant maps, which a test lists and hands to addCleaner; run then
 * sends a token through the engine and gives back the changed text. The fixture's store sits on
 * its database, which sits on its defaults, and the shared engine reads cleaners from that store
 * between SetUp and TearDown.
 */
#pragma once
// Custom cleaners run through the real dispatcher: a private data package and settings domain,
// a custom-cleaner store over them registered with the engine, and builders of stored steps.

#include "model/customcleanerstore.h"
#include "model/vxdatabase.h"
#include "platform/core/userdefaults.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/steps/storedcustomcleaners.h"
#include "tests/support/scopedenvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace customcleaner
{

inline const QString upperCase = QStringLiteral("#CONVERT_TO_UPPERCASE");

inline QVariantMap step(const QString &identifier, const QVariantMap &parameters = {})
{
    return { { "identifier", identifier }, { "parameters", parameters }, { "enabled", true } };
}
inline QVariantMap apply(const QString &cleaner)
{
    return step("vermilox.applycleaner", { { "cleaner_name", cleaner } });
}
inline QVariantMap ifText(const QString &find, QVariantMap more = {})
{
    // Works on its own copy of the map and replaces any "find" already in it.
    more.insert("find", find);
    return step("vermilox.if.match.text", more);
}
inline QVariantMap ifRegex(const QString &find, QVariantMap more = {})
{
    more.insert("type", 1);
    return ifText(find, more);
}
inline QVariantMap endIf()
{
    return step("vermilox.if.end");
}
inline QVariantMap modify(const QString &kind, qint64 count = 0)
{
    // The kind completes the identifier, and count is stored even when it is 0.
    return step("vermilox.modify.results." + kind, { { "count", count } });
}
inline QVariantMap extract(const QString &find, QVariantMap more = {})
{
    more.insert("find", find);
    return step("vermilox.text.extract", more);
}

using vxtest::ScopedDataHome;

class CustomCleanerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        database.startup();
        // The source is set before resetActions so that the rebuilt registry takes it into
        // account.
        engine.setCustomCleanerSource(std::make_shared<StoredCustomCleaners>(store));
        engine.resetActions();
    }
    void TearDown() override
    {
        // The engine outlives the fixture, whose store is destroyed after this, so the source is
        // dropped first and the registry rebuilt without it.
        engine.setCustomCleanerSource(nullptr);
        engine.resetActions();
    }

    // Stores a cleaner whose "main" holds the steps (and further routines name -> steps) and
    // rebuilds the registry; answers its uuid.
    QString addCleaner(const QVariantList &steps, const QVariantMap &routines = {})
    {
        VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
        // A fresh UUID as the name keeps cleaners from sharing one.
        cleaner->setName(QUuid::createUuid().toString());
        setSteps(*cleaner, steps, routines);
        EXPECT_TRUE(store.addCleaner(cleaner));
        engine.resetActions();
        return cleaner->uuid();
    }
    static void setSteps(VXCleaner &cleaner, const QVariantList &steps, const QVariantMap &routines)
    {
        cleaner.mainSubroutine()->removeAllObjects();
        cleaner.mainSubroutine()->setWithDictionary({ { "actions", steps } });
        // QVariantMap iterates in key order, so routines are added sorted by name.
        for (auto routine = routines.cbegin(); routine != routines.cend(); ++routine) {
            VXSubroutinePtr sub = VXSubroutine::subroutineWithName(routine.key());
            sub->setWithDictionary({ { "actions", routine.value() } });
            cleaner.addSubroutine(sub);
        }
    }

    // Takes the text by value, so the caller's copy stays unchanged.
    static vx::AttributedString run(const QString &token, vx::AttributedString text)
    {
        ActionEngine::doAction(token, text);
        return text;
    }
    static QString run(const QString &token, const QString &text)
    {
        return run(token, vx::AttributedString(text)).string();
    }

    // Members are built in this order and destroyed in reverse: the data home comes before the
    // defaults and database, and each later object refers to the one before it.
    ScopedDataHome home;
    std::unique_ptr<vx::UserDefaults> defaults = std::make_unique<vx::UserDefaults>(
        "com.quillfen.test.engine." + QUuid::createUuid().toString(QUuid::Id128));
    VXDatabase database { *defaults };
    CustomCleanerStore store { database };
    ActionEngine &engine = ActionEngine::shared();
};

} // namespace customcleaner
