#include "documents_test_support.h"

#include "src/documents/document/document.h"
#include "src/documents/document/documentprefetch.h"
#include "src/documents/document/documenttextsnapshot.h"

#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace documenttextsnapshot_cases
{

namespace
{

    using namespace documents_test;

    // What a cleaning reads of the document when it has no text kept.
    QString readBack(QTextDocument *document)
    {
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
    }

    // A file just opened comes with its text where the document holds those very characters, and
    // never with another: breaks the document makes one of two characters, or of characters that
    // are no line feed, leave nothing kept.
    TEST(DocumentTextSnapshot, KeepsOnlyTheTextTheDocumentHolds)
    {
        QTemporaryDir folder;
        const struct {
            const char *name;
            QByteArray bytes;
            bool kept;
        } files[] = {
            { "line feeds", "one\ntwo  words\n\nthree", true },
            { "windows breaks", "one\r\ntwo\r\n", true },
            { "mixed breaks", "one\r\ntwo\rthree\nfour", false },
            { "paragraph separator", "one\xE2\x80\xA9two", true },
            { "line separator and emoji", "one\xE2\x80\xA8two \xF0\x9F\x98\x80", true },
            { "frame marks",
                "a\xEF\xB7\x90"
                "b\xEF\xB7\x91"
                "c",
                false },
            { "empty", "", true },
        };
        for (const auto &file : files) {
            SCOPED_TRACE(file.name);
            const QString path = folder.filePath(QStringLiteral("notes.txt"));
            writeFile(path, file.bytes);
            DocumentPrefetch::start(path);
            const QString type = Document::typeForFile(path);
            std::optional<DocumentPrefetch::Read> read
                = DocumentPrefetch::take(path, type, {}, DocumentPrefetch::fontFor(type, {}));
            ASSERT_TRUE(read && read->document);
            const QString kept = DocumentTextSnapshot::of(read->document.get());
            EXPECT_EQ(!kept.isNull(), file.kept);
            if (!kept.isNull()) {
                EXPECT_EQ(kept, readBack(read->document.get()));
            }
            EXPECT_TRUE(
                DocumentTextSnapshot::holds(read->document.get(), readBack(read->document.get())));
        }
    }

    TEST(DocumentTextSnapshot, GoesWithTheFirstChange)
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText(QStringLiteral("one\ntwo"));
        ASSERT_TRUE(DocumentTextSnapshot::keep(&document, QStringLiteral("one\ntwo")));
        EXPECT_FALSE(DocumentTextSnapshot::keep(&document, QStringLiteral("one\ntwo!")));
        EXPECT_FALSE(DocumentTextSnapshot::keep(&document, QStringLiteral("one\rtwo")));
        ASSERT_TRUE(DocumentTextSnapshot::keep(&document, QStringLiteral("one\ntwo")));

        // Marking the layout dirty, as the spelling check does, is no change.
        document.markContentsDirty(0, 3);
        EXPECT_EQ(DocumentTextSnapshot::of(&document), QStringLiteral("one\ntwo"));

        // A change of format is one; so is an edit, and its undo does not bring the text back.
        QTextCursor bold(&document);
        bold.setPosition(1);
        bold.setPosition(2, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFontWeight(QFont::Bold);
        bold.mergeCharFormat(format);
        EXPECT_TRUE(DocumentTextSnapshot::of(&document).isNull());

        ASSERT_TRUE(DocumentTextSnapshot::keep(&document, QStringLiteral("one\ntwo")));
        cursor.insertText(QStringLiteral("!"));
        EXPECT_TRUE(DocumentTextSnapshot::of(&document).isNull());
        document.undo();
        EXPECT_TRUE(DocumentTextSnapshot::of(&document).isNull());
    }

} // namespace

} // namespace documenttextsnapshot_cases
