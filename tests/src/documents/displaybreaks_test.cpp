#include "documents_test_support.h"
#include "documentwindows.h"

#include "src/documents/document/document.h"
#include "src/documents/document/documentcontroller.h"
#include "src/documents/document/documentdefaults.h"
#include "src/documents/document/documentprefetch.h"
#include "src/documents/textview/displaybreaks.h"
#include "src/documents/textview/vxtextview.h"

#include "platform/core/contenttypes.h"
#include "platform/core/rtfreader.h"
#include "platform/gui/alerts.h"
#include "platform/gui/textdocumentbridge.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace displaybreaks_cases
{

namespace
{

    using namespace documents_test;
    using Choice = DisplayBreaks::Choice;

    const QString PlainTextType = QString::fromLatin1(vx::ContentTypes::PlainText);

    QString repeated(const QString &piece, qsizetype length)
    {
        return piece.repeated(length / piece.size() + 1).left(length);
    }

    // How long each shown line before the last break is.
    std::vector<qsizetype> shownLengths(const std::vector<qsizetype> &breaks)
    {
        std::vector<qsizetype> lengths;
        qsizetype from = 0;
        for (const qsizetype at : breaks) {
            lengths.push_back(at - from);
            from = at;
        }
        return lengths;
    }

    TEST(DisplayBreaks, OnlyLinesTooLongAreBrokenAndNeverInsideACharacter)
    {
        const QString longRun(25'000, u'x');
        EXPECT_TRUE(
            DisplayBreaks::breaksIn(QString(DisplayBreaks::LongLine, u'x'), Choice::Anywhere)
                .empty());
        EXPECT_TRUE(DisplayBreaks::breaksIn(longRun, Choice::Ask).empty());

        // Anywhere: every thousand characters, and the rest of the line after the last.
        std::vector<qsizetype> every;
        for (qsizetype at = 1'000; at < 25'000; at += 1'000)
            every.push_back(at);
        EXPECT_EQ(DisplayBreaks::breaksIn(longRun, Choice::Anywhere), every);
        // At spaces, where there are none, the same.
        EXPECT_EQ(DisplayBreaks::breaksIn(longRun, Choice::AtSpaces), every);

        // Short lines around the long one keep their breaks, and get none of their own.
        const QString lines = QStringLiteral("first\n") + longRun + QStringLiteral("\nlast\n");
        std::vector<qsizetype> moved;
        for (const qsizetype at : every)
            moved.push_back(at + 6);
        EXPECT_EQ(DisplayBreaks::breaksIn(lines, Choice::Anywhere), moved);

        // Neither half of a surrogate pair nor a combining accent is cut from its character.
        const QString pair = QString(999, u'x') + QStringLiteral("\U0001F600") + longRun;
        EXPECT_EQ(DisplayBreaks::breaksIn(pair, Choice::Anywhere).front(), 1'001);
        const QString accent = QString(1'000, u'e') + QStringLiteral("\u0301\u0301") + longRun;
        EXPECT_EQ(DisplayBreaks::breaksIn(accent, Choice::Anywhere).front(), 1'002);

        // At spaces: after a space, each shown line between half the most and the most long.
        const QString prose = repeated(QStringLiteral("a few words of prose "), 30'000);
        const std::vector<qsizetype> breaks = DisplayBreaks::breaksIn(prose, Choice::AtSpaces);
        ASSERT_FALSE(breaks.empty());
        for (const qsizetype at : breaks)
            EXPECT_EQ(prose[at - 1], u' ') << at;
        for (const qsizetype length : shownLengths(breaks)) {
            EXPECT_LE(length, DisplayBreaks::ShownLine);
            EXPECT_GT(length, DisplayBreaks::ShownLine / 2);
        }
    }

    // A document of "ab|cd||ef", each | a break only shown: where each place of the document lies
    // in the text, and back, on either side of the breaks.
    TEST(DisplayBreaks, PositionsMoveBetweenTheDocumentAndItsText)
    {
        QTextDocument document;
        const std::vector<qsizetype> breaks { 2, 4, 4 };
        document.setPlainText(DisplayBreaks::withBreaks(QStringLiteral("abcdef"), breaks));
        DisplayBreaks::mark(&document, breaks);
        ASSERT_EQ(document.toRawText(), QStringLiteral("ab\u2029cd\u2029\u2029ef"));
        const DisplayBreaks::Positions shown(document);
        EXPECT_EQ(shown.inDocument(), (std::vector<qsizetype> { 2, 5, 6 }));
        // Document places 0 to 9, each in the text.
        const std::vector<qsizetype> inText { 0, 1, 2, 2, 3, 4, 4, 4, 5, 6 };
        for (qsizetype at = 0; at < qsizetype(inText.size()); ++at)
            EXPECT_EQ(shown.toText(at), inText[size_t(at)]) << at;
        const struct {
            qsizetype text, start, end;
        } places[] = { { 0, 0, 0 }, { 2, 3, 2 }, { 3, 4, 4 }, { 4, 7, 5 }, { 6, 9, 9 } };
        for (const auto &p : places) {
            EXPECT_EQ(shown.toDocumentStart(p.text), p.start) << p.text;
            EXPECT_EQ(shown.toDocumentEnd(p.text), p.end) << p.text;
        }
        // "bcde" is "b|cd||e" in the document, cut at 2 and 4; "cd" lies between two breaks.
        EXPECT_EQ(shown.toDocument({ 1, 4 }), (vx::Range { 1, 7 }));
        EXPECT_EQ(shown.cutsInside({ 1, 4 }), (std::vector<qsizetype> { 2, 4 }));
        EXPECT_EQ(shown.toDocument({ 2, 2 }), (vx::Range { 3, 2 }));
        EXPECT_TRUE(shown.cutsInside({ 2, 2 }).empty());
        EXPECT_EQ(shown.textOf(QStringView(u"b\u2029cd\u2029\u2029e"), 1), QStringLiteral("bcde"));
    }

    class DisplayBreaksDocument : public ::testing::Test
    {
    protected:
        QString path(const QString &name) const { return folder.filePath(name); }

        QTemporaryDir folder;
        // A file whose long line is between short ones, with CR LF breaks and characters beyond
        // ASCII: what the shown breaks must leave as it is.
        const QString longLine = repeated(QStringLiteral("caf\u00E9 au lait, "), 40'000);
        const QByteArray bytes
            = QStringLiteral("first line\r\n%1\r\nlast line\r\n").arg(longLine).toUtf8();
    };

    // The file with its long line broken, read with the document's window already there (the
    // text is set on this thread) or not yet (a document made ready on a worker), saves as the
    // bytes it was read from; its text, read any way, is the file's.
    TEST_F(DisplayBreaksDocument, ShowsTheLongLineBrokenAndSavesItWhole)
    {
        writeFile(path("one.txt"), bytes);
        for (const Choice choice : { Choice::AtSpaces, Choice::Anywhere }) {
            for (const bool windowFirst : { false, true }) {
                SCOPED_TRACE(testing::Message() << int(choice) << " window first " << windowFirst);
                Document document;
                if (windowFirst)
                    windowOf(&document);
                Document::ReadOptions options;
                options.longLines = choice;
                vx::Error error;
                ASSERT_TRUE(document.readFromFile(path("one.txt"), PlainTextType, &error, options))
                    << error.localizedDescription().toStdString();
                const QTextDocument *text = document.textStorage();
                EXPECT_GT(text->blockCount(), longLine.size() / DisplayBreaks::ShownLine);
                for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
                    EXPECT_LE(block.length() - 1, DisplayBreaks::ShownLine);
                EXPECT_FALSE(document.isDocumentEdited());
                EXPECT_FALSE(text->isUndoAvailable());
                const QString expected
                    = QStringLiteral("first line\n%1\nlast line\n").arg(longLine);
                EXPECT_EQ(document.plainText(), expected);
                EXPECT_EQ(document.text().string(), expected);
                ASSERT_TRUE(document.writeToFile(path("saved.txt"), PlainTextType, &error));
                EXPECT_EQ(readFile(path("saved.txt")), bytes);
                // Read again, it keeps the way it was broken.
                EXPECT_EQ(document.rereadOptions().longLines, choice);
            }
        }
    }

    class DisplayBreaksEditing : public DisplayBreaksDocument
    {
    protected:
        void SetUp() override
        {
            writeFile(path("one.txt"), bytes);
            Document::ReadOptions options;
            options.longLines = Choice::Anywhere;
            windowOf(&document);
            ASSERT_TRUE(document.readFromFile(path("one.txt"), PlainTextType, nullptr, options));
            view = document.textView();
            ASSERT_TRUE(view);
            // The fifth shown line of the long one.
            shown = document.textStorage()->findBlockByNumber(5);
            ASSERT_TRUE(
                shown.charFormat().hasProperty(vx::TextDocumentBridge::DisplayBreakProperty));
        }

        // Where a position of the fifth shown line lies in the file's text (with line feeds): the
        // four shown breaks before it are not in the file.
        static qsizetype inFile(qsizetype position) { return position - 4; }
        QString fileText() const
        {
            return QStringLiteral("first line\n%1\nlast line\n").arg(longLine);
        }

        QByteArray saved()
        {
            vx::Error error;
            EXPECT_TRUE(document.writeToFile(path("saved.txt"), PlainTextType, &error));
            return readFile(path("saved.txt"));
        }

        void select(int from, int to)
        {
            QTextCursor cursor(document.textStorage());
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
        }

        Document document;
        VXTextView *view = nullptr;
        QTextBlock shown;
    };

    TEST_F(DisplayBreaksEditing, TextTypedAtTheEndOfTheLongLineGoesAtItsEndInTheFile)
    {
        const QTextBlock last = document.textStorage()
                                    ->findBlock(document.textStorage()->characterCount() - 1)
                                    .previous();
        select(last.position() - 1, last.position() - 1);
        QTest::keyClicks(view, QStringLiteral("END"));
        EXPECT_EQ(
            saved(), QStringLiteral("first line\r\n%1END\r\nlast line\r\n").arg(longLine).toUtf8());
    }

    // A shown line emptied and typed into: Qt would give the new text the format of the break
    // before it, and a line feed typed there would be taken for one only shown.
    TEST_F(DisplayBreaksEditing, ALineFeedTypedInAnEmptiedShownLineGoesIntoTheFile)
    {
        const int start = shown.position();
        const int end = start + shown.length() - 1;
        select(start, end);
        QTest::keyClick(view, Qt::Key_Delete);
        ASSERT_EQ(document.textStorage()->findBlock(start).length(), 1);
        QTest::keyClicks(view, QStringLiteral("a"));
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClicks(view, QStringLiteral("b"));
        QString expected
            = fileText().left(inFile(start)) + QStringLiteral("a\nb") + fileText().mid(inFile(end));
        EXPECT_EQ(saved(), expected.replace(u'\n', QStringLiteral("\r\n")).toUtf8());

        // Pasted there too.
        select(start, start + 3);
        QTest::keyClick(view, Qt::Key_Delete);
        QApplication::clipboard()->setText(QStringLiteral("c\nd"));
        view->paste();
        EXPECT_TRUE(QString::fromUtf8(saved()).contains(QStringLiteral("c\r\nd")));
    }

    // Backspace at the start of a shown line takes the shown break away, which changes nothing
    // of the file; Undo shows it again, still only shown.
    TEST_F(DisplayBreaksEditing, AShownBreakTakenAwayAndBroughtBackIsStillOnlyShown)
    {
        const int blocks = document.textStorage()->blockCount();
        select(shown.position(), shown.position());
        QTest::keyClick(view, Qt::Key_Backspace);
        EXPECT_EQ(document.textStorage()->blockCount(), blocks - 1);
        EXPECT_EQ(saved(), bytes);
        view->undo();
        EXPECT_EQ(document.textStorage()->blockCount(), blocks);
        EXPECT_EQ(saved(), bytes);
        view->redo();
        EXPECT_EQ(saved(), bytes);
    }

    TEST_F(DisplayBreaksEditing, CopiedTextHoldsNoShownBreak)
    {
        // Two characters, the break before the shown line, and three characters of it.
        select(shown.position() - 3, shown.position() + 3);
        view->copy();
        EXPECT_EQ(
            QApplication::clipboard()->text(), fileText().mid(inFile(shown.position()) - 2, 5));
    }

    // A line too long to lay out at each key that comes in by paste is shown broken too, in the
    // step of the paste, and saved whole.
    TEST_F(DisplayBreaksEditing, APastedLongLineIsShownBrokenAndSavedWhole)
    {
        const int blocks = document.textStorage()->blockCount();
        const QTextBlock last = document.textStorage()->lastBlock().previous();
        select(last.position(), last.position());
        QApplication::clipboard()->setText(longLine + u'\n');
        view->paste();
        // Whole, it would have added one line.
        EXPECT_GT(document.textStorage()->blockCount(), blocks + 1);
        EXPECT_EQ(QString::fromUtf8(saved()).count(longLine + QStringLiteral("\r\n")), 2);
        view->undo();
        EXPECT_EQ(document.textStorage()->blockCount(), blocks);
        EXPECT_EQ(saved(), bytes);
    }

    // What a cleaner cleans is the text: a word of a shown line is that word of the file; a cleaner
    // of lines takes no shown line for a line of its own; lines joined into one too long to lay out
    // at each key are shown broken again, in the same step of the history.
    TEST_F(DisplayBreaksEditing, CleaningTakesTheTextWithoutTheShownBreaks)
    {
        const auto crlf
            = [](QString text) { return text.replace(u'\n', QStringLiteral("\r\n")).toUtf8(); };
        const auto done = [this] {
            return waitFor([this] { return !view->isCleaning() && !view->isSteppingHistory(); });
        };

        const int from = shown.position() + 10;
        select(from, from + 12);
        view->applyCleaner(QStringLiteral("#CONVERT_TO_UPPERCASE"));
        QString expected = fileText();
        expected.replace(inFile(from), 12, expected.mid(inFile(from), 12).toUpper());
        EXPECT_EQ(saved(), crlf(expected));
        EXPECT_EQ(view->selectedRanges(), (QList<vx::Range> { { from, 12 } }));
        view->undo();
        EXPECT_EQ(saved(), bytes);

        // Some shown lines start with the space of "caf\u00E9 au lait, ": no line of the file does.
        select(0, 0);
        view->applyCleaner(QStringLiteral("#TRIM_BEGINNING_OF_LINES"));
        ASSERT_TRUE(done());
        EXPECT_EQ(saved(), bytes);

        const int blocks = document.textStorage()->blockCount();
        view->applyCleaner(QStringLiteral("#1CR_TO_SPACE"));
        ASSERT_TRUE(done());
        EXPECT_EQ(saved(), QStringLiteral("first line %1 last line ").arg(longLine).toUtf8());
        const QTextDocument *text = document.textStorage();
        EXPECT_GE(text->blockCount(), blocks - 3);
        for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
            EXPECT_LE(block.length() - 1, 2 * DisplayBreaks::ShownLine) << block.blockNumber();
        view->undo();
        ASSERT_TRUE(done());
        EXPECT_EQ(saved(), bytes);
        EXPECT_EQ(text->blockCount(), blocks);
    }

    // A paragraph of RTF far longer than a line (300 K characters), every few words bold, and a
    // short one after it.
    class DisplayBreaksRich : public ::testing::Test
    {
    protected:
        DisplayBreaksRich()
        {
            // Each word its own, so that text taken from the wrong place shows.
            QByteArray body;
            for (int i = 0; i < Words; ++i)
                body += (i % 37 == 0 ? "{\\b bold" : "{w") + QByteArray::number(i) + "} ";
            rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24 " + body
                + "\\par short one\\par }";
            writeFile(path("one.rtf"), rtf);
            expected = vx::RtfReader().read(rtf)->text;
        }

        QString path(const QString &name) const { return folder.filePath(name); }

        bool open(Document &document)
        {
            vx::Error error;
            const bool read = document.readFromFile(path("one.rtf"), RtfType, &error);
            EXPECT_TRUE(read) << error.localizedDescription().toStdString();
            return read;
        }

        // Where a place of the block lies in the text, the block being one of the long paragraph
        // (the first): each block up to it starts after a break only shown.
        static qsizetype inText(const QTextBlock &block, qsizetype position)
        {
            return position - block.blockNumber();
        }

        // The text with the characters of the range made upper case, every run keeping its
        // attributes.
        static vx::AttributedString uppercased(const vx::AttributedString &text, vx::Range range)
        {
            vx::AttributedString result = text.attributedSubstring({ 0, range.location });
            text.enumerateAttributes(
                range, [&](const vx::Attributes &attributes, vx::Range run, bool *) {
                    result.append(vx::AttributedString(
                        text.string().mid(run.location, run.length).toUpper(), attributes));
                });
            result.append(
                text.attributedSubstring(vx::Range::fromBounds(range.end(), text.length())));
            return result;
        }

        static void expectShownBroken(const QTextDocument &text)
        {
            EXPECT_GT(text.blockCount(), Words * 6 / DisplayBreaks::ShownLine);
            for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
                EXPECT_LE(block.length() - 1, 2 * DisplayBreaks::ShownLine) << block.blockNumber();
        }

        static constexpr int Words = 45'000;
        const QString RtfType = QString::fromLatin1(vx::ContentTypes::Rtf);
        QTemporaryDir folder;
        QByteArray rtf;
        vx::AttributedString expected;
    };

    // Shown broken after spaces, read with the window already there or not yet: the text, every
    // attribute of it, is the file's, and so is the text saved.
    TEST_F(DisplayBreaksRich, ALongParagraphIsShownBrokenAtSpacesAndSavedWhole)
    {
        for (const bool windowFirst : { false, true }) {
            SCOPED_TRACE(windowFirst ? "window first" : "window after");
            Document document;
            if (windowFirst)
                windowOf(&document);
            ASSERT_TRUE(open(document));
            const QTextDocument *text = document.textStorage();
            expectShownBroken(*text);
            for (QTextBlock block = text->begin().next(); block.isValid(); block = block.next()) {
                if (block.charFormat().hasProperty(vx::TextDocumentBridge::DisplayBreakProperty)) {
                    EXPECT_EQ(text->characterAt(block.position() - 2), u' ') << block.blockNumber();
                }
            }
            EXPECT_FALSE(document.isDocumentEdited());
            EXPECT_FALSE(text->isUndoAvailable());
            EXPECT_EQ(document.text(), expected);
            vx::Error error;
            ASSERT_TRUE(document.writeToFile(path("saved.rtf"), RtfType, &error));
            const std::optional<vx::RichTextDocument> saved
                = vx::RtfReader().read(readFile(path("saved.rtf")));
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->text.string(), expected.string());
        }
    }

    class DisplayBreaksRichEditing : public DisplayBreaksRich
    {
    protected:
        void SetUp() override
        {
            windowOf(&document);
            ASSERT_TRUE(open(document));
            view = document.textView();
            shown = document.textStorage()->findBlockByNumber(5);
            ASSERT_TRUE(
                shown.charFormat().hasProperty(vx::TextDocumentBridge::DisplayBreakProperty));
        }

        void select(int from, int to)
        {
            QTextCursor cursor(document.textStorage());
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
        }

        bool done()
        {
            return waitFor([this] { return !view->isCleaning() && !view->isSteppingHistory(); });
        }

        Document document;
        VXTextView *view = nullptr;
        QTextBlock shown;
    };

    // A word of a shown line cleaned is that word of the text; the whole text cleaned (on the
    // worker, a slice at a time) keeps every attribute and stays shown broken; Undo takes each
    // back.
    TEST_F(DisplayBreaksRichEditing, CleaningKeepsThePlacesAndAttributesOfTheText)
    {
        const int from = shown.position() + 20;
        select(from, from + 14);
        view->applyCleaner(QStringLiteral("#CONVERT_TO_UPPERCASE"));
        const vx::AttributedString oneWord = uppercased(expected, { inText(shown, from), 14 });
        EXPECT_EQ(document.text(), oneWord);
        EXPECT_EQ(view->selectedRanges(), (QList<vx::Range> { { from, 14 } }));

        select(0, 0);
        view->applyCleaner(QStringLiteral("#CONVERT_TO_UPPERCASE"));
        ASSERT_TRUE(done());
        EXPECT_EQ(document.text(), uppercased(expected, { 0, expected.length() }));
        expectShownBroken(*document.textStorage());

        view->undo();
        ASSERT_TRUE(done());
        EXPECT_EQ(document.text(), oneWord);
        view->undo();
        EXPECT_EQ(document.text(), expected);
    }

    TEST_F(DisplayBreaksRichEditing, CopiedRichTextHoldsNoShownBreak)
    {
        select(shown.position() - 3, shown.position() + 3);
        view->copy();
        const QString characters = expected.string().mid(inText(shown, shown.position()) - 2, 5);
        const QMimeData *copied = QApplication::clipboard()->mimeData();
        EXPECT_EQ(copied->text(), characters);
        ASSERT_TRUE(copied->hasHtml());
        QTextDocument pasted;
        pasted.setHtml(copied->html());
        EXPECT_EQ(pasted.toPlainText(), characters);
    }

    // Made plain, the text is shown broken still, its breaks only shown; Undo makes it the rich
    // text it was.
    TEST_F(DisplayBreaksRichEditing, MadePlainAndRichAgainItStaysShownBroken)
    {
        const ScopedSetting noQuestion(DocumentDefaults::DontWarnWhenSwitchingToPlainTextKey, true);
        document.toggleRich();
        ASSERT_FALSE(document.isRichText());
        EXPECT_EQ(document.plainText(), expected.string());
        expectShownBroken(*document.textStorage());
        view->undo();
        ASSERT_TRUE(document.isRichText());
        EXPECT_EQ(document.text(), expected);
        expectShownBroken(*document.textStorage());
    }

    class DisplayBreaksOpening : public DisplayBreaksDocument
    {
    protected:
        void TearDown() override
        {
            DocumentController &controller = DocumentController::sharedDocumentController();
            for (Document *document : controller.documents()) {
                document->textStorage()->setModified(false);
                controller.canCloseDocument(document);
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        vx::ScopedScriptedAlerts alerts;
    };

    // The person is asked how to break the line, once: Cancel opens nothing and tells of no
    // failure; a choice opens the file broken so, and Revert to Saved breaks it so again.
    TEST_F(DisplayBreaksOpening, ThePersonChoosesTheBreakOrNotToOpen)
    {
        DocumentController &controller = DocumentController::sharedDocumentController();
        writeFile(path("one.txt"), bytes);
        for (const bool inBackground : { false, true }) {
            SCOPED_TRACE(inBackground ? "in the background" : "at once");
            const qsizetype asked = alerts->shown().size();
            alerts->enqueue(vx::Alerts::ThirdButton);
            Document *opened = nullptr;
            vx::Error error;
            if (inBackground) {
                bool done = false;
                controller.openDocumentInBackground(
                    path("one.txt"), {}, [&](Document *document, const vx::Error &why) {
                        done = true;
                        opened = document;
                        error = why;
                    });
                ASSERT_TRUE(waitFor([&] { return done; }));
            } else {
                opened = controller.openDocumentWithContentsOfFile(path("one.txt"), false, &error);
            }
            EXPECT_FALSE(opened);
            EXPECT_FALSE(error) << error.localizedDescription().toStdString();
            ASSERT_EQ(alerts->shown().size(), asked + 1);
            EXPECT_TRUE(alerts->shown().constLast().messageText.contains(
                QStringLiteral("\u201cone.txt\u201d has a line of")));
            EXPECT_TRUE(controller.documents().isEmpty());
        }

        alerts->enqueue(vx::Alerts::SecondButton);
        Document *document = controller.openDocumentWithContentsOfFile(path("one.txt"), false);
        ASSERT_TRUE(document);
        const QTextBlock second = document->textStorage()->findBlockByNumber(2);
        EXPECT_EQ(second.length() - 1, DisplayBreaks::ShownLine);
        const qsizetype asked = alerts->shown().size();
        ASSERT_TRUE(document->revertToSaved());
        EXPECT_EQ(alerts->shown().size(), asked);
        EXPECT_EQ(
            document->textStorage()->findBlockByNumber(2).length() - 1, DisplayBreaks::ShownLine);
    }

    // The opening's own Cancel, pressed while the person is asked, ends the opening at once:
    // whatever is answered afterwards, nothing opens.
    TEST_F(DisplayBreaksOpening, TheOpeningsCancelWhileThePersonIsAskedOpensNothing)
    {
        DocumentController &controller = DocumentController::sharedDocumentController();
        writeFile(path("one.txt"), bytes);
        DocumentController::setOpeningProgressDelay(0);
        alerts->enqueue([](const vx::Alert &) {
            QProgressDialog *progress = nullptr;
            waitFor([&progress] {
                for (QWidget *window : QApplication::topLevelWidgets()) {
                    if (window->objectName() == QStringLiteral("openingProgress")
                        && window->isVisible())
                        progress = qobject_cast<QProgressDialog *>(window);
                }
                return progress != nullptr;
            });
            if (progress)
                QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
            return vx::Alerts::FirstButton;
        });
        int done = 0;
        controller.openDocumentInBackground(
            path("one.txt"), {}, [&done](Document *document, const vx::Error &error) {
                ++done;
                EXPECT_FALSE(document);
                EXPECT_FALSE(error);
            });
        const bool ended = waitFor([&done] { return done > 0; });
        DocumentController::setOpeningProgressDelay(1000);
        ASSERT_TRUE(ended);
        EXPECT_EQ(alerts->shown().size(), 1);
        EXPECT_FALSE(controller.isOpening(path("one.txt")));
        QCoreApplication::processEvents();
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(controller.documents().isEmpty());
    }

} // namespace

} // namespace displaybreaks_cases
