// Spelling and typing substitutions of the text view, on the real en_US dictionary (skipped
// when it is not installed), with learned words kept in a temporary folder.

#include "documents_test_support.h"

#include "src/documents/checking/spellingpanel.h"
#include "src/documents/document/namedundohistory.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/textmenus.h"

#include "platform/spelling/spellchecker.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace
{

// Makes the paste handler callable from the tests, so that a case can hand over mime data of its
// own without touching the clipboard.
class TestView : public VXTextView
{
public:
    using VXTextView::insertFromMimeData;
};

// Turns on the six options that have an item in the Edit menu and leaves the others at their
// defaults. The menu test relies on this: a view that had each of its items triggered once must
// compare equal to it.
TextCheckingOptions allOn()
{
    TextCheckingOptions options;
    options.continuousSpellChecking = true;
    options.automaticSpellingCorrection = true;
    options.smartCopyPaste = true;
    options.smartQuotes = true;
    options.smartDashes = true;
    options.smartLinks = true;
    return options;
}

// Gives each case a visible, focused view over a checker that learns into the temporary folder.
// Members are destroyed in reverse order, so the view goes before the checker it holds by raw
// pointer, and the checker before the folder of its word list. Keep that order when adding
// members.
class TextCheckingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here leaves the checker null. Googletest does not run the body of a test
        // skipped in SetUp, so the cases need no check of their own.
        if (!vx::SpellChecker::installedLanguages().contains(QStringLiteral("en_US")))
            GTEST_SKIP() << "no en_US dictionary is installed";
        checker = std::make_unique<vx::SpellChecker>(wordList(), QStringLiteral("en_US"));
        view.setSpellChecker(checker.get());
        // The view needs a real size and must be shown: checking covers only the visible text, and
        // redUnder reads pixels grabbed from the viewport.
        view.resize(500, 300);
        view.show();
        view.setFocus();
    }
    QString wordList() const { return folder.filePath(QStringLiteral("Learned.dic")); }
    // setPlainText also empties the undo history, so a case starts with nothing to undo. The
    // cursor goes to the end, and cases that need it elsewhere move it themselves.
    void setText(const QString &text)
    {
        view.setPlainText(text);
        view.moveCursor(QTextCursor::End);
    }
    // The raw text keeps no-break spaces, which toPlainText would turn into plain blanks. One
    // character is replaced by one, so the view's ranges index straight into this string.
    QString text() const
    {
        return view.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
    }
    QString word(vx::Range range) const { return text().mid(range.location, range.length); }
    // Asks for the check at once instead of waiting for the idle one, and gives the words in the
    // order of the ranges returned.
    QStringList underlined()
    {
        QStringList words;
        for (const vx::Range &range : view.checkSpellingOfVisibleText())
            words << word(range);
        return words;
    }

    QTemporaryDir folder;
    std::unique_ptr<vx::SpellChecker> checker;
    TestView view;
};

// How many red pixels the view shows in the band under the characters [from, to) of the first
// line, where an underline goes.
int redUnder(VXTextView &view, int from, int to)
{
    // Both positions have to lie on the same line, since the width is taken from the two left
    // edges. The rectangles are in viewport coordinates, which are also those of the grabbed
    // picture.
    QTextCursor cursor(view.document());
    cursor.setPosition(from);
    const QRect start = view.cursorRect(cursor);
    cursor.setPosition(to);
    const QRect end = view.cursorRect(cursor);
    const QImage shown = view.viewport()->grab().toImage();
    int red = 0;
    // The band reaches from the middle of the line to four pixels below it, because a wavy line
    // can hang under the text. The columns at either end are left out, so that a neighbouring
    // word's underline is not counted.
    for (int y = start.top() + start.height() / 2; y <= start.bottom() + 4; ++y) {
        for (int x = start.left() + 1; x < end.left() - 1; ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            // A threshold instead of one exact colour lets blended edge pixels count. Black text
            // fails on red, and the white ground and the yellow highlight fail on green.
            red += pixel.red() > 150 && pixel.green() < 120 && pixel.blue() < 120 ? 1 : 0;
        }
    }
    return red;
}

TEST_F(TextCheckingTest, MisspelledWordsAreUnderlinedOnScreenOnly)
{
    setText(QStringLiteral("The quikc brown fox\nsees http://exmaple.org and 3rd wrods"));
    QTextEdit::ExtraSelection found;
    found.cursor = QTextCursor(view.document());
    found.cursor.setPosition(0);
    found.cursor.setPosition(3, QTextCursor::KeepAnchor);
    found.format.setBackground(Qt::yellow);
    view.setTemporaryHighlights({ found });

    view.setTextCheckingOptions(allOn());
    // The misspelt host name in the address and "3rd" with its digit are passed over, though both
    // are on screen.
    EXPECT_EQ(underlined(), (QStringList { QStringLiteral("quikc"), QStringLiteral("wrods") }));
    // A red wavy line under "quikc", none under "brown"; the layout keeps no formats of it.
    EXPECT_GT(redUnder(view, 4, 9), 5);
    EXPECT_EQ(redUnder(view, 10, 15), 0);
    EXPECT_TRUE(view.document()->firstBlock().layout()->formats().isEmpty());

    // The text, its attributes and its history are as they were; find highlights stay.
    EXPECT_FALSE(view.document()->isModified());
    EXPECT_FALSE(view.document()->isUndoAvailable());
    // Position 6 is inside "quikc", which covers 4 to 9. An underline written into the document
    // itself would show in the character format here.
    QTextCursor inside(view.document());
    inside.setPosition(6);
    EXPECT_EQ(inside.charFormat().underlineStyle(), QTextCharFormat::NoUnderline);
    // Still the one highlight set above: the underlines are not kept among the extra selections,
    // where setting new highlights would wipe them out.
    EXPECT_EQ(view.extraSelections().size(), 1);

    // Switching the options off drops the ranges and the drawn lines straight away, with no
    // further check asked for.
    view.setTextCheckingOptions({});
    EXPECT_TRUE(view.misspelledRanges().isEmpty());
    EXPECT_EQ(redUnder(view, 4, 9), 0);
}

TEST_F(TextCheckingTest, TheWordBeingTypedWaitsAndEditsMoveTheUnderlines)
{
    view.setTextCheckingOptions(allOn());
    setText(QStringLiteral("fine zorp"));
    // This also runs the check that fills the ranges compared below.
    ASSERT_EQ(underlined(), QStringList { QStringLiteral("zorp") });
    view.moveCursor(QTextCursor::Start);
    // "zorp" starts at 5. Two characters typed in front move it to 7, with its length still 4.
    QTest::keyClicks(&view, QStringLiteral("a "));
    // Before the idle check, the underline has moved with its word...
    EXPECT_EQ(view.misspelledRanges(), (QList<vx::Range> { { 7, 4 } }));

    view.moveCursor(QTextCursor::End);
    QTest::keyClicks(&view, QStringLiteral(" blorf"));
    // ... and stays when a blank is typed after it. Only a word typed here is corrected, not
    // one the separator was typed after.
    EXPECT_EQ(view.misspelledRanges(), (QList<vx::Range> { { 7, 4 } }));
    EXPECT_EQ(text(), QStringLiteral("a fine zorp blorf"));
    // The cursor still touches the end of "blorf", so even a check asked for outright leaves that
    // word out. Once the cursor is at the start, the next check reports it too.
    EXPECT_EQ(underlined(), QStringList { QStringLiteral("zorp") });
    view.moveCursor(QTextCursor::Start);
    EXPECT_EQ(underlined(), (QStringList { QStringLiteral("zorp"), QStringLiteral("blorf") }));
}

// Only what is on screen is checked: a long text costs no more than a short one.
TEST_F(TextCheckingTest, OnlyTheTextOnScreenIsChecked)
{
    QString longText;
    // Each line has 16 characters and one misspelling, so the whole text would give 5000 ranges.
    for (int line = 0; line < 5000; ++line)
        longText += QStringLiteral("line wrnog here\n");
    setText(longText);
    view.moveCursor(QTextCursor::Start);
    view.setTextCheckingOptions(allOn());
    const QList<vx::Range> shown = view.checkSpellingOfVisibleText();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LT(shown.size(), 100);
    EXPECT_EQ(word(shown.first()), QStringLiteral("wrnog"));

    view.moveCursor(QTextCursor::End);
    const QList<vx::Range> scrolled = view.checkSpellingOfVisibleText();
    // The last 200 characters are about twelve lines. A last range in there shows that the check
    // followed the scrolling instead of repeating the first screen.
    EXPECT_GT(scrolled.last().location, longText.size() - 200);
}

TEST_F(TextCheckingTest, ContextMenuGuessReplacesTheWordAsOneUndoStep)
{
    view.setTextCheckingOptions(allOn());
    setText(QStringLiteral("A quikc fox"));
    // The point is the start of the line moved right by the width of "A qui", which lands inside
    // "quikc". The cursor is at the end of the text, so the menu has to go by the point and not by
    // the cursor.
    const QPoint onWord = view.cursorRect(QTextCursor(view.document()->findBlock(0))).center()
        + QPoint(view.fontMetrics().horizontalAdvance(QStringLiteral("A qui")), 0);
    std::unique_ptr<QMenu> menu(view.createContextMenu(onWord));
    const QList<QAction *> guesses = menu->findChildren<QAction *>(QStringLiteral("spellingGuess"));
    ASSERT_FALSE(guesses.isEmpty());
    EXPECT_EQ(menu->actions().first()->objectName(), QStringLiteral("spellingGuess"));
    ASSERT_NE(menu->findChild<QAction *>(QStringLiteral("learnSpelling")), nullptr);
    // The order of the guesses is up to the dictionary, so the wanted one is found by its text.
    QAction *quick = nullptr;
    for (QAction *guess : guesses)
        if (guess->text() == u"quick")
            quick = guess;
    ASSERT_NE(quick, nullptr);
    quick->trigger();
    EXPECT_EQ(text(), QStringLiteral("A quick fox"));
    EXPECT_EQ(view.undoActionName(), QStringLiteral("Spelling Change"));
    view.undo();
    EXPECT_EQ(text(), QStringLiteral("A quikc fox"));
    // The history was empty after setText, so nothing may be left after a single undo. A
    // replacement made as a deletion and an insertion would leave a step here.
    EXPECT_FALSE(view.document()->isUndoAvailable());

    // A correct word gets the standard menu only; learning clears the underline.
    view.moveCursor(QTextCursor::End);
    std::unique_ptr<QMenu> plain(view.createContextMenu(view.cursorRect().center()));
    EXPECT_EQ(plain->findChild<QAction *>(QStringLiteral("learnSpelling")), nullptr);
    // The undo above brought the misspelling back at the same point, so the menu is built again
    // for it.
    menu.reset(view.createContextMenu(onWord));
    menu->findChild<QAction *>(QStringLiteral("learnSpelling"))->trigger();
    EXPECT_TRUE(underlined().isEmpty());
    EXPECT_TRUE(documents_test::readFile(wordList()).contains("quikc"));
}

// The expected result holds with all options on; with the substitutions off, the expected text is
// the typed one.
struct TypingCase {
    const char *name;
    QString typed;
    QString result;
};

class Typing : public TextCheckingTest, public ::testing::WithParamInterface<TypingCase>
{
};

TEST_P(Typing, SubstitutesWhileTyping)
{
    view.setTextCheckingOptions(allOn());
    QTest::keyClicks(&view, GetParam().typed);
    EXPECT_EQ(text(), GetParam().result);

    // With the substitutions off, what is typed stays as it is.
    view.clear();
    // Checking alone stays on. It only draws underlines, so even "teh" must come through as typed.
    TextCheckingOptions spellingOnly;
    spellingOnly.continuousSpellChecking = true;
    view.setTextCheckingOptions(spellingOnly);
    QTest::keyClicks(&view, GetParam().typed);
    EXPECT_EQ(text(), GetParam().typed);
}

// A quote after a blank or an opening bracket becomes an opening one and the others here closing
// ones, so the apostrophe in "don't" turns into U+2019. Two hyphens make one em dash, while a
// single hyphen stays. The full stop ends "teh" just as a blank would and so sets off the
// correction.
INSTANTIATE_TEST_SUITE_P(TextChecking, Typing,
    ::testing::Values(TypingCase { "Quotes", QStringLiteral("He said \"don't\" ('no')"),
                          QStringLiteral("He said \u201Cdon\u2019t\u201D (\u2018no\u2019)") },
        TypingCase {
            "Dashes", QStringLiteral("yes--no - maybe"), QStringLiteral("yes\u2014no - maybe") },
        TypingCase {
            "Correction", QStringLiteral("I saw teh cat."), QStringLiteral("I saw the cat.") },
        // Far from any word, or with digits: left alone.
        TypingCase {
            "NoCorrection", QStringLiteral("a qxzvbn 4teh "), QStringLiteral("a qxzvbn 4teh ") }),
    [](const ::testing::TestParamInfo<TypingCase> &info) { return info.param.name; });

TEST_F(TextCheckingTest, UndoAfterACorrectionGivesTheTypedWordBack)
{
    view.setTextCheckingOptions(allOn());
    QTest::keyClicks(&view, QStringLiteral("teh "));
    EXPECT_EQ(text(), QStringLiteral("the "));
    // The correction is an undo step apart from the typing: one undo brings back "teh" and keeps
    // the blank that set the correction off.
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("teh "));
}

TEST_F(TextCheckingTest, NothingIsSubstitutedInPastedOrCleanedText)
{
    view.setTextCheckingOptions(allOn());
    QMimeData pasted;
    // Holds something for each kind of substitution: straight quotes, a double hyphen, a misspelt
    // word closed by a blank, and an address.
    pasted.setText(QStringLiteral("\"x\" -- teh www.example.com "));
    view.insertFromMimeData(&pasted);
    EXPECT_EQ(text(), pasted.text());
    view.selectAll();
    view.applyCleaner(QStringLiteral("#CONVERT_TO_UPPERCASE"));
    EXPECT_EQ(text(), QStringLiteral("\"X\" -- TEH WWW.EXAMPLE.COM "));
}

TEST_F(TextCheckingTest, SmartCopyAndPasteKeepsOneSpaceBetweenWords)
{
    view.setTextCheckingOptions(allOn());
    setText(QStringLiteral("hello world"));
    QTextCursor cursor = view.textCursor();
    // Position 6 is just behind the blank, so only the right side lacks one and "big" goes in with
    // a blank after it. The undo below has to take back both together.
    cursor.setPosition(6);
    view.setTextCursor(cursor);
    QMimeData word;
    word.setText(QStringLiteral("big"));
    view.insertFromMimeData(&word);
    EXPECT_EQ(text(), QStringLiteral("hello big world"));
    view.undo();
    EXPECT_EQ(text(), QStringLiteral("hello world"));
    view.redo();

    // Cutting the word takes one of its spaces along; the clipboard has the word alone.
    view.setSelectedRanges({ { 6, 3 } });
    QTest::keyClick(&view, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("hello world"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("big"));
    // "world" is now the last word, so the blank taken along is the one before it.
    view.setSelectedRanges({ { 6, 5 } });
    view.cut();
    EXPECT_EQ(text(), QStringLiteral("hello"));

    // Without the setting, the text goes in as it is.
    view.setTextCheckingOptions({});
    view.moveCursor(QTextCursor::End);
    view.insertFromMimeData(&word);
    EXPECT_EQ(text(), QStringLiteral("hellobig"));
}

TEST_F(TextCheckingTest, TypedAddressesBecomeLinksInRichTextOnly)
{
    view.setTextCheckingOptions(allOn());
    view.setRichText(true);
    QTest::keyClicks(&view, QStringLiteral("see www.example.com. ok"));
    QTextCursor link(view.document());
    // A cursor reports the format of the character before it. The address covers 4 to 19, so
    // position 6 looks inside it, while 21 looks at the blank after the full stop.
    link.setPosition(6);
    EXPECT_EQ(link.charFormat().anchorHref(), QStringLiteral("http://www.example.com"));
    link.setPosition(21);
    EXPECT_FALSE(link.charFormat().isAnchor());

    view.clear();
    view.setRichText(false);
    QTest::keyClicks(&view, QStringLiteral("see www.example.com ok"));
    link.setPosition(6);
    EXPECT_FALSE(link.charFormat().isAnchor());
}

TEST_F(TextCheckingTest, SpellingPanelFindsChangesIgnoresAndLearns)
{
    setText(QStringLiteral("Ths one is wrng, and blorf too"));
    // Puts the cursor before the first word, so that "Ths" is what the panel comes to first.
    view.moveCursor(QTextCursor::Start);
    view.showGuessPanel();
    SpellingPanel *panel = view.spellingPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->currentWord(), QStringLiteral("Ths"));
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("Ths"));

    // The replacement is taken from the field, so it can be typed freely. After the change the
    // panel moves on to the next misspelling by itself.
    panel->findChild<QLineEdit *>(QStringLiteral("guessField"))->setText(QStringLiteral("This"));
    panel->findChild<QPushButton *>(QStringLiteral("changeButton"))->click();
    EXPECT_EQ(text(), QStringLiteral("This one is wrng, and blorf too"));
    EXPECT_EQ(view.undoActionName(), QStringLiteral("Spelling Change"));
    EXPECT_EQ(panel->currentWord(), QStringLiteral("wrng"));

    panel->findChild<QPushButton *>(QStringLiteral("ignoreButton"))->click();
    EXPECT_EQ(panel->currentWord(), QStringLiteral("blorf"));
    panel->findChild<QPushButton *>(QStringLiteral("learnButton"))->click();
    EXPECT_TRUE(panel->currentWord().isEmpty());
    EXPECT_EQ(panel->statusText(), QStringLiteral("No misspelled words"));
    EXPECT_TRUE(documents_test::readFile(wordList()).contains("blorf"));
    // An ignored word is passed over without reaching the word list; only the learned one is
    // written there.
    EXPECT_FALSE(documents_test::readFile(wordList()).contains("wrng"));
}

TEST_F(TextCheckingTest, EditMenuTogglesTheViewsOptionsAndOpensThePanel)
{
    QMenuBar bar;
    TextMenus::MenuBarInserter menus(&bar, nullptr);
    QMenu *edit = TextMenus::addEditMenu(menus, &view);
    // All options start off, so that triggering each item once turns its option on.
    view.setTextCheckingOptions({});
    for (const char *name : { "toggleContinuousSpellChecking", "toggleAutomaticSpellingCorrection",
             "toggleSmartInsertDelete", "toggleAutomaticQuoteSubstitution",
             "toggleAutomaticDashSubstitution", "toggleAutomaticLinkDetection" }) {
        QAction *item = edit->findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
    }
    TextCheckingOptions expected = allOn();
    EXPECT_EQ(view.textCheckingOptions(), expected);
    QMenu *substitutions = edit->findChild<QMenu *>(QStringLiteral("substitutionsMenu"));
    ASSERT_NE(substitutions, nullptr);
    expected.smartQuotes = false;
    view.setTextCheckingOptions(expected);
    // Stands in for opening the submenu. The option was changed on the view and not through the
    // item, and the check mark has to follow it by the time the menu shows.
    emit substitutions->aboutToShow();
    EXPECT_FALSE(edit->findChild<QAction *>(QStringLiteral("toggleAutomaticQuoteSubstitution"))
                     ->isChecked());

    edit->findChild<QAction *>(QStringLiteral("showGuessPanel"))->trigger();
    ASSERT_NE(view.spellingPanel(), nullptr);
    EXPECT_TRUE(view.spellingPanel()->isVisible());
}

} // namespace
