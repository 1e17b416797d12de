/*
 * Misspelled words are looked for in real dictionaries, both word by word and as ranges in a
 * longer text, and words are taught to a checker and looked up in a second one. The fixture makes
 * a checker for en_US with a personal word list in a temporary folder, and skips its tests where
 * that dictionary is not installed. One test does without the fixture, since it has to hold with
 * any set of dictionaries, even none.
 */
#include "platform/spelling/spellchecker.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

using vx::Range;

class SpellCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the bodies can use the checker
        // without asking whether it exists.
        if (!vx::SpellChecker::installedLanguages().contains(QStringLiteral("en_US")))
            GTEST_SKIP() << "no en_US dictionary is installed";
        checker = std::make_unique<vx::SpellChecker>(wordList(), QStringLiteral("en_US"));
    }
    // The "Spelling" folder is not made here. The test of learned words opens this file after
    // learning one, so the checker has to create what is missing on the way to it.
    QString wordList() const { return folder.filePath(QStringLiteral("Spelling/Learned.dic")); }

    // Declared before the checker and so destroyed after it: the folder is still there for as long
    // as the checker lives.
    QTemporaryDir folder;
    // A pointer because the checker can be made only once the dictionary is known to be there; it
    // stays null in a skipped test.
    std::unique_ptr<vx::SpellChecker> checker;
};

TEST_F(SpellCheckerTest, ChecksAndSuggestsRealWords)
{
    ASSERT_TRUE(checker->isAvailable());
    EXPECT_EQ(checker->language(), QStringLiteral("en_US"));
    // "don't" is there with both the plain and the typographic apostrophe, as typed text may have
    // either.
    for (const char *word : { "house", "running", "don't", "don\u2019t", "Paris" })
        EXPECT_TRUE(checker->isCorrect(QString::fromUtf8(word))) << word;
    EXPECT_FALSE(checker->isCorrect(QStringLiteral("houze")));
    EXPECT_TRUE(checker->suggestions(QStringLiteral("houze")).contains(QStringLiteral("house")));
    // A correct word gets no suggestions, not even itself.
    EXPECT_TRUE(checker->suggestions(QStringLiteral("house")).isEmpty());
}

TEST_F(SpellCheckerTest, FindsMisspelledWordsButNotNumbersOrAddresses)
{
    // The addresses have misspelled parts, such as "exmaple" and "pagge", which would be reported
    // if they were split into words. "blarg" is followed by a full stop, which must not be part of
    // its range.
    const QString text = QStringLiteral("The quikc fox 2nd x86 http://exmaple.org/pagge "
                                        "www.fooo.com mail bbob@exmaple.com, blarg.");
    const QList<Range> found = checker->misspelledWords(text);
    QStringList words;
    for (const Range &range : found)
        words << text.mid(range.location, range.length);
    EXPECT_EQ(words, (QStringList { QStringLiteral("quikc"), QStringLiteral("blarg") }));

    // A part of the text: positions stay those of the whole text.
    const QList<Range> tail = checker->misspelledWords(text, text.indexOf(u"mail"));
    // Stops the test unless there is exactly one range, before the first is read.
    ASSERT_EQ(tail.size(), 1);
    EXPECT_EQ(tail[0].location, text.indexOf(u"blarg"));
}

TEST_F(SpellCheckerTest, NextMisspelledWordWraps)
{
    const QString text = QStringLiteral("wrnog one, then rigth here");
    EXPECT_EQ(checker->nextMisspelledWord(text, 0).location, 0);
    // From the end of the first word (before its comma) to the second, then round again.
    EXPECT_EQ(checker->nextMisspelledWord(text, 5).location, text.indexOf(u"rigth"));
    // Starting inside "rigth" does not find that word again: the search goes on to the end and
    // comes round to the one at 0.
    EXPECT_EQ(checker->nextMisspelledWord(text, text.indexOf(u"rigth") + 1).location, 0);
    // With nothing misspelled the search ends after going round, with a range that says so.
    EXPECT_TRUE(checker->nextMisspelledWord(QStringLiteral("all good here"), 4).isNotFound());
}

TEST_F(SpellCheckerTest, LearnedWordsGoToThePersonalListAndLast)
{
    QSignalSpy changed(checker.get(), &vx::SpellChecker::wordsChanged);
    checker->learnWord(QStringLiteral("Vermiloxy"));
    checker->ignoreWord(QStringLiteral("zorbly"));
    // Both calls announce a change, as either can make a word correct that was marked before.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(checker->isCorrect(QStringLiteral("Vermiloxy")));
    EXPECT_TRUE(checker->isCorrect(QStringLiteral("zorbly")));

    QFile list(wordList());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll().contains("Vermiloxy"));

    // A new checker on the same list knows the learned word, not the ignored one.
    vx::SpellChecker next(wordList(), QStringLiteral("en_US"));
    // The first checker still exists here, so the word must have been in the file already, not
    // written only when that checker goes.
    EXPECT_TRUE(next.isCorrect(QStringLiteral("Vermiloxy")));
    EXPECT_FALSE(next.isCorrect(QStringLiteral("zorbly")));
}

TEST(SpellCheckerFallback, UnknownLanguageFallsBackToAnInstalledDictionary)
{
    const QStringList installed = vx::SpellChecker::installedLanguages();
    // No word list and a language no dictionary has.
    vx::SpellChecker checker(QString(), QStringLiteral("xx_NOPE"));
    EXPECT_EQ(checker.isAvailable(), !installed.isEmpty());
    if (installed.isEmpty()) {
        // Without a dictionary each word counts as correct, so a text is not marked from end to
        // end.
        EXPECT_TRUE(checker.isCorrect(QStringLiteral("qqqzzz")));
        EXPECT_TRUE(checker.misspelledWords(QStringLiteral("qqqzzz")).isEmpty());
    } else {
        EXPECT_TRUE(installed.contains(checker.language()));
    }
}

} // namespace
