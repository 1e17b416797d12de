// The clipboard workspace offscreen, on the application's own clipboard: what it reads at
// start-up, what it gives back at quit, and its mode, zoom, skin, saving and printing.

#include "src/documents/workspace/clipboardtext.h"
#include "src/documents/workspace/clipboardworkspace.h"
#include "src/documents/workspace/clipworkspacedefaults.h"

#include "src/documents/find/textfinderview.h"
#include "src/documents/ruler/textruler.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/documenttoolbar.h"
#include "src/documents/window/vxeditwindow.h"
#include "tests/src/documents/documents_test_support.h"
#include "tests/support/fulldisk.h"
#include "tests/support/nestedhtml.h"
#include "tests/support/shortcutclashes.h"

#include "common/foundation/lineconverter.h"
#include "model/attributedstringpasteboard.h"
#include "platform/core/attributes.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/pasteboard.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfwriter.h"
#include "platform/gui/alerts.h"
#include "platform/gui/filepanels.h"
#include "platform/gui/htmlcodec.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace clipboardworkspace_cases
{

namespace
{

    using documents_test::ScopedSetting;
    using namespace ClipWorkspaceDefaults;

    // The pasteboard's type names as QStrings, used both to fill an item and to look up what came
    // back, so a case writes and reads under the same key.
    const QString TextType = QString::fromLatin1(vx::PasteboardTypeString);
    const QString RtfType = QString::fromLatin1(vx::PasteboardTypeRTF);
    const QString RtfdType = QString::fromLatin1(vx::PasteboardTypeRTFD);

    // Helvetica 12 in bold. The weight serves as the marker of the tests: text that came through a
    // rich form is bold at its first letter, text that came from the plain form is not.
    vx::AttributedString boldText(const QString &text)
    {
        return vx::AttributedString(
            text, documents_test::fontAttributes(QStringLiteral("Helvetica"), 12, true));
    }

    // Puts one item of these types and data on the clipboard.
    void putOnClipboard(const QList<std::pair<QString, QByteArray>> &entries)
    {
        // The entries go into one item, so they are several forms of the same content and the
        // reader has to choose among them.
        vx::PasteboardItem item;
        for (const auto &[type, data] : entries)
            item.setData(data, type);
        // A negative result means the clipboard was not taken. ASSERT leaves just this helper, so
        // the calling test is marked failed but runs on.
        ASSERT_GE(vx::Pasteboard::general().replaceContents({ item }), 0);
    }

    // Goes through Qt's clipboard and a raw MIME name instead of the pasteboard class, which is
    // how content of another application arrives. The clipboard takes ownership of the QMimeData,
    // so it is not deleted here.
    void putMimeOnClipboard(const QString &mimeType, const QByteArray &data)
    {
        auto *mime = new QMimeData;
        mime->setData(mimeType, data);
        QApplication::clipboard()->setMimeData(mime);
    }

    // Reads the clipboard itself, not the workspace's view, so line breaks show up as they were
    // written: "\r\n" stays two characters here while text() has "\n".
    QString clipboardPlainText()
    {
        return vx::Pasteboard::general().stringForType(TextType);
    }

    // Each test begins with an empty clipboard and fills it before calling start(), because the
    // workspace reads the clipboard during startup. What a test asserts after shutdown() is what
    // the workspace put back or left alone.
    class ClipboardWorkspaceTest : public ::testing::Test
    {
    protected:
        void SetUp() override { QApplication::clipboard()->clear(); }

        // Makes a workspace in the wanted mode and runs its startup. The returned reference is
        // good until the next start() or a reset of m_workspace, both of which destroy the
        // workspace behind it. Nothing here calls shutdown(), so a test that needs the clipboard
        // or settings written back calls it itself.
        ClipboardWorkspace &start(bool rich = true)
        {
            // The mode has to be in the settings before the workspace is built and started.
            // emplace() destroys the setting of an earlier start() before it makes the new one, so
            // the two never overlap.
            m_rich.emplace(IsRichFormatKey, rich);
            // The new workspace is built before the assignment destroys the old one, so for a
            // moment both exist. Tests that launch repeatedly and want the old one gone first
            // reset m_workspace themselves.
            m_workspace = std::make_unique<ClipboardWorkspace>();
            m_workspace->startup();
            return *m_workspace;
        }
        // The view's text with "\n" between paragraphs, whatever breaks the clipboard had. It
        // needs a start() before it, since it dereferences m_workspace unchecked.
        QString text() const { return m_workspace->textView()->toPlainText(); }

        // Declared before m_workspace, so it is destroyed after it: the mode setting is still in
        // force while the workspace is torn down.
        std::optional<ScopedSetting> m_rich;
        std::unique_ptr<ClipboardWorkspace> m_workspace;
    };

    // The text of each form names its source, so the string alone tells which form was read, and
    // the weight tells whether its attributes came along.
    TEST_F(ClipboardWorkspaceTest, ARichWorkspaceReadsTheRichestTypeAPlainOneOnlyThePlainText)
    {
        const vx::AttributedString rtfd = boldText(QStringLiteral("from RTFD"));
        struct Case {
            const char *name;
            bool rich;
            QList<std::pair<QString, QByteArray>> entries;
            QString expected;
            bool bold;
        };
        // The last case has RTF with an unclosed group and a bold run. Expecting "from text"
        // without bold shows that nothing of the half-readable RTF is kept, neither its word
        // "broken" nor its weight.
        const QList<Case> cases {
            { "RTFD before RTF and text", true,
                { { RtfdType, vx::Rtfd::flatten(rtfd) },
                    { RtfType, vx::RtfWriter().write(boldText(QStringLiteral("from RTF"))) },
                    { TextType, QByteArray("from text") } },
                QStringLiteral("from RTFD"), true },
            { "RTF before text", true,
                { { RtfType, vx::RtfWriter().write(boldText(QStringLiteral("from RTF"))) },
                    { TextType, QByteArray("from text") } },
                QStringLiteral("from RTF"), true },
            { "plain workspace takes the text", false,
                { { RtfdType, vx::Rtfd::flatten(rtfd) },
                    { RtfType, vx::RtfWriter().write(boldText(QStringLiteral("from RTF"))) },
                    { TextType, QByteArray("from text") } },
                QStringLiteral("from text"), false },
            { "unreadable RTF falls back to the text", true,
                { { RtfType, QByteArray("{\\rtf1 \\b broken") },
                    { TextType, QByteArray("from text") } },
                QStringLiteral("from text"), false },
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Takes up what is logged while the case runs; no expectation is made on it.
            vx::LogCapture quiet;
            putOnClipboard(c.entries);
            ClipboardWorkspace &workspace = start(c.rich);
            EXPECT_EQ(text(), c.expected);
            // The mode follows the setting, not the form that was read: the case that falls back
            // to plain text still ends in a rich workspace.
            EXPECT_EQ(workspace.isRichText(), c.rich);
            const vx::AttributedString read = workspace.textView()->attributedText();
            EXPECT_EQ(documents_test::fontAt(read, 0).bold, c.bold);
        }
    }

    // HTML is the single form offered here, so there is no RTF or plain text for the workspace to
    // fall back on.
    TEST_F(ClipboardWorkspaceTest, HtmlFromAnotherApplicationReadsAsRichText)
    {
        putMimeOnClipboard(QStringLiteral("text/html"),
            QByteArray("<html><body><p><b>Bold</b> and plain</p></body></html>"));
        ClipboardWorkspace &workspace = start();
        EXPECT_EQ(text(), QStringLiteral("Bold and plain"));
        EXPECT_TRUE(documents_test::fontAt(workspace.textView()->attributedText(), 0).bold);
        // Index 5 is the "a" of "and": "Bold" takes 0 to 3 and the space 4. The bold of the <b>
        // element must have ended by then.
        EXPECT_FALSE(documents_test::fontAt(workspace.textView()->attributedText(), 5).bold);
    }

    // HTML nested far deeper than Qt's reader takes in good time, on the clipboard at start:
    // the workspace opens with its text, nested no deeper than Qt reads quickly.
    TEST_F(ClipboardWorkspaceTest, DeeplyNestedHtmlOnTheClipboardReadsBoundedWithItsText)
    {
        for (const vxtest::NestedHtml &kind : vxtest::nestedHtmlKinds()) {
            SCOPED_TRACE(kind.name);
            // 20000 levels of nesting for each kind of element the support code offers.
            const QString html = vxtest::nestedHtml(kind, 20000);
            putMimeOnClipboard(QStringLiteral("text/html"), html.toUtf8());
            // Calls the clipboard reader directly, without a window, so each kind is tested on the
            // reading alone. The whole workspace is started once, after the loop.
            const std::optional<ClipboardText::Read> read
                = ClipboardText::read(vx::Pasteboard::general(), true);
            ASSERT_TRUE(read.has_value());
            const QString &string = read->text.string();
            // The three pieces must be present in document order. If "deep text" were lost,
            // indexOf() would give -1, which is greater than no index, and the first comparison
            // would fail; a lost "After" fails the second the same way.
            const qsizetype deep = string.indexOf(QLatin1String("deep text"));
            EXPECT_GT(deep, string.indexOf(QLatin1String("Before")));
            EXPECT_GT(string.indexOf(QLatin1String("After")), deep);
        }
        // The clipboard still holds the HTML of the last kind in the loop, so that is what this
        // workspace opens with.
        ClipboardWorkspace &workspace = start();
        EXPECT_TRUE(text().contains(QLatin1String("deep text")));
        // Measured on the document the view really holds, so markup flattened by the reader but
        // nested again on insertion would be noticed.
        EXPECT_LE(
            vxtest::documentNesting(*workspace.textView()->document()), vx::Html::MaxHtmlNesting);
    }

    // The view works with "\n" alone; the workspace remembers which break the clipboard used and
    // applies it again when it writes. For "one\r\ntwo\r\n" the view shows "one\ntwo\n", the
    // cleaner makes "ONE\nTWO\n", and shutdown gives back "ONE\r\nTWO\r\n".
    TEST_F(ClipboardWorkspaceTest, TheLineFormatOfTheClipboardComesBackAtQuit)
    {
        struct Case {
            QString clipboard;
            qint64 format;
            QString shown;
            QString writtenBack;
        };
        // Text without any break gives no hint of a format, and LF is then expected.
        const QList<Case> cases {
            { QStringLiteral("one\r\ntwo\r\n"), LineFormatCRLF, QStringLiteral("one\ntwo\n"),
                QStringLiteral("ONE\r\nTWO\r\n") },
            { QStringLiteral("one\rtwo"), LineFormatCR, QStringLiteral("one\ntwo"),
                QStringLiteral("ONE\rTWO") },
            { QStringLiteral("no break"), LineFormatLF, QStringLiteral("no break"),
                QStringLiteral("NO BREAK") },
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.clipboard.toStdString());
            QApplication::clipboard()->setText(c.clipboard);
            ClipboardWorkspace &workspace = start(false);
            EXPECT_EQ(workspace.lineFormat(), c.format);
            EXPECT_EQ(text(), c.shown);
            workspace.textView()->selectAll();
            // The edit matters: with unchanged text, breaks found on the clipboard afterwards
            // could simply be the ones put there at the start.
            workspace.applyCleaner(QStringLiteral("#CONVERT_TO_UPPERCASE"));
            workspace.shutdown();
            EXPECT_EQ(clipboardPlainText(), c.writtenBack);
        }
    }

    // Launch after launch, a rich workspace keeps the clipboard's text: untouched it gives back
    // what it found, every form as it came; edited, the plain text with the breaks it came with
    // and the rich text with paragraph marks (never carriage-return characters), even where the
    // rich text it was given carried them.
    TEST_F(ClipboardWorkspaceTest, ARichWorkspaceKeepsCrlfTextAcrossLaunches)
    {
        // The empty line in the middle makes two breaks in a row, "\r\n\r\n", which must be shown
        // as "\n\n". Treating "\r" and "\n" as separate breaks would double them, and merging
        // neighbours would lose the empty line.
        const QString crlf = QStringLiteral("one\r\ntwo\r\n\r\nfour");
        vx::AttributedString carried(
            crlf, documents_test::fontAttributes(QStringLiteral("Helvetica"), 12));
        // Two starting points: in the first the workspace has to make rich text from plain text,
        // in the second the RTF itself was written from a string with carriage returns in it.
        const QList<std::pair<const char *, QList<std::pair<QString, QByteArray>>>> starts {
            { "plain text only", { { TextType, crlf.toUtf8() } } },
            { "RTF carrying the carriage returns",
                { { RtfType, vx::RtfWriter().write(carried) }, { TextType, crlf.toUtf8() } } },
        };
        for (const auto &[name, entries] : starts) {
            SCOPED_TRACE(name);
            putOnClipboard(entries);
            // A copy of the item as the clipboard gives it before the first launch. The untouched
            // launches are compared with it type by type.
            const vx::PasteboardItem given = vx::Pasteboard::general().items().value(0);
            // Launches 0 and 1 leave the text alone, 2 and 3 edit it. Launch 2 still opens with
            // the lower-case text and writes it in capitals; launch 3 is the first to open with
            // what an edited workspace gave back, hence the "launch > 2" below.
            for (int launch = 0; launch < 4; ++launch) {
                SCOPED_TRACE(launch);
                const bool edited = launch >= 2;
                ClipboardWorkspace &workspace = start(true);
                EXPECT_EQ(text(),
                    launch > 2 ? QStringLiteral("ONE\nTWO\n\nFOUR")
                               : QStringLiteral("one\ntwo\n\nfour"));
                if (edited) {
                    workspace.textView()->selectAll();
                    workspace.applyCleaner(QStringLiteral("#CONVERT_TO_UPPERCASE"));
                }
                workspace.shutdown();
                // Destroys the workspace before the clipboard is looked at and before the next
                // launch, so what is read has to live on without it, as after a real quit.
                m_workspace.reset();
                if (!edited) {
                    // Bytes are compared, not the text they stand for: an RTF form written anew
                    // with the same look would fail.
                    const vx::PasteboardItem back = vx::Pasteboard::general().items().value(0);
                    for (const auto &[type, data] : given.entries())
                        EXPECT_EQ(back.dataForType(type), data) << type.toStdString();
                    continue;
                }
                // Changing the case leaves "\r\n" as it is, so this is the starting text in
                // capitals with its breaks in the same places.
                EXPECT_EQ(clipboardPlainText(), crlf.toUpper());
                // Takes the rich text out of the item with the pasteboard's own reader, the way a
                // pasting program would, since the plain form was checked separately above.
                std::optional<vx::AttributedString> rich
                    = VXAttributedStringPasteboard::attributedStringFromItem(
                        vx::Pasteboard::general().items().value(0));
                ASSERT_TRUE(rich);
                // Here the breaks are plain "\n". The same edited text is therefore on the
                // clipboard with two kinds of breaks, one for each form.
                EXPECT_EQ(rich->string(), QStringLiteral("ONE\nTWO\n\nFOUR"));
            }
        }
    }

    // Rich text copied from a Qt application comes as HTML whose styled runs name only what they
    // change; each run goes back to the clipboard in the family and size it was shown in.
    TEST_F(ClipboardWorkspaceTest, RichTextFromAQtApplicationKeepsTheFontOfEveryRun)
    {
        // createMimeDataFromSelection() is protected in QTextEdit; the using declaration makes it
        // callable, so the test gets the very data a copy would produce without touching the
        // clipboard.
        struct Source : QTextEdit {
            using QTextEdit::createMimeDataFromSelection;
        } source;
        source.setHtml(QStringLiteral("Some <b>bold</b> and <i>italic</i> text"));
        source.selectAll();
        // The caller owns the data this returns. Its HTML is passed on below, and the other
        // formats stay off the clipboard, so the workspace has to read the HTML.
        std::unique_ptr<QMimeData> copied(source.createMimeDataFromSelection());
        ASSERT_TRUE(copied->hasHtml());
        putMimeOnClipboard(QStringLiteral("text/html"), copied->html().toUtf8());

        ClipboardWorkspace &workspace = start();
        ASSERT_EQ(text(), QStringLiteral("Some bold and italic text"));
        // No edit is made, so this checks that showing the text and giving it back does not change
        // a font by itself.
        workspace.shutdown();
        const std::optional<vx::AttributedString> back
            = VXAttributedStringPasteboard::attributedStringFromItem(
                vx::Pasteboard::general().items().value(0));
        ASSERT_TRUE(back);
        ASSERT_EQ(back->string(), QStringLiteral("Some bold and italic text"));
        // Shown in the applications' font, as the copying application showed them.
        const QString plainFamily = QGuiApplication::font().family();
        // The expected size is taken from the running application instead of a fixed number, since
        // it depends on the platform the test runs on.
        const double plainSize = QGuiApplication::font().pointSizeF();
        const struct {
            const char *word;
            bool bold, italic;
        } runs[] = { { "Some", false, false }, { "bold", true, false }, { "and", false, false },
            { "italic", false, true }, { "text", false, false } };
        for (const auto &run : runs) {
            SCOPED_TRACE(run.word);
            // The font at the first letter of the word. The whole string was asserted above, so
            // each word is found and the index is not -1.
            const vx::Font font
                = documents_test::fontAt(*back, back->string().indexOf(QLatin1String(run.word)));
            EXPECT_EQ(font.family, plainFamily);
            // Compared exactly, with no tolerance: a size that went through rounding or a pixel
            // conversion on the way would fail.
            EXPECT_EQ(font.pointSize, plainSize);
            EXPECT_EQ(font.bold, run.bold);
            EXPECT_EQ(font.italic, run.italic);
        }
    }

    // What other applications paste rich text from: HTML. An untouched workspace gives the
    // clipboard back as the copying application left it; an edited one in HTML (and RTF) of its
    // own, bold and italic where the text has them.
    TEST_F(ClipboardWorkspaceTest, TheClipboardGoesBackWithHtmlUntouchedAsItCame)
    {
        QTextEdit source;
        source.setHtml(QStringLiteral("Some <b>bold</b> and <i>italic</i> text"));
        source.selectAll();
        source.copy();
        // Copied into a byte array at once, because the QMimeData belongs to the clipboard and
        // cannot be relied on after the next copy.
        const QByteArray copiedHtml = QApplication::clipboard()->mimeData()->data("text/html");
        ASSERT_FALSE(copiedHtml.isEmpty());
        const struct {
            const char *name;
            bool rich;
            bool edit;
        } cases[] = {
            { "rich, untouched", true, false },
            { "plain, untouched", false, false },
            { "rich, edited", true, true },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            // Copied anew for each case, so none starts from what the workspace of the case before
            // put on the clipboard.
            source.selectAll();
            source.copy();
            ClipboardWorkspace &workspace = start(c.rich);
            ASSERT_EQ(text(), QStringLiteral("Some bold and italic text"));
            if (c.edit) {
                workspace.textView()->selectAll();
                workspace.applyCleaner(QStringLiteral("#CONVERT_TO_UPPERCASE"));
            }
            workspace.shutdown();
            m_workspace.reset();
            const QMimeData *back = QApplication::clipboard()->mimeData();
            // This holds for the plain workspace too. It shows just the text, yet when nothing was
            // edited it must not strip the HTML from the clipboard.
            ASSERT_TRUE(back->hasHtml()) << back->formats().join(u' ').toStdString();
            if (!c.edit) {
                EXPECT_EQ(back->data("text/html"), copiedHtml);
                EXPECT_EQ(back->text(), QStringLiteral("Some bold and italic text"));
                continue;
            }
            // The HTML of an edited workspace is its own, so its markup is not compared. It is
            // read into a fresh document, and the text and formats that result are what count.
            QTextDocument pasted;
            pasted.setHtml(back->html());
            ASSERT_EQ(pasted.toPlainText(), QStringLiteral("SOME BOLD AND ITALIC TEXT"));
            // charFormat() describes the character before the cursor, so the cursor goes one past
            // the word's start. "BOLD" begins at 5 in "SOME BOLD AND ITALIC TEXT"; position 6
            // gives the format of its "B", whereas 5 would give that of the space.
            const auto formatOf = [&pasted](const QString &word) {
                QTextCursor cursor(&pasted);
                cursor.setPosition(int(pasted.toPlainText().indexOf(word)) + 1);
                return cursor.charFormat();
            };
            // Any weight from DemiBold up counts as bold, so the check does not hang on one exact
            // number.
            EXPECT_TRUE(formatOf(QStringLiteral("BOLD")).fontWeight() >= QFont::DemiBold);
            EXPECT_FALSE(formatOf(QStringLiteral("SOME")).fontWeight() >= QFont::DemiBold);
            EXPECT_TRUE(formatOf(QStringLiteral("ITALIC")).fontItalic());
            EXPECT_FALSE(formatOf(QStringLiteral("TEXT")).fontItalic());
            EXPECT_EQ(back->text(), QStringLiteral("SOME BOLD AND ITALIC TEXT"));
        }
    }

    // The plain text given back with cleaned rich text reads as the rich text looks, as the
    // plain text the copying application gave did: list items keep their bullets and a table
    // row stays one line of tab-separated cells.
    TEST_F(ClipboardWorkspaceTest, ThePlainTextGivenBackKeepsBulletsAndTableRows)
    {
        putMimeOnClipboard(QStringLiteral("text/html"),
            QByteArray("<html><body><p>Intro</p><ul><li>first item</li><li>second</li></ul>"
                       "<table><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td>b2</td></tr>"
                       "</table><p>End</p></body></html>"));
        ClipboardWorkspace &workspace = start(true);
        workspace.textView()->selectAll();
        // The edit makes the workspace write a plain form of its own. Here the clipboard was given
        // HTML without any plain text, so the bullets and tabs below cannot be left over from the
        // source.
        workspace.applyCleaner(QStringLiteral("#CONVERT_TO_UPPERCASE"));
        workspace.shutdown();
        m_workspace.reset();
        const QString back = clipboardPlainText();
        // Empty lines are dropped, so the spacing between paragraphs, list and table is left open;
        // the contents of each line and the first and last lines are fixed.
        const QStringList lines = back.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(lines.contains(QStringLiteral("\u2022 FIRST ITEM"))) << back.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("\u2022 SECOND"))) << back.toStdString();
        // contains() compares whole lines, so both cells have to be on one line with a single tab
        // between them and nothing after the second.
        EXPECT_TRUE(lines.contains(QStringLiteral("A1\tB1"))) << back.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("A2\tB2"))) << back.toStdString();
        // On a string list, startsWith() compares the whole first entry, so the first line is
        // exactly "INTRO".
        EXPECT_TRUE(lines.startsWith(QStringLiteral("INTRO"))) << back.toStdString();
        EXPECT_EQ(lines.last(), QStringLiteral("END"));
    }

    // Begins with plain text and makes it bold in the view, so the weight found on the clipboard
    // afterwards can come from nowhere but the workspace. The text has no image.
    TEST_F(ClipboardWorkspaceTest, RichTextGoesBackWithItsAttributesAndImagesAsRTFD)
    {
        QApplication::clipboard()->setText(QStringLiteral("plain"));
        ClipboardWorkspace &workspace = start();
        workspace.textView()->selectAll();
        // Changing the format alone counts as an edit: the characters stay the same, and the rich
        // form still has to be written anew.
        workspace.textView()->setFontWeight(QFont::Bold);
        workspace.shutdown();
        std::optional<vx::AttributedString> back
            = VXAttributedStringPasteboard::attributedStringFromItem(
                vx::Pasteboard::general().items().value(0));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->string(), QStringLiteral("plain"));
        EXPECT_TRUE(documents_test::fontAt(*back, 0).bold);
        // The RTFD type is not offered for text without an attachment.
        EXPECT_FALSE(vx::Pasteboard::general().types().contains(RtfdType));
    }

    // SetUp cleared the clipboard, so the workspace starts with no text. Something copied while it
    // is open must survive its quit; writing back an empty text would wipe it out.
    TEST_F(ClipboardWorkspaceTest, AnEmptyWorkspaceLeavesTheClipboardAlone)
    {
        ClipboardWorkspace &workspace = start();
        ASSERT_TRUE(text().isEmpty());
        QApplication::clipboard()->setText(QStringLiteral("copied meanwhile"));
        workspace.shutdown();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("copied meanwhile"));
    }

    // The setting is an index into a table of zoom steps: 3 gives 200% and 5 gives 800%, while 7
    // and -1 lie outside and give 100%.
    TEST_F(ClipboardWorkspaceTest, ZoomSettingOutsideTheTableOpensAtOneHundredPercent)
    {
        for (const auto &[index, scale, item] :
            { std::tuple { 7, 1.0, "100%" }, std::tuple { -1, 1.0, "100%" },
                std::tuple { 3, 2.0, "200%" }, std::tuple { 5, 8.0, "800%" } }) {
            SCOPED_TRACE(index);
            ScopedSetting zoom(DefaultZoomKey, qint64(index));
            ClipboardWorkspace &workspace = start();
            EXPECT_DOUBLE_EQ(workspace.scaleFactor(), scale);
            // The factor and the popup are checked side by side, because a bad index could leave
            // the popup blank or on another step even when the view's scale is right.
            auto *popup = workspace.window()->findChild<QComboBox *>(QStringLiteral("zoomPopup"));
            ASSERT_TRUE(popup);
            EXPECT_EQ(popup->currentText(), QString::fromLatin1(item));
        }
    }

    TEST_F(ClipboardWorkspaceTest, SkinsColourTheFrameAndOtherValuesKeepTheColourItHas)
    {
        {
            // At start-up the value 0 means no skin, and the frame takes the background colour of
            // the text view. The inner scope ends this setting before the next one is made for the
            // same key.
            ScopedSetting none(BorderKey, qint64(0));
            ClipboardWorkspace &workspace = start();
            EXPECT_EQ(
                workspace.frameColor(), workspace.textView()->palette().color(QPalette::Base));
        }
        ScopedSetting skin(BorderKey, qint64(2));
        ClipboardWorkspace &workspace = start();
        EXPECT_EQ(workspace.frameColor(), QColor(QStringLiteral("#A3593A")));
        vx::UserDefaults::standard().setInteger(3, BorderKey);
        // The setting is changed directly in the defaults, so the workspace learns of it from this
        // notification.
        vx::NotificationCenter::local().post(SkinChangedNotification);
        EXPECT_EQ(workspace.frameColor(), QColor(QStringLiteral("#DDDDDD")));
        vx::UserDefaults::standard().setInteger(0, BorderKey);
        vx::NotificationCenter::local().post(SkinChangedNotification);
        // A value of 0 sent to a running workspace keeps the last colour, here that of skin 3,
        // unlike 0 at start-up, which gave the view's background.
        EXPECT_EQ(workspace.frameColor(), QColor(QStringLiteral("#DDDDDD")));
    }

    TEST_F(ClipboardWorkspaceTest, ConvertingToPlainTextAsksAndIsOneUndoStep)
    {
        vx::ScopedScriptedAlerts alerts;
        putOnClipboard(
            { { RtfType, vx::RtfWriter().write(boldText(QStringLiteral("Bold text"))) } });
        ClipboardWorkspace &workspace = start();

        // Alerts are answered from a queue, so the answer has to be queued before the call that
        // asks. The second button declines: the call returns false, and mode and bold stay.
        alerts->enqueue(vx::Alerts::SecondButton);
        EXPECT_FALSE(workspace.convertToPlainText());
        EXPECT_TRUE(workspace.isRichText());
        EXPECT_TRUE(documents_test::fontAt(workspace.textView()->attributedText(), 0).bold);
        ASSERT_EQ(alerts->shown().size(), 1);
        EXPECT_EQ(alerts->shown().first().messageText, QStringLiteral("Convert to Plain Text?"));

        alerts->enqueue(vx::Alerts::FirstButton);
        EXPECT_TRUE(workspace.convertToPlainText());
        EXPECT_FALSE(workspace.isRichText());
        EXPECT_FALSE(documents_test::fontAt(workspace.textView()->attributedText(), 0).bold);
        // The name the undo command carries for this step, which covers both the mode and the
        // attributes.
        EXPECT_EQ(workspace.textView()->undoActionName(), QStringLiteral("Make Plain Text"));

        // One undo has to bring back the mode together with the bold. Were they separate steps,
        // one of the two checks below would fail.
        workspace.textView()->undo();
        EXPECT_TRUE(workspace.isRichText());
        EXPECT_TRUE(documents_test::fontAt(workspace.textView()->attributedText(), 0).bold);

        {
            // With this setting on, the switch asks nothing. No answer is queued for it, and the
            // count of alerts stays at the two from before.
            ScopedSetting dontWarn(QStringLiteral("AppDontWarnWhenSwitchingToPlainText"), true);
            workspace.toggleRich();
        }
        EXPECT_FALSE(workspace.isRichText());
        EXPECT_EQ(alerts->shown().size(), 2);
        workspace.changeLineEndingFormat(LineFormatCRLF);
        workspace.toggleRich();
        EXPECT_TRUE(workspace.isRichText());
        // Going back to rich text drops the CRLF chosen while the text was plain; the format
        // becomes LF.
        EXPECT_EQ(workspace.lineFormat(), LineFormatLF);
    }

    // The ruler is shown when the text is rich and the setting is on. The first part tries the
    // combinations at launch; the second follows one setting through two launches to see what each
    // quit writes.
    TEST_F(ClipboardWorkspaceTest, TheRulerShowsForRichTextAsTheSettingSaysAndItsVisibilityIsKept)
    {
        struct Case {
            const char *name;
            bool rich;
            bool showRuler;
            bool shown;
        };
        const Case cases[] = {
            { "rich", true, true, true },
            { "rich, setting off", true, false, false },
            { "plain", false, true, false },
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ScopedSetting setting(ShowRulerKey, c.showRuler);
            ClipboardWorkspace &workspace = start(c.rich);
            VXTextView *view = workspace.textView();
            // isHidden() tells the ruler's own state. isVisible() would also be false whenever the
            // window around it is not shown.
            EXPECT_EQ(!view->ruler()->isHidden(), c.shown);
            QAction *item = workspace.window()->findChild<QAction *>(QStringLiteral("toggleRuler"));
            ASSERT_TRUE(item);
            // The menu item depends on the mode alone: with the setting off it stays enabled in a
            // rich workspace, so the ruler can still be called up.
            EXPECT_EQ(item->isEnabled(), c.rich);
        }

        ScopedSetting setting(ShowRulerKey, true);
        {
            // Hidden from the menu in a rich workspace: kept hidden for the next launch.
            ClipboardWorkspace &workspace = start();
            workspace.window()->findChild<QAction *>(QStringLiteral("toggleRuler"))->trigger();
            EXPECT_TRUE(workspace.textView()->ruler()->isHidden());
            workspace.shutdown();
            EXPECT_FALSE(vx::UserDefaults::standard().boolForKey(ShowRulerKey));
        }
        {
            // Shown again, and gone while the text is plain, which does not change the setting.
            ClipboardWorkspace &workspace = start();
            // The first workspace kept the ruler hidden, and this launch has to have read that.
            EXPECT_TRUE(workspace.textView()->ruler()->isHidden());
            workspace.window()->findChild<QAction *>(QStringLiteral("toggleRuler"))->trigger();
            ScopedSetting dontWarn(QStringLiteral("AppDontWarnWhenSwitchingToPlainText"), true);
            workspace.toggleRich();
            EXPECT_TRUE(workspace.textView()->ruler()->isHidden());
            // Undoing the switch makes the text rich again, and the ruler returns without the menu
            // item being used.
            workspace.textView()->undo();
            EXPECT_FALSE(workspace.textView()->ruler()->isHidden());
            // Quits while the text is plain and the ruler therefore hidden. The setting must still
            // say shown: what is kept is the choice made in rich text, not the ruler's state at
            // quit.
            workspace.toggleRich();
            workspace.shutdown();
            EXPECT_TRUE(vx::UserDefaults::standard().boolForKey(ShowRulerKey));
        }
    }

    TEST_F(ClipboardWorkspaceTest, SavesRichTextAsRTFImagesAsRTFDAndPlainTextWithItsLineBreaks)
    {
        QTemporaryDir folder;
        vx::ScopedScriptedFilePanels panels;

        QApplication::clipboard()->setText(QStringLiteral("a\r\nb"));
        ClipboardWorkspace &plain = start(false);
        EXPECT_EQ(plain.saveExtension(), QStringLiteral("txt"));
        // The panel answers with a name that has no extension; the workspace adds the one from
        // saveExtension(), so the file written is clip.txt.
        panels->enqueueSave(folder.filePath(QStringLiteral("clip")));
        ASSERT_TRUE(plain.saveDocument());
        EXPECT_EQ(documents_test::readFile(folder.filePath(QStringLiteral("clip.txt"))),
            QByteArray("a\r\nb"));
        // Saving to a file leaves the clipboard as it was.
        EXPECT_EQ(clipboardPlainText(), QStringLiteral("a\r\nb"));
        // Saved again under the name without its extension: the file it ends with is replaced
        // only when the person says so.
        {
            vx::ScopedScriptedAlerts alerts;
            // Other contents than the workspace would write, so a replacement despite the refusal
            // would show in the file.
            documents_test::writeFile(folder.filePath(QStringLiteral("clip.txt")), "kept");
            panels->enqueueSave(folder.filePath(QStringLiteral("clip")));
            alerts->enqueue(vx::Alerts::SecondButton);
            EXPECT_FALSE(plain.saveDocument());
            ASSERT_EQ(alerts->shown().size(), 1);
            EXPECT_EQ(alerts->shown()[0].messageText,
                QStringLiteral("\u201cclip.txt\u201d already exists. Do you want to replace it?"));
            EXPECT_EQ(documents_test::readFile(folder.filePath(QStringLiteral("clip.txt"))),
                QByteArray("kept"));
        }

        putOnClipboard({ { RtfType, vx::RtfWriter().write(boldText(QStringLiteral("rich"))) } });
        // This start() destroys the plain workspace, so the reference from the first part must not
        // be used from here on.
        ClipboardWorkspace &rich = start();
        EXPECT_EQ(rich.saveExtension(), QStringLiteral("rtf"));
        ASSERT_TRUE(rich.saveToPath(folder.filePath(QStringLiteral("rich.rtf"))));
        EXPECT_TRUE(documents_test::readFile(folder.filePath(QStringLiteral("rich.rtf")))
                        .startsWith("{\\rtf1"));

        // A text with an image: RTF would drop it, so it goes into an RTFD folder.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The picture goes in as a data URL, so its bytes travel inside the text and need no file
        // of their own.
        rich.textView()->textCursor().insertImage(
            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
        // The extension is worked out from the present contents: the same workspace answered "rtf"
        // before the image was inserted.
        EXPECT_EQ(rich.saveExtension(), QStringLiteral("rtfd"));
        const QString rtfd = folder.filePath(QStringLiteral("rich.rtfd"));
        ASSERT_TRUE(rich.saveToPath(rtfd));
        std::optional<vx::RichTextDocument> saved = vx::Rtfd::readFolder(rtfd);
        ASSERT_TRUE(saved);
        // An image is one attachment character in the string, so finding it after reading the
        // folder back shows the picture's place in the text was kept.
        EXPECT_TRUE(saved->text.string().contains(QChar(vx::AttachmentCharacter)));
    }

    TEST_F(ClipboardWorkspaceTest, AFailedSaveIsLoggedAndChangesNothing)
    {
        QApplication::clipboard()->setText(QStringLiteral("keep me"));
        ClipboardWorkspace &workspace = start(false);
        // Made after the start, so the message found below comes from the save and not from the
        // launch.
        vx::LogCapture log;
        EXPECT_FALSE(workspace.saveToPath(QStringLiteral("/nonexistent-folder/clip.txt")));
        EXPECT_TRUE(log.contains(QStringLiteral("could not save: ")));
        // Neither the view nor the clipboard may suffer from the failed save: the text has to be
        // there for another try.
        EXPECT_EQ(text(), QStringLiteral("keep me"));
        EXPECT_EQ(clipboardPlainText(), QStringLiteral("keep me"));
    }

    // Saving onto a full disk (a tmpfs filled to its last block) leaves the old file whole and
    // says so in an alert, every time.
    TEST_F(ClipboardWorkspaceTest, ASaveOntoAFullDiskKeepsTheOldFileAndSaysSo)
    {
        vxtest::FullDisk disk;
        if (!disk.mounted())
            GTEST_SKIP() << "no right to mount a tmpfs here; atomicfile_test injects the faults";
        const QByteArray old = QByteArray("an older clip\n").repeated(80);
        // The old file has to be written before the disk is filled; afterwards there would be no
        // room for it.
        ASSERT_TRUE(disk.put(QStringLiteral("clip.txt"), old));
        ASSERT_TRUE(disk.fill());
        QApplication::clipboard()->setText(QStringLiteral("new text"));
        ClipboardWorkspace &workspace = start(false);
        vx::ScopedScriptedFilePanels panels;
        vx::ScopedScriptedAlerts alerts;
        for (int run = 0; run < 6; ++run) {
            panels->enqueueSave(disk.filePath(QStringLiteral("clip.txt")));
            // The name is given with its extension, so the save adds no question about replacing.
            // That is why exactly one more alert is expected per run.
            EXPECT_FALSE(workspace.saveDocument());
            // Read back after each attempt, not just at the end, so a run that truncated the file
            // would be caught at once.
            EXPECT_EQ(documents_test::readFile(disk.filePath(QStringLiteral("clip.txt"))), old);
            ASSERT_EQ(alerts->shown().size(), run + 1);
            EXPECT_TRUE(
                alerts->shown().last().informativeText.contains(QStringLiteral("enough space")))
                << alerts->shown().last().informativeText.toStdString();
        }
    }

    // Two switches for one display: the toolbar's command changes what the view shows and leaves
    // the setting, while toggleInvisibles() changes the setting that is kept at quit.
    TEST_F(ClipboardWorkspaceTest, TheToolbarShowsInvisiblesForNowTheMenuKeepsTheSetting)
    {
        ScopedSetting shown(ShowInvisiblesKey, true);
        ScopedSetting count(ShowWordCountKey, false);
        ClipboardWorkspace &workspace = start();
        DocumentToolbarItem item(QStringLiteral(".INVISIBLES"));
        item.setCommand(QStringLiteral("invisibles"));
        workspace.toolbarAction(&item);
        // The view no longer shows invisibles while showInvisibles() still says yes; the two are
        // allowed to differ until the next launch.
        EXPECT_FALSE(workspace.textView()->layoutManager().showsInvisibleCharacters());
        EXPECT_TRUE(workspace.showInvisibles());
        // Word count starts off here and is switched on, which gives the quit one setting that
        // must change beside one that must not.
        workspace.toggleWordCount();
        workspace.shutdown();
        EXPECT_TRUE(vx::UserDefaults::standard().boolForKey(ShowInvisiblesKey));
        EXPECT_TRUE(vx::UserDefaults::standard().boolForKey(ShowWordCountKey));

        ClipboardWorkspace &again = start();
        EXPECT_TRUE(again.showWordCount());
        again.toggleInvisibles();
        again.shutdown();
        EXPECT_FALSE(vx::UserDefaults::standard().boolForKey(ShowInvisiblesKey));
        vx::UserDefaults::standard().setBool(false, ShowWordCountKey);
    }

    TEST_F(ClipboardWorkspaceTest, TheWordCountFollowsTheText)
    {
        QApplication::clipboard()->setText(QStringLiteral("three little words"));
        ClipboardWorkspace &workspace = start();
        // With the count switched off, the text is a single space, not an empty string.
        EXPECT_EQ(workspace.wordCountText(), QStringLiteral(" "));
        workspace.toggleWordCount();
        EXPECT_TRUE(workspace.wordCountText().contains(QStringLiteral("3")))
            << workspace.wordCountText().toStdString();
        workspace.toggleWordCount();
        EXPECT_EQ(workspace.wordCountText(), QStringLiteral(" "));
    }

    TEST_F(ClipboardWorkspaceTest, PrintsTheWholeTextToPdf)
    {
        QApplication::clipboard()->setText(QStringLiteral("printed text"));
        ClipboardWorkspace &workspace = start();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("clip.pdf"));
        {
            // The inner scope destroys the writer before the file is read, so the PDF is finished
            // and closed by then.
            QPdfWriter pdf(path);
            ASSERT_TRUE(workspace.printToDevice(&pdf));
        }
        EXPECT_TRUE(documents_test::readFile(path).startsWith("%PDF"));
    }

    // Tabs are numbered from 0, and -1 stands for a closed sidebar. The first part uses the
    // workspace as it opens by itself; the rest turns on keeping the tab and the search type
    // between launches.
    TEST_F(ClipboardWorkspaceTest, TheSidebarOpensOnTheCleanerListOrTheKeptTabWhenThereIsOne)
    {
        {
            ClipboardWorkspace &workspace = start();
            EXPECT_EQ(workspace.currentSidebarTab(), 0);
            workspace.toggleRegexBuilder();
            EXPECT_EQ(workspace.currentSidebarTab(), 2);
            // The same command closes the sidebar when its tab is already the open one.
            workspace.toggleRegexBuilder();
            EXPECT_EQ(workspace.currentSidebarTab(), -1);
        }
        ScopedSetting sticky(StickySidebarKey, true);
        ScopedSetting stickySearch(StickySearchTypeKey, true);
        ScopedSetting searchType(DefaultSearchTypeKey, qint64(1));
        // Pairs of the tab kept and the tab expected. 2 is taken as it is, and -1 is a valid
        // choice that keeps the sidebar closed; 7 and -5 name no tab and open the first.
        for (const auto &[kept, opened] :
            { std::pair { 2, 2 }, std::pair { -1, -1 }, std::pair { 7, 0 }, std::pair { -5, 0 } }) {
            SCOPED_TRACE(kept);
            ScopedSetting tab(OpenSidebarKey, qint64(kept));
            ClipboardWorkspace &workspace = start();
            EXPECT_EQ(workspace.currentSidebarTab(), opened);
            // The kept tab opens at once at the shown window's size: the editor, the tab's
            // contents and the tab strip fill the window side by side, with no band between.
            VXEditWindow *window = workspace.window();
            const QRect editor = window->editorContainer()->geometry();
            const QRect contents = window->sbContentsContainer()->geometry();
            const QRect strip = window->sbListContainer()->geometry();
            // Each part has to begin exactly where the one before it ends. With the sidebar closed
            // the contents have width 0, so the same sums require the editor to meet the tab strip
            // directly.
            EXPECT_EQ(editor.x() + editor.width(), contents.x());
            EXPECT_EQ(contents.x() + contents.width(), strip.x());
            EXPECT_EQ(
                strip.x() + strip.width(), window->editorContainer()->parentWidget()->width());
            // The open tab must leave the editor more than a third of the width.
            EXPECT_GT(editor.width(), window->editorContainer()->parentWidget()->width() / 3);
            EXPECT_EQ(contents.width() > 0, opened != -1);
            // The finder has to exist in every one of these cases, even with the sidebar closed,
            // because the kept search type is applied to it.
            ASSERT_TRUE(workspace.window()->finder());
            EXPECT_EQ(workspace.window()->finder()->findParams().searchType(), 1);
            // The search type kept is the one shown.
            EXPECT_EQ(workspace.window()->finder()->typeButton()->currentIndex(), 1);
        }
        ScopedSetting keptTab(OpenSidebarKey, qint64(0));
        ClipboardWorkspace &workspace = start();
        // Moves from the kept tab 0 to the find tab. At quit the tab open at that moment is
        // written, so the setting becomes 1.
        workspace.openFindBar();
        // Set to 0 while the setting still says 1, so the value read after the quit must have been
        // written by it.
        workspace.window()->finder()->findParams().setSearchType(0);
        workspace.shutdown();
        EXPECT_EQ(vx::UserDefaults::standard().integerForKey(OpenSidebarKey), 1);
        EXPECT_EQ(vx::UserDefaults::standard().integerForKey(DefaultSearchTypeKey), 0);
    }

    TEST_F(ClipboardWorkspaceTest, TheWindowIsTheClipboardWorkspaceWithItsToolbarAndMenus)
    {
        ClipboardWorkspace &workspace = start();
        VXEditWindow *window = workspace.window();
        EXPECT_TRUE(window->isClipboardWorkspace());
        // Widgets and menus are looked up by object name, and by type as well: findChild() returns
        // null when either differs, so renaming one of them in the window breaks these lookups.
        EXPECT_TRUE(window->findChild<QToolBar *>(QStringLiteral("ClipToolbar3")));
        for (const char *name : { "fileMenu", "editMenu", "formatMenu", "viewMenu", "cleanMenu" })
            EXPECT_TRUE(window->findChild<QMenu *>(QString::fromLatin1(name))) << name;
        for (const char *name : { "textViewContainer", "editorContainer", "sbListContainer",
                 "sbContentsContainer", "wordCountResult", "showWordCountButton",
                 "showInvisiblesButton", "plainRichPopup", "zoomPopup" })
            EXPECT_TRUE(window->findChild<QWidget *>(QString::fromLatin1(name))) << name;
    }

    // Every key of the window runs one command; Ctrl+J moves the focus to the search field.
    TEST_F(ClipboardWorkspaceTest, EachKeyRunsOneCommandAndCtrlJJumpsToTheSearchField)
    {
        ClipboardWorkspace &workspace = start();
        VXEditWindow *window = workspace.window();
        EXPECT_EQ(vxtest::shortcutClashes(window), QStringList());

        window->show();
        // A widget has keyboard focus only inside the active window, so without showing and
        // activating it the focus checks below could not succeed.
        QApplication::setActiveWindow(window);
        workspace.openFindBar();
        // Opening the find bar may leave the focus in its field. It is put back into the text
        // first, so that the key press is what moves it.
        workspace.textView()->setFocus();
        ASSERT_TRUE(workspace.textView()->hasFocus());
        QTest::keyClick(workspace.textView(), Qt::Key_J, Qt::ControlModifier);
        ASSERT_TRUE(window->finder());
        EXPECT_TRUE(window->finder()->findField()->hasFocus()) << QApplication::focusWidget();
    }

} // namespace

namespace
{

    // The view takes the checking settings at start-up and gives back what they are at quit,
    // under the same "Clip" keys; the ruler's setting is kept as it was.
    TEST_F(ClipboardWorkspaceTest, TextCheckingSettingsRoundTripThroughTheView)
    {
        // The settings are given a mixture of on and off, so a view that ignored them and used one
        // value throughout would fail.
        ScopedSetting spelling(CheckSpellingWhileTypingKey, false);
        ScopedSetting quotes(SmartQuotesKey, true);
        ScopedSetting grammar(CheckGrammarWithSpellingKey, false);
        ScopedSetting ruler(ShowRulerKey, false);
        ScopedSetting dashes(SmartDashesKey, false);
        ScopedSetting links(SmartLinksKey, false);
        ClipboardWorkspace &workspace = start();
        VXTextView *view = workspace.textView();
        TextCheckingOptions options = view->textCheckingOptions();
        EXPECT_FALSE(options.continuousSpellChecking);
        EXPECT_TRUE(options.smartQuotes);
        EXPECT_FALSE(options.grammarChecking);
        // No setting is made for this one in the test; it is expected to be on.
        EXPECT_TRUE(options.smartCopyPaste);

        // Two options are switched on and one off, so the quit has to write changes in both
        // directions, while spelling and links must stay as they were.
        options.smartDashes = true;
        options.grammarChecking = true;
        options.smartQuotes = false;
        view->setTextCheckingOptions(options);
        workspace.shutdown();

        vx::UserDefaults &settings = vx::UserDefaults::standard();
        EXPECT_TRUE(settings.boolForKey(SmartDashesKey));
        EXPECT_TRUE(settings.boolForKey(CheckGrammarWithSpellingKey));
        EXPECT_FALSE(settings.boolForKey(SmartQuotesKey));
        EXPECT_FALSE(settings.boolForKey(CheckSpellingWhileTypingKey));
        EXPECT_FALSE(settings.boolForKey(SmartLinksKey));
        EXPECT_FALSE(settings.boolForKey(ShowRulerKey));
        // Reads all the options back under the prefix and compares them as a whole, which also
        // covers those not checked one by one above.
        EXPECT_EQ(TextCheckingOptions::fromDefaults(settings, TextCheckingPrefix), options);
    }

} // namespace

} // namespace clipboardworkspace_cases
