/*
 * Starts the engine inside the test process and drives it through the in-process library, the
 * server functions and the custom cleaner store. The suite starts it once, and its cases share the
 * same singletons, so a case that adds a cleaner to the store also deletes it. The scoped data
 * home has to exist before the engine starts and outlive its last use.
 */
#include "custom_cleaner_support.h"

#include "model/groupmanager.h"
#include "model/modelservices.h"
#include "model/sharedlistfile.h"
#include "model/vxcleaner.h"
#include "platform/core/log.h"
#include "src/engine/core/icleanerlibrary.h"
#include "src/engine/core/vxengine.h"
#include "src/engine/server/enginecommand.h"
#include "src/engine/server/enginefunctions.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{

using customcleaner::apply;
using customcleaner::upperCase;

// The engine started in this process as the application starts it, over a data folder of its
// own, and the in-process library on top.
class InProcessEngine : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = new customcleaner::ScopedDataHome;
        VXEngine::sharedInstance().startupEngine();
    }
    static void TearDownTestSuite()
    {
        // The custom cleaner source is detached before the registry is reset, so the reset does
        // not draw on it, and the data home goes last.
        ActionEngine::shared().setCustomCleanerSource(nullptr);
        ActionEngine::shared().resetActions();
        delete home;
    }

    // Owned by the suite: made in SetUpTestSuite and deleted in TearDownTestSuite, both of which
    // are static and so need a static member.
    inline static customcleaner::ScopedDataHome *home = nullptr;
};

TEST_F(InProcessEngine, TheLibraryServesListsCommandsAndCleaningWithoutTheBus)
{
    CleanerLibrary &library = CleanerLibrary::sharedInstance();
    EXPECT_EQ(&ClientCleanerLibrary::sharedInstance(), &library);
    EXPECT_EQ(library.retrieveListsDictionary(), GroupManager::sharedManager().listsDictionary());
    EXPECT_EQ(library.nameForToken(upperCase), "UPPERCASE");
    EXPECT_EQ(VXModelServices::nameForToken(upperCase), "UPPERCASE");

    const std::optional<QVariant> encodings
        = library.serverCommand(EngineCommand::TextEncodingList);
    ASSERT_TRUE(encodings);
    EXPECT_FALSE(encodings->toList().isEmpty());

    EXPECT_EQ(library.cleanPlainText("a\rb", upperCase), "A\rB");
    // The cleaner is given here by its display name in small letters, where the line above gives
    // the token. Each text of the list comes back as its own result, in the same order.
    const QList<vx::AttributedString> cleaned = library.cleanRTFArray(
        { vx::AttributedString("one"), vx::AttributedString("two") }, "uppercase");
    ASSERT_EQ(cleaned.size(), 2);
    EXPECT_EQ(cleaned[0].string(), "ONE");
    EXPECT_EQ(cleaned[1].string(), "TWO");
}

// Custom cleaners of the store run from the start, and "reset" rewrites the shared list file.
TEST_F(InProcessEngine, CustomCleanersRunAndResetRebuildsTheLists)
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    cleaner->setName("Shout It");
    // The default cleaner's own steps are cleared first, so that the upper-case step is the only
    // one that can account for the result.
    cleaner->mainSubroutine()->removeAllObjects();
    cleaner->mainSubroutine()->setWithDictionary(
        { { "actions", QVariantList { apply(upperCase) } } });
    ASSERT_TRUE(CustomCleanerStore::shared().addCleaner(cleaner));
    EXPECT_EQ(EngineTokenFromName("shout it"), cleaner->uuid());
    EXPECT_EQ(ApplyCleanerToString("quiet", "Shout It"), "QUIET");

    const QString listFile = GroupManager::listFilePath();
    // With the file gone beforehand, finding it again below proves that the command wrote it.
    ASSERT_TRUE(QFile::remove(listFile));
    // The result tests false even though the reset takes place; the effect is read from the file
    // and the lists instead.
    EXPECT_FALSE(DispatchEngineCommand("reset"));
    EXPECT_TRUE(QFileInfo::exists(listFile));
    EXPECT_TRUE(GroupManager::sharedManager()
                    .listsDictionary()
                    .value(VXSharedListFile::TokenInfoKey)
                    .toMap()
                    .contains(cleaner->uuid()));
    // The store is shared by the whole suite, so the cleaner must not stay for later cases.
    CustomCleanerStore::shared().deleteID(cleaner->uuid());
}

// The editor's test run goes through the registered "##TESTER", which the lists never show.
TEST_F(InProcessEngine, TheCleanerUnderEditRunsButIsNeverListed)
{
    // This cleaner is never added to the store; testCleaner gets its definition as a dictionary.
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    cleaner->mainSubroutine()->removeAllObjects();
    cleaner->mainSubroutine()->setWithDictionary(
        { { "actions", QVariantList { apply(upperCase) } } });
    vx::LogCapture log;
    const vx::AttributedString result = CleanerLibrary::sharedInstance().testCleaner(
        cleaner->dictionary(), vx::AttributedString("draft"));
    EXPECT_EQ(result.string(), "DRAFT");
    EXPECT_FALSE(log.contains("Action not defined"));
    EXPECT_FALSE(ActionEngine::shared().actionNameList().contains("##TESTER"));
}

} // namespace
