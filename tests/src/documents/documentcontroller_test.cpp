#include "documents_test_support.h"
#include "documentwindows.h"

#include "src/documents/codecs/encodingmanager.h"
#include "src/documents/document/documentcontroller.h"
#include "src/documents/document/documentdefaults.h"
#include "src/documents/document/documentprefetch.h"

#include "common/foundation/lineconverter.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/vxeditwindow.h"

#include "model/customcleanerstore.h"
#include "platform/core/attributes.h"
#include "platform/core/contenttypes.h"
#include "platform/core/propertylist.h"
#include "platform/core/rtfwriter.h"
#include "platform/gui/alerts.h"
#include "platform/gui/filepanels.h"
#include "platform/gui/textdocumentbridge.h"
#include "src/engine/core/encodedtext.h"

#include "src/documents/codecs/wordcodec.h"
#include "src/documents/document/documentautosave.h"
#include "src/documents/textview/scalingscrollview.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace documentcontroller_cases
{

namespace
{

    using namespace documents_test;

    DocumentController &controller()
    {
        return DocumentController::sharedDocumentController();
    }

    template <typename T> T *child(QWidget *parent, const char *name)
    {
        return parent ? parent->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }

    class DocumentControllerTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            controller().setCleanerEditorHandler(nullptr);
            for (Document *document : controller().documents()) {
                document->textStorage()->setModified(false);
                controller().canCloseDocument(document);
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QString path(const QString &name) const { return folder.filePath(name); }

        QTemporaryDir folder;
        vx::ScopedScriptedFilePanels panels;
        vx::ScopedScriptedAlerts alerts;
    };

    TEST_F(DocumentControllerTest, CleanerFilesChosenInTheOpenPanelGoToTheEditorAndNothingOpens)
    {
        writeFile(path("notes.txt"), "notes");
        const QString cleaner = path("tidy.vxcleaner");
        ASSERT_TRUE(QFile::copy(QDir(qEnvironmentVariable("VERMILOX_TEST_FIXTURES"))
                                    .filePath(QStringLiteral("cleaners/tidy.vxcleaner")),
            cleaner));
        int editorShown = 0;
        controller().setCleanerEditorHandler([&] { ++editorShown; });
        const qsizetype cleanersBefore = CustomCleanerStore::shared().count();

        panels->enqueueOpen(QStringList { path("notes.txt"), cleaner });
        controller().openDocument();
        EXPECT_EQ(CustomCleanerStore::shared().count(), cleanersBefore + 1);
        EXPECT_TRUE(
            CustomCleanerStore::shared().arrayOfNames().contains(QStringLiteral("Tidy & Trim")));
        EXPECT_EQ(editorShown, 1);
        EXPECT_TRUE(controller().documents().isEmpty());
    }

    // The encoding and the ignore-rich-text switch of the open panel hold for the files of that
    // run only: a file opened afterwards in another way reads as usual.
    TEST_F(DocumentControllerTest, OpenPanelChoicesApplyToThatRunOnly)
    {
        writeFile(path("source.rtf"), "{\\rtf1\\ansi {\\b bold} text}");
        writeFile(path("roman.txt"),
            *EncodedText::encode(QStringLiteral("Caf\u00E9 \u2022"), MacOSRomanStringEncoding));
        Document::ReadOptions seenDuringRun;
        panels->enqueueOpen([&](const vx::OpenPanelRequest &request) {
            QWidget *accessory = request.accessoryView;
            auto *ignore = child<QCheckBox>(accessory, "ignoreRichTextButton");
            auto *encoding = child<EncodingPopUpButton>(accessory, "encodingPopupButton");
            EXPECT_TRUE(ignore && encoding);
            if (!ignore || !encoding)
                return vx::OpenPanelResult {};
            EXPECT_FALSE(ignore->isChecked());
            EXPECT_TRUE(ignore->isVisible() || !accessory->isVisible());
            EXPECT_EQ(encoding->selectedEncoding(), NoStringEncoding);
            ignore->setChecked(true);
            encoding->setCurrentIndex(
                encoding->findData(QVariant::fromValue<qulonglong>(MacOSRomanStringEncoding)));
            return vx::OpenPanelResult { true, { path("source.rtf"), path("roman.txt") } };
        });
        controller().openDocument();
        // Plain texts open once read on a worker; the panel's choices are for them all the same.
        ASSERT_TRUE(waitFor([&] { return !controller().isOpening(path("roman.txt")); }));

        Document *rtf = controller().documentForFile(path("source.rtf"));
        Document *roman = controller().documentForFile(path("roman.txt"));
        ASSERT_TRUE(rtf && roman);
        EXPECT_FALSE(rtf->isRichText());
        EXPECT_TRUE(rtf->text().string().startsWith(QStringLiteral("{\\rtf1")));
        EXPECT_EQ(roman->encoding(), MacOSRomanStringEncoding);
        EXPECT_EQ(roman->text().string(), QStringLiteral("Caf\u00E9 \u2022"));
        EXPECT_EQ(DocumentController::openEncoding(), NoStringEncoding);
        EXPECT_FALSE(DocumentController::openIgnoreRTFCommands());

        ASSERT_TRUE(controller().canCloseDocument(rtf));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Document *again = controller().openDocumentWithContentsOfFile(path("source.rtf"), false);
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->isRichText());
        EXPECT_EQ(again->text().string(), QStringLiteral("bold text"));
    }

    TEST_F(DocumentControllerTest, FilesThatFailToOpenAreToldInAnAlert)
    {
        panels->enqueueOpen(QStringList { path("missing.txt") });
        controller().openDocument();
        ASSERT_TRUE(waitFor([&] { return !alerts->shown().isEmpty(); }));
        ASSERT_EQ(alerts->shown().size(), 1);
        EXPECT_TRUE(alerts->shown()[0].messageText.contains(QStringLiteral("missing.txt")));
        EXPECT_TRUE(controller().documents().isEmpty());
    }

    TEST_F(DocumentControllerTest, WindowIsTitledWithTheFileAndItsUndoItemNamesTheCleaner)
    {
        writeFile(path("letter.txt"), "dear reader,\nhello.");
        Document *document = controller().openDocumentWithContentsOfFile(path("letter.txt"), true);
        ASSERT_TRUE(document);
        VXEditWindow *window = windowOf(document);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("letter.txt[*]"));
        EXPECT_FALSE(window->isWindowModified());
        // Drawn offscreen: the text shows in dark pixels.
        const QImage picture = window->grab().toImage();
        ASSERT_FALSE(picture.isNull());
        bool dark = false;
        for (int y = 0; y < picture.height() && !dark; ++y)
            for (int x = 0; x < picture.width() && !dark; ++x)
                dark = picture.pixelColor(x, y).lightness() < 60;
        EXPECT_TRUE(dark);
        EXPECT_EQ(window->mainTextView()->document()->defaultFont().family(),
            Document::plainFont().family());
        EXPECT_EQ(fontAt(document->text(), 0).family, Document::plainFont().family());

        windowControllerOf(document)->applyCleaner(QStringLiteral("#CONVERT_TO_UPPERCASE"));
        EXPECT_EQ(document->text().string(), QStringLiteral("DEAR READER,\nHELLO."));
        EXPECT_TRUE(window->isWindowModified());
        auto *undo = window->findChild<QAction *>(QStringLiteral("undo"));
        ASSERT_TRUE(undo);
        EXPECT_EQ(undo->text(), QStringLiteral("Undo UPPERCASE"));
        undo->trigger();
        EXPECT_EQ(document->text().string(), QStringLiteral("dear reader,\nhello."));
        EXPECT_FALSE(window->isWindowModified());
    }

    // The window is the controller's to make, once; the document edits its text through the
    // window's view, and takes the window along when it goes.
    TEST_F(DocumentControllerTest, ADocumentsWindowIsMadeOnceAndGoesWithIt)
    {
        writeFile(path("quiet.txt"), "unshown");
        QPointer<Document> document
            = controller().openDocumentWithContentsOfFile(path("quiet.txt"), false);
        ASSERT_TRUE(document);
        EXPECT_FALSE(DocumentWindowController::of(document));
        EXPECT_FALSE(document->textView());
        DocumentWindowController *shown = controller().windowControllerFor(document);
        EXPECT_EQ(controller().windowControllerFor(document), shown);
        EXPECT_EQ(DocumentWindowController::of(document), shown);
        const QPointer<VXEditWindow> window = shown->window();
        EXPECT_EQ(document->textView(), window->mainTextView());
        EXPECT_EQ(window->mainTextView()->document(), document->textStorage());
        EXPECT_EQ(controller().documentForWindow(window), document.data());
        EXPECT_FALSE(window->isVisible());

        // Typed in the window, the text is the document's, and edited.
        window->mainTextView()->insertPlainText(QStringLiteral("x"));
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_TRUE(window->isWindowModified());
        delete document.data();
        EXPECT_FALSE(window);
    }

    TEST_F(DocumentControllerTest, SaveAsForPlainTextOffersTheEncodingAndAddsTxt)
    {
        Document *document = controller().newPlainTextDocument();
        ASSERT_TRUE(document);
        EXPECT_FALSE(document->isRichText());
        QTextCursor(document->textStorage()).insertText(QStringLiteral("caf\u00E9\nline"));
        panels->enqueueSave([&](const vx::SavePanelRequest &request) {
            EXPECT_TRUE(request.nameFieldValue.endsWith(QStringLiteral(".txt")));
            auto *encoding
                = child<EncodingPopUpButton>(request.accessoryView, "encodingPopupButton");
            EXPECT_TRUE(encoding);
            if (encoding)
                encoding->setCurrentIndex(
                    encoding->findData(QVariant::fromValue<qulonglong>(UnicodeStringEncoding)));
            return vx::SavePanelResult { true, path("saved.txt"), request.selectedNameFilter };
        });
        ASSERT_TRUE(controller().saveDocument(document));
        EXPECT_EQ(document->fileName(), path("saved.txt"));
        EXPECT_EQ(windowOf(document)->windowTitle(), QStringLiteral("saved.txt[*]"));
        EXPECT_EQ(readFile(path("saved.txt")),
            *EncodedText::encode(QStringLiteral("caf\u00E9\nline"), UnicodeStringEncoding));

        // Saved again in place, without a panel.
        QTextCursor cursor(document->textStorage());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("!"));
        ASSERT_TRUE(controller().saveDocument(document));
        EXPECT_EQ(panels->saveRequests().size(), 1);
        EXPECT_EQ(readFile(path("saved.txt")),
            *EncodedText::encode(QStringLiteral("caf\u00E9\nline!"), UnicodeStringEncoding));
    }

    TEST_F(DocumentControllerTest, SaveAsForRichTextOffersItsFormats)
    {
        Document *document = controller().newRichTextDocument();
        ASSERT_TRUE(document);
        EXPECT_TRUE(document->isRichText());
        QTextCursor(document->textStorage()).insertText(QStringLiteral("rich words"));
        panels->enqueueSave([&](const vx::SavePanelRequest &request) {
            EXPECT_EQ(request.nameFilters.size(), 3);
            return vx::SavePanelResult { true, path("letter"), request.nameFilters.value(2) };
        });
        ASSERT_TRUE(controller().saveDocumentAs(document));
        EXPECT_EQ(document->fileName(), path("letter.doc"));
        EXPECT_EQ(document->fileType(), QString::fromLatin1(vx::ContentTypes::WordDoc));
        EXPECT_TRUE(readFile(path("letter.doc")).startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));

        // A name typed with another format's extension takes that format, whatever the pop-up.
        panels->enqueueSave([&](const vx::SavePanelRequest &request) {
            return vx::SavePanelResult { true, path("copy.RTF"), request.nameFilters.value(2) };
        });
        ASSERT_TRUE(controller().saveDocumentAs(document));
        EXPECT_EQ(document->fileName(), path("copy.RTF"));
        EXPECT_EQ(document->fileType(), QString::fromLatin1(vx::ContentTypes::Rtf));
        EXPECT_TRUE(readFile(path("copy.RTF")).startsWith("{\\rtf1"));
    }

    // The name Save As proposes has the extension of the format it proposes, and a name saved with
    // the extension of a document type the format is not takes the format's: an opened .docx,
    // which is not written back, is proposed and saved as .rtf, never as RTF under the Word name.
    // Replacing a Word file in the format chosen, the question names that format.
    TEST_F(DocumentControllerTest, SaveAsNamesTheFileAfterTheTypeChosen)
    {
        ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("styled.docx")), path("h2.docx")));
        Document *document = controller().openDocumentWithContentsOfFile(path("h2.docx"), true);
        ASSERT_TRUE(document);
        QTextCursor(document->textStorage()).insertText(QStringLiteral("edited "));
        vx::SavePanelRequest asked;
        panels->enqueueSave([&](const vx::SavePanelRequest &request) {
            asked = request;
            return vx::SavePanelResult { true, path(request.nameFieldValue),
                request.selectedNameFilter };
        });
        ASSERT_TRUE(controller().saveDocumentAs(document));
        EXPECT_EQ(asked.nameFieldValue, QStringLiteral("h2.rtf"));
        EXPECT_TRUE(asked.selectedNameFilter.startsWith(QStringLiteral("Rich Text Format (")));
        EXPECT_EQ(document->fileName(), path("h2.rtf"));
        EXPECT_TRUE(readFile(path("h2.rtf")).startsWith("{\\rtf1"));
        EXPECT_EQ(readFile(path("h2.docx")), readFile(fixture(QStringLiteral("styled.docx"))));

        // The format changed in the panel while the name still says another document type.
        panels->enqueueSave([&](const vx::SavePanelRequest &request) {
            asked = request;
            return vx::SavePanelResult { true, path("h2.docx"), request.nameFilters.value(2) };
        });
        ASSERT_TRUE(controller().saveDocumentAs(document));
        EXPECT_EQ(asked.nameFieldValue, QStringLiteral("h2.rtf"));
        EXPECT_EQ(document->fileName(), path("h2.doc"));
        EXPECT_TRUE(readFile(path("h2.doc")).startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
        EXPECT_EQ(readFile(path("h2.docx")), readFile(fixture(QStringLiteral("styled.docx"))));
        windowOf(document)->close();

        if (WordCodec::importerPath().isEmpty())
            return;
        ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("header.doc")), path("header.doc")));
        document = controller().openDocumentWithContentsOfFile(path("header.doc"), true);
        ASSERT_TRUE(document);
        ASSERT_TRUE(document->isLossyWordFile());
        const QByteArray original = readFile(path("header.doc"));
        panels->enqueueSave([&](const vx::SavePanelRequest &request) {
            asked = request;
            return vx::SavePanelResult { true, path(request.nameFieldValue),
                request.selectedNameFilter };
        });
        alerts->enqueue(vx::Alerts::SecondButton);
        const qsizetype before = alerts->shown().size();
        EXPECT_FALSE(controller().saveDocumentAs(document));
        EXPECT_EQ(asked.nameFieldValue, QStringLiteral("header.doc"));
        ASSERT_EQ(alerts->shown().size(), before + 1);
        const QString said = alerts->shown().last().informativeText;
        EXPECT_TRUE(said.contains(QStringLiteral("saved as Word 97 Document")))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("RTF"))) << said.toStdString();
        EXPECT_EQ(readFile(path("header.doc")), original);
        windowOf(document)->close();
    }

    // The file Save As writes is the one the panel asked about: a name typed without an
    // extension, or with another format's, takes the chosen format's extension, and a file of
    // that name is replaced only after the question; Cancel keeps it. With a picture RTF is not
    // offered, so "letter.rtf" under Word is letter.doc.
    TEST_F(DocumentControllerTest, SaveAsReplacesTheFileOfTheNameWithTheExtensionOnlyWhenAsked)
    {
        struct Case {
            QString typed;
            QString written;
            bool picture;
        };
        const QList<Case> cases {
            { QStringLiteral("memo"), QStringLiteral("memo.doc"), false },
            { QStringLiteral("report.docx"), QStringLiteral("report.doc"), false },
            { QStringLiteral("letter.rtf"), QStringLiteral("letter.doc"), true },
        };
        for (const Case &named : cases) {
            SCOPED_TRACE(named.typed.toStdString());
            const QByteArray other = "MEMO: must survive\n";
            writeFile(path(named.written), other);
            Document *document = controller().newRichTextDocument();
            QTextCursor cursor(document->textStorage());
            cursor.insertText(QStringLiteral("words "));
            if (named.picture) {
                QImage image(4, 3, QImage::Format_RGB32);
                image.fill(Qt::red);
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
                vx::Attributes attributes;
                attributes.insert(QString::fromLatin1(vx::AttachmentAttributeName),
                    QVariant::fromValue(vx::TextAttachment { QStringLiteral("red.png"), png }));
                vx::TextDocumentBridge::insert(
                    vx::AttributedString(QString(QChar(vx::AttachmentCharacter)), attributes),
                    cursor);
            }
            const auto typeWord = [&](const vx::SavePanelRequest &request) {
                QString word;
                for (const QString &filter : request.nameFilters)
                    if (filter.startsWith(QStringLiteral("Word 97")))
                        word = filter;
                return vx::SavePanelResult { true, path(named.typed), word };
            };
            const qsizetype before = alerts->shown().size();
            panels->enqueueSave(typeWord);
            alerts->enqueue(vx::Alerts::SecondButton); // Cancel
            EXPECT_FALSE(controller().saveDocumentAs(document));
            ASSERT_EQ(alerts->shown().size(), before + 1);
            EXPECT_EQ(alerts->shown().constLast().messageText,
                QStringLiteral("\u201c%1\u201d already exists. Do you want to replace it?")
                    .arg(named.written));
            EXPECT_EQ(readFile(path(named.written)), other);
            EXPECT_FALSE(QFile::exists(path(named.typed)));
            EXPECT_TRUE(document->fileName().isEmpty());

            panels->enqueueSave(typeWord);
            alerts->enqueue(vx::Alerts::FirstButton); // Replace
            ASSERT_TRUE(controller().saveDocumentAs(document));
            EXPECT_EQ(document->fileName(), path(named.written));
            EXPECT_TRUE(readFile(path(named.written)).startsWith("\xD0\xCF\x11\xE0"));
            windowOf(document)->close();
        }
    }

    // Pictures a file of the chosen type would not hold are told of before it is written: a BMP
    // picture of an RTFD (Word 97 holds PNG and JPEG pictures only) and an image shown from the
    // network, which the document never holds. Cancel writes nothing; RTFD keeps the BMP.
    TEST_F(DocumentControllerTest, SavingSaysWhichPicturesTheFileWouldLeaveOut)
    {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QDir().mkpath(path("bmp.rtfd"));
        ASSERT_TRUE(image.save(path("bmp.rtfd/blue.bmp"), "BMP"));
        writeFile(path("bmp.rtfd/TXT.rtf"), "{\\rtf1\\ansi a{{\\NeXTGraphic blue.bmp}\\'ac}b}");
        Document *document = controller().openDocumentWithContentsOfFile(path("bmp.rtfd"), true);
        ASSERT_TRUE(document);
        EXPECT_EQ(document->picturesLeftOutOf(QString::fromLatin1(vx::ContentTypes::Rtfd)), 0);
        EXPECT_EQ(document->picturesLeftOutOf(QString::fromLatin1(vx::ContentTypes::WordDoc)), 1);
        QTextCursor cursor(document->textStorage());
        cursor.movePosition(QTextCursor::End);
        QTextImageFormat remote;
        remote.setName(QStringLiteral("https://example.com/remote.png"));
        cursor.insertImage(remote);
        EXPECT_EQ(document->picturesLeftOutOf(QString::fromLatin1(vx::ContentTypes::Rtfd)), 1);

        const qsizetype before = alerts->shown().size();
        panels->enqueueSave([&](const vx::SavePanelRequest &request) {
            return vx::SavePanelResult { true, path("copy.doc"), request.nameFilters.value(1) };
        });
        alerts->enqueue(vx::Alerts::SecondButton);
        EXPECT_FALSE(controller().saveDocumentAs(document));
        ASSERT_EQ(alerts->shown().size(), before + 1);
        EXPECT_EQ(alerts->shown().last().messageText,
            QStringLiteral(
                "2 pictures of \u201cbmp.rtfd\u201d can\u2019t be saved as Word 97 Document."));
        EXPECT_FALSE(QFile::exists(path("copy.doc")));

        // Saved in place as RTFD: only the picture from the network is left out, after Save Anyway.
        const QByteArray bmp = readFile(path("bmp.rtfd/blue.bmp"));
        alerts->enqueue(vx::Alerts::FirstButton);
        ASSERT_TRUE(controller().saveDocument(document));
        ASSERT_EQ(alerts->shown().size(), before + 2);
        EXPECT_TRUE(alerts->shown().last().messageText.startsWith(QStringLiteral("A picture of")));
        EXPECT_EQ(readFile(path("bmp.rtfd/blue.bmp")), bmp);
        EXPECT_FALSE(document->isDocumentEdited());
        windowOf(document)->close();
    }

    TEST_F(DocumentControllerTest, ClosingWithChangesAsksToSave)
    {
        Document *document = controller().newPlainTextDocument();
        QTextCursor(document->textStorage()).insertText(QStringLiteral("unsaved"));
        alerts->enqueue(vx::Alerts::SecondButton); // Cancel
        EXPECT_FALSE(windowOf(document)->close());
        EXPECT_TRUE(controller().documents().contains(document));
        ASSERT_EQ(alerts->shown().size(), 1);
        EXPECT_EQ(alerts->shown()[0].buttons.size(), 3);

        alerts->enqueue(vx::Alerts::ThirdButton); // Don't Save
        EXPECT_TRUE(windowOf(document)->close());
        EXPECT_FALSE(controller().documents().contains(document));
        EXPECT_TRUE(panels->saveRequests().isEmpty());
    }

    TEST_F(DocumentControllerTest, RevertReadsTheFileAgainAfterAsking)
    {
        writeFile(path("draft.txt"), "first");
        Document *document = controller().openDocumentWithContentsOfFile(path("draft.txt"), true);
        ASSERT_TRUE(document);
        QTextCursor(document->textStorage()).insertText(QStringLiteral("changed "));
        alerts->enqueue(vx::Alerts::FirstButton);
        ASSERT_TRUE(controller().revertDocument(document));
        EXPECT_EQ(alerts->shown().size(), 1);
        EXPECT_EQ(document->text().string(), QStringLiteral("first"));
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_FALSE(document->textStorage()->isUndoAvailable());
    }

    class EncodingManagerTest : public ::testing::Test
    {
    protected:
        void TearDown() override { EncodingManager::sharedInstance().revertToDefault(); }
        static QStringList titles(const QComboBox &popUp)
        {
            QStringList list;
            for (int i = 0; i < popUp.count(); ++i)
                list.append(popUp.itemText(i));
            return list;
        }
    };

    TEST_F(EncodingManagerTest, DefaultListHoldsTheUsualEncodingsInOrder)
    {
        const QList<StringEncoding> list = EncodingManager::defaultEncodings();
        ASSERT_GE(list.size(), 6);
        EXPECT_EQ(list.mid(0, 4),
            (QList<StringEncoding> { UnicodeStringEncoding, UTF8StringEncoding,
                MacOSRomanStringEncoding, WindowsCP1252StringEncoding }));
        EXPECT_TRUE(list.contains(ShiftJISStringEncoding));
        for (StringEncoding encoding : list)
            EXPECT_TRUE(EncodingManager::allAvailableStringEncodings().contains(encoding))
                << encoding;
        EXPECT_EQ(EncodingManager::sharedInstance().enabledEncodings(), list);
    }

    TEST_F(EncodingManagerTest, PopUpWithoutAutomaticShowsTheEncodingItWasAskedFor)
    {
        const StringEncoding cyrillic = 11; // Windows Cyrillic, not in the default list
        EncodingPopUpButton popUp;
        popUp.setEncoding(cyrillic, false);
        EXPECT_EQ(popUp.selectedEncoding(), cyrillic);
        EXPECT_NE(popUp.itemText(0), QStringLiteral("Automatic"));
        EXPECT_EQ(popUp.itemText(popUp.count() - 1), QStringLiteral("Customize Encodings List..."));
    }

    TEST_F(EncodingManagerTest, ClearingTheListLeavesAutomaticAndTheCustomiseItemWhichCannotBeKept)
    {
        EncodingPopUpButton popUp;
        popUp.setEncoding(UTF8StringEncoding, true);
        EncodingManager::sharedInstance().clearAll();
        EXPECT_EQ(titles(popUp),
            (QStringList { QStringLiteral("Automatic"), QString(),
                QStringLiteral("Customize Encodings List...") }));
        EXPECT_TRUE(DocumentDefaults::defaults()
                        .objectForKey(DocumentDefaults::EncodingsKey)
                        .toList()
                        .isEmpty());
        popUp.setCurrentIndex(0);
        popUp.setCurrentIndex(2);
        EXPECT_EQ(popUp.currentIndex(), 0);
        popUp.setCurrentIndex(1);
        EXPECT_EQ(popUp.currentIndex(), 0);
        // The customise item opens the panel.
        QCoreApplication::processEvents();
        ASSERT_TRUE(EncodingManager::sharedInstance().panel());
        EXPECT_TRUE(EncodingManager::sharedInstance().panel()->isVisible());
        EncodingManager::sharedInstance().panel()->hide();
    }

    TEST_F(EncodingManagerTest, CheckBoxesAndRevertUpdateEveryPopUp)
    {
        EncodingManager &manager = EncodingManager::sharedInstance();
        manager.showPanel();
        auto *matrix = manager.panel()->findChild<QListWidget *>(QStringLiteral("encodingMatrix"));
        ASSERT_TRUE(matrix);
        EXPECT_EQ(matrix->count(), EncodingManager::allAvailableStringEncodings().size());
        EncodingPopUpButton popUp;
        popUp.setEncoding(NoStringEncoding, true);
        const int before = popUp.count();

        // Unchecking UTF-8 takes it out of the list, the setting and the pop-ups.
        for (int row = 0; row < matrix->count(); ++row)
            if (matrix->item(row)->data(Qt::UserRole).toULongLong() == UTF8StringEncoding)
                matrix->item(row)->setCheckState(Qt::Unchecked);
        EXPECT_FALSE(manager.enabledEncodings().contains(UTF8StringEncoding));
        EXPECT_FALSE(DocumentDefaults::defaults()
                         .objectForKey(DocumentDefaults::EncodingsKey)
                         .toList()
                         .contains(QVariant(qint64(UTF8StringEncoding))));
        EXPECT_EQ(popUp.count(), before - 1);

        manager.revertToDefault();
        EXPECT_FALSE(
            DocumentDefaults::defaults().objectForKey(DocumentDefaults::EncodingsKey).isValid());
        EXPECT_EQ(manager.enabledEncodings(), EncodingManager::defaultEncodings());
        EXPECT_EQ(popUp.count(), before);
        manager.panel()->hide();
    }

} // namespace

namespace
{

    // With the application's menu bar, a document window has one File menu: the application's New
    // items, then the document commands; the documents' Edit, Format and Clean menus follow it.
    TEST_F(DocumentControllerTest, TheApplicationsMenuBarTakesTheDocumentMenusAfterItsFileMenu)
    {
        controller().setMenuBarInstaller([](QMenuBar *bar) {
            bar->addMenu(QStringLiteral("App"));
            QMenu *file = bar->addMenu(QStringLiteral("File"));
            file->setObjectName(QStringLiteral("fileMenu"));
            file->addAction(QStringLiteral("New"));
            DocumentController::sharedDocumentController().addFileMenuItems(file);
            bar->addMenu(QStringLiteral("Help"));
        });
        writeFile(path("merged.txt"), "merged");
        Document *document = controller().openDocumentWithContentsOfFile(path("merged.txt"), true);
        controller().setMenuBarInstaller({});
        ASSERT_TRUE(document);
        QMenuBar *bar = windowOf(document)->menuBar();
        QStringList titles;
        for (QAction *item : bar->actions())
            titles.append(item->text().remove(u'&'));
        EXPECT_EQ(
            titles, QStringList({ "App", "File", "Edit", "Format", "View", "Clean", "Help" }));
        EXPECT_EQ(bar->findChildren<QMenu *>(QStringLiteral("fileMenu")).size(), 1);
        QStringList fileItems;
        for (QAction *item : bar->findChild<QMenu *>(QStringLiteral("fileMenu"))->actions())
            fileItems.append(item->objectName().isEmpty() ? item->text() : item->objectName());
        EXPECT_EQ(fileItems,
            QStringList({ "New", "openDocument", "performClose", "printDocument", "saveDocument",
                "saveDocumentAs", "revertDocumentToSaved" }));

        // The items act on this document.
        windowOf(document)->mainTextView()->setPlainText(QStringLiteral("changed"));
        bar->findChild<QAction *>(QStringLiteral("saveDocument"))->trigger();
        document->waitForSave();
        EXPECT_EQ(readFile(path("merged.txt")), QByteArray("changed"));
    }

} // namespace

namespace
{

    // Writes beyond `bytes` fail (EFBIG) for as long as it lives, as on a full disk.
    class ScopedFileSizeLimit
    {
    public:
        explicit ScopedFileSizeLimit(rlim_t bytes)
        {
            getrlimit(RLIMIT_FSIZE, &m_saved);
            m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = m_saved;
            limit.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~ScopedFileSizeLimit()
        {
            setrlimit(RLIMIT_FSIZE, &m_saved);
            std::signal(SIGXFSZ, m_oldHandler);
        }

    private:
        rlimit m_saved {};
        void (*m_oldHandler)(int) = nullptr;
    };

} // namespace

// A line format or encoding chosen for the file is a change like any other: it marks the
// document edited, undo takes it back, and closing asks to save it.
TEST_F(DocumentControllerTest, LineEndingAndEncodingChoicesAreEditsThatUndoAndAskAtClose)
{
    writeFile(path("lines.txt"), "one\ntwo\n");
    Document *document = controller().openDocumentWithContentsOfFile(path("lines.txt"), true);
    ASSERT_TRUE(document);
    VXEditWindow *window = windowOf(document);
    const StringEncoding opened = document->encoding();
    auto *windows = window->findChild<QAction *>(QStringLiteral("changeLineEndingFormat22"));
    ASSERT_TRUE(windows);
    windows->trigger();
    EXPECT_EQ(document->plainTextLineEndings(), 2);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(window->mainTextView()->undoActionName(), QStringLiteral("Line Endings"));

    // Undone, the document is as it was read: nothing is left to save.
    document->textStorage()->undo();
    EXPECT_EQ(document->plainTextLineEndings(), 0);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(window->isWindowModified());
    document->textStorage()->redo();
    EXPECT_EQ(document->plainTextLineEndings(), 2);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(window->isWindowModified());

    document->textEncodingChanged(ISOLatin1StringEncoding);
    document->textStorage()->undo();
    EXPECT_EQ(document->encoding(), opened);
    document->textStorage()->redo();

    // Closing asks; Save writes the new line format.
    alerts->enqueue(vx::Alerts::FirstButton);
    EXPECT_TRUE(window->close());
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(readFile(path("lines.txt")), QByteArray("one\r\ntwo\r\n"));
    EXPECT_EQ(document->encoding(), ISOLatin1StringEncoding);
}

// A save that cannot be written (here: a file-size limit, as a full disk) keeps the old file,
// says so, and leaves the document edited so that nothing is lost.
TEST_F(DocumentControllerTest, AFailedSaveKeepsTheOldFileAlertsAndStaysEdited)
{
    writeFile(path("kept.txt"), "old bytes");
    Document *document = controller().openDocumentWithContentsOfFile(path("kept.txt"), true);
    ASSERT_TRUE(document);
    QTextCursor(document->textStorage()).insertText(QString(64 * 1024, u'x'));
    {
        ScopedFileSizeLimit limit(4096);
        EXPECT_FALSE(controller().saveDocument(document));
    }
    EXPECT_EQ(readFile(path("kept.txt")), QByteArray("old bytes"));
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown()[0].style, vx::Alert::Style::Critical);
    EXPECT_TRUE(alerts->shown()[0].messageText.contains(QStringLiteral("kept.txt")));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(windowOf(document)->isWindowModified());
    // No partial file is left beside it.
    EXPECT_EQ(
        QDir(folder.path()).entryList(QDir::Files), QStringList { QStringLiteral("kept.txt") });

    // A folder that went away fails the same way.
    Document *gone = controller().newPlainTextDocument();
    QTextCursor(gone->textStorage()).insertText(QStringLiteral("lost?"));
    panels->enqueueSave(path("vanished/notes.txt"));
    EXPECT_FALSE(controller().saveDocumentAs(gone));
    EXPECT_EQ(alerts->shown().size(), 2);
    EXPECT_TRUE(gone->isDocumentEdited());
}

// An opening takes only what a worker read: a file changed after it was read ahead goes back
// to a worker and opens as it is now; a damaged Word file is refused with the worker's reason.
TEST_F(DocumentControllerTest, OpeningsTakeOnlyWhatAWorkerRead)
{
    writeFile(path("story.txt"), "as it was read ahead\n");
    QObject context;
    bool readAhead = false;
    DocumentPrefetch::start(path("story.txt"), {}, false, &context, [&] { readAhead = true; });
    ASSERT_TRUE(waitFor([&] { return readAhead; }));
    writeFile(path("story.txt"), "as it is now, rewritten since\n");
    int calls = 0;
    Document *opened = nullptr;
    vx::Error failure;
    const auto heard = [&](Document *document, const vx::Error &error) {
        ++calls;
        opened = document;
        failure = error;
    };
    controller().openDocumentInBackground(path("story.txt"), {}, heard);
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    ASSERT_TRUE(opened) << failure.localizedDescription().toStdString();
    EXPECT_EQ(opened->text().string(), QStringLiteral("as it is now, rewritten since\n"));

    if (WordCodec::importerPath().isEmpty())
        GTEST_SKIP() << "vxwordimport is not built";
    ASSERT_TRUE(
        QFile::copy(fixture(QStringLiteral("damaged-bin-table-length.doc")), path("damaged.doc")));
    controller().openDocumentInBackground(path("damaged.doc"), {}, heard);
    ASSERT_TRUE(waitFor([&] { return calls == 2; }));
    EXPECT_FALSE(opened);
    EXPECT_EQ(failure.localizedDescription(),
        QStringLiteral("The document \u201cdamaged.doc\u201d could not be opened. The Word "
                       "document is damaged."));
    EXPECT_FALSE(controller().documentForFile(path("damaged.doc")));
}

// A plain text opens in the background: its window shows once a worker has read it, with a
// busy cursor meanwhile; past the delay a window offers Cancel, which drops the file for good.
TEST_F(DocumentControllerTest, PlainTextsOpenInTheBackgroundAndCancelDropsThem)
{
    writeFile(path("story.txt"), "once upon a time\r\n");
    int calls = 0;
    Document *opened = nullptr;
    vx::Error failure;
    const auto heard = [&](Document *document, const vx::Error &error) {
        ++calls;
        opened = document;
        failure = error;
    };
    controller().openDocumentInBackground(path("story.txt"), {}, heard);
    EXPECT_TRUE(controller().isOpening(path("story.txt")));
    EXPECT_TRUE(QGuiApplication::overrideCursor());
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    ASSERT_TRUE(opened);
    EXPECT_FALSE(failure);
    EXPECT_EQ(controller().documentForFile(path("story.txt")), opened);
    EXPECT_TRUE(windowOf(opened)->isVisible());
    EXPECT_EQ(opened->text().string(), QStringLiteral("once upon a time\n"));
    EXPECT_EQ(opened->plainTextLineEndings(), LineFormatCRLF);
    EXPECT_FALSE(QGuiApplication::overrideCursor());

    controller().openDocumentInBackground(path("missing.txt"), {}, heard);
    ASSERT_TRUE(waitFor([&] { return calls == 2; }));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(failure.localizedDescription().contains(QStringLiteral("missing.txt")));

    // A file that is slow to read: a pipe nobody writes to yet.
    const QString slow = path("slow.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(slow).constData(), 0600), 0);
    DocumentController::setOpeningProgressDelay(0);
    controller().openDocumentInBackground(slow, {}, heard);
    QProgressDialog *progress = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("openingProgress") && widget->isVisible())
                progress = qobject_cast<QProgressDialog *>(widget);
        return progress != nullptr;
    }));
    DocumentController::setOpeningProgressDelay(1000);
    EXPECT_TRUE(progress->labelText().contains(QStringLiteral("slow.txt")));
    // Told after the controller once the worker is done.
    QObject context;
    bool workerDone = false;
    DocumentPrefetch::start(slow, {}, true, &context, [&] { workerDone = true; });
    QPushButton *cancel = progress->findChild<QPushButton *>();
    ASSERT_TRUE(cancel);
    cancel->click();
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(failure);
    EXPECT_FALSE(controller().isOpening(slow));
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    {
        QFile pipe(slow);
        ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
        pipe.write("arrives too late\n");
    }
    ASSERT_TRUE(waitFor([&] { return workerDone; }));
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(controller().documentForFile(slow));
    EXPECT_TRUE(alerts->shown().isEmpty());
}

// Saving writes on a worker: the text is read-only meanwhile, a second save is refused, a
// setting changed meanwhile keeps the document edited, and closing waits for the save.
TEST_F(DocumentControllerTest, RichTextsOpenAndRevertOnAWorker)
{
    writeFile(path("letter.rtf"), "{\\rtf1 {\\b Dear} reader}");
    int calls = 0;
    Document *opened = nullptr;
    controller().openDocumentInBackground(
        path("letter.rtf"), {}, [&](Document *document, const vx::Error &) {
            ++calls;
            opened = document;
        });
    EXPECT_TRUE(controller().isOpening(path("letter.rtf")));
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isRichText());
    EXPECT_TRUE(windowOf(opened)->isVisible());
    EXPECT_EQ(opened->text().string(), QStringLiteral("Dear reader"));
    EXPECT_TRUE(opened->textStorage()->begin().begin().fragment().charFormat().font().bold());

    // Revert: the file is read on a worker while the text is held, then takes its place.
    VXTextView *view = opened->textView();
    QTextCursor(opened->textStorage()).insertText(QStringLiteral("changed "));
    alerts->enqueue(vx::Alerts::FirstButton);
    ASSERT_TRUE(controller().revertDocument(opened, false));
    EXPECT_TRUE(controller().isOpening(path("letter.rtf")));
    EXPECT_TRUE(view->isReadOnly());
    ASSERT_TRUE(waitFor([&] { return !controller().isOpening(path("letter.rtf")); }));
    EXPECT_EQ(opened->text().string(), QStringLiteral("Dear reader"));
    EXPECT_EQ(view->document(), opened->textStorage());
    EXPECT_FALSE(opened->isDocumentEdited());
    EXPECT_FALSE(windowOf(opened)->isWindowModified());
    EXPECT_FALSE(opened->textStorage()->isUndoAvailable());
    EXPECT_FALSE(view->isReadOnly());
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    // The document goes on as before: typing marks it edited.
    QTextCursor(opened->textStorage()).insertText(QStringLiteral("again "));
    EXPECT_TRUE(opened->isDocumentEdited());

    // A file that is gone leaves the text as it was, edited, and says why.
    QFile::remove(path("letter.rtf"));
    alerts->enqueue(vx::Alerts::FirstButton);
    EXPECT_FALSE(controller().revertDocument(opened));
    ASSERT_EQ(alerts->shown().size(), 3);
    EXPECT_TRUE(alerts->shown()[2].messageText.contains(QStringLiteral("letter.rtf"))
        || alerts->shown()[2].informativeText.contains(QStringLiteral("letter.rtf")));
    EXPECT_EQ(opened->text().string(), QStringLiteral("again Dear reader"));
    EXPECT_TRUE(opened->isDocumentEdited());
    EXPECT_FALSE(view->isReadOnly());
    opened->textStorage()->setModified(false);
}

// A long rich text is taken for saving a few paragraphs a turn, held meanwhile, and written
// as the document's bytes of that moment.
TEST_F(DocumentControllerTest, RichTextIsTakenForSavingInSlicesWhileHeld)
{
    vx::AttributedString text;
    for (int i = 0; i < 3000; ++i)
        text.append(vx::AttributedString(QStringLiteral("paragraph %1\n").arg(i),
            { { QString::fromLatin1(vx::UnderlineStyleAttributeName), 1 } }));
    writeFile(path("long.rtf"), vx::RtfWriter().write(text));
    Document *document = controller().openDocumentWithContentsOfFile(path("long.rtf"), true);
    ASSERT_TRUE(document);
    QTextCursor(document->textStorage()).insertText(QStringLiteral("new "));
    const std::optional<QByteArray> expected
        = document->dataOfType(QString::fromLatin1(vx::ContentTypes::Rtf));
    ASSERT_TRUE(expected);
    const int slice = VXTextView::cleaningSliceDuration();
    VXTextView::setCleaningSliceDuration(0);
    ASSERT_TRUE(controller().saveDocument(document, false));
    EXPECT_TRUE(document->isSaving());
    EXPECT_TRUE(document->textView()->isTextHeld());
    EXPECT_TRUE(document->textView()->isReadOnly());
    // A change of a setting meanwhile is not in the file: the document stays edited.
    document->changeLineEndingFormat(LineFormatCRLF);
    document->waitForSave();
    VXTextView::setCleaningSliceDuration(slice);
    EXPECT_EQ(readFile(path("long.rtf")), *expected);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->textView()->isReadOnly());
    ASSERT_TRUE(controller().saveDocument(document));
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(DocumentControllerTest, SavingRunsOnAWorkerAndClosingWaitsForIt)
{
    writeFile(path("lines.txt"), "a\nb\n");
    Document *lines = controller().openDocumentWithContentsOfFile(path("lines.txt"), true);
    ASSERT_TRUE(lines);
    QTextCursor(lines->textStorage()).insertText(QStringLiteral("c\n"));
    ASSERT_TRUE(controller().saveDocument(lines, false));
    EXPECT_TRUE(lines->isSaving());
    EXPECT_TRUE(lines->textView()->isReadOnly());
    EXPECT_FALSE(controller().saveDocument(lines, false));
    lines->changeLineEndingFormat(LineFormatCRLF);
    lines->waitForSave();
    EXPECT_FALSE(lines->isSaving());
    EXPECT_FALSE(lines->textView()->isReadOnly());
    EXPECT_EQ(readFile(path("lines.txt")), QByteArray("c\na\nb\n"));
    EXPECT_TRUE(lines->isDocumentEdited());

    // The close asks nothing: once the save is done the document has no unsaved change.
    writeFile(path("essay.txt"), "draft\n");
    Document *essay = controller().openDocumentWithContentsOfFile(path("essay.txt"), true);
    ASSERT_TRUE(essay);
    QTextCursor(essay->textStorage()).insertText(QStringLiteral("final "));
    ASSERT_TRUE(controller().saveDocument(essay, false));
    EXPECT_TRUE(essay->isDocumentEdited());
    EXPECT_TRUE(windowOf(essay)->close());
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_EQ(readFile(path("essay.txt")), QByteArray("final draft\n"));
    EXPECT_FALSE(controller().documents().contains(essay));
}

// The saved state is the step of the history whose text was written: an Undo asked for while
// the save runs leaves the document edited, Redo comes back to the saved text, and the text
// as it was opened is an edited one from then on.
TEST_F(DocumentControllerTest, TheStepWrittenIsTheSavedOneWhateverIsUndoneMeanwhile)
{
    writeFile(path("draft.txt"), "draft\n");
    Document *document = controller().openDocumentWithContentsOfFile(path("draft.txt"), true);
    ASSERT_TRUE(document);
    VXTextView *view = document->textView();
    QTextCursor(document->textStorage()).insertText(QStringLiteral("NEW "));
    ASSERT_TRUE(controller().saveDocument(document, false));
    ASSERT_TRUE(document->isSaving());
    view->undo();
    document->waitForSave();
    EXPECT_EQ(readFile(path("draft.txt")), QByteArray("NEW draft\n"));
    EXPECT_EQ(document->plainText(), QStringLiteral("draft\n"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(windowOf(document)->isWindowModified());
    view->redo();
    EXPECT_FALSE(document->isDocumentEdited());
    view->undo();
    EXPECT_TRUE(document->isDocumentEdited());
    // A new step where the saved one was drops it: no step is the saved text any more.
    QTextCursor(document->textStorage()).insertText(QStringLiteral("OLD "));
    view->undo();
    EXPECT_EQ(document->plainText(), QStringLiteral("draft\n"));
    EXPECT_TRUE(document->isDocumentEdited());
    alerts->enqueue(vx::Alerts::SecondButton); // Cancel
    EXPECT_FALSE(windowOf(document)->close());
    EXPECT_EQ(alerts->shown().size(), 1);

    // A setting changed while the save runs is a step past the saved one: undoing it comes
    // back to the saved text.
    QTextCursor(document->textStorage()).insertText(QStringLiteral("LAST "));
    ASSERT_TRUE(controller().saveDocument(document, false));
    document->changeLineEndingFormat(LineFormatCRLF);
    document->waitForSave();
    EXPECT_EQ(readFile(path("draft.txt")), QByteArray("LAST draft\n"));
    EXPECT_TRUE(document->isDocumentEdited());
    view->undo();
    EXPECT_EQ(document->plainTextLineEndings(), LineFormatLF);
    EXPECT_FALSE(document->isDocumentEdited());
    view->undo();
    EXPECT_TRUE(document->isDocumentEdited());
}

// Another program's changes to the file are not overwritten without asking.
TEST_F(DocumentControllerTest, SavingOverAFileChangedOnDiskAsksFirst)
{
    writeFile(path("shared.txt"), "mine");
    Document *document = controller().openDocumentWithContentsOfFile(path("shared.txt"), true);
    ASSERT_TRUE(document);
    QTextCursor(document->textStorage()).insertText(QStringLiteral("edited "));
    // Saved unchanged on disk: no question.
    ASSERT_TRUE(controller().saveDocument(document));
    EXPECT_TRUE(alerts->shown().isEmpty());

    // Another program writes a new file in its place.
    const QString other = path("other.txt");
    writeFile(other, "theirs, longer");
    ASSERT_TRUE(QFile::remove(path("shared.txt")));
    ASSERT_TRUE(QFile::rename(other, path("shared.txt")));
    EXPECT_TRUE(document->fileChangedOnDisk());
    QTextCursor(document->textStorage()).insertText(QStringLiteral("more "));
    alerts->enqueue(vx::Alerts::SecondButton); // Cancel
    EXPECT_FALSE(controller().saveDocument(document));
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(readFile(path("shared.txt")), QByteArray("theirs, longer"));
    EXPECT_TRUE(document->isDocumentEdited());

    alerts->enqueue(vx::Alerts::FirstButton); // Save Anyway
    EXPECT_TRUE(controller().saveDocument(document));
    EXPECT_EQ(readFile(path("shared.txt")), QByteArray("more edited mine"));
    EXPECT_FALSE(document->fileChangedOnDisk());
}

// A word processor's .docx with a table and a footnote opens with both: a table of the window's
// text, and the note's text in place, carrying the note.
TEST_F(DocumentControllerTest, AWordFileKeepsItsTableAndFootnoteInTheWindow)
{
    const QString file = path(QStringLiteral("table-note.docx"));
    ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("table-note.docx")), file));
    Document *document = controller().openDocumentWithContentsOfFile(file, true);
    ASSERT_TRUE(document);
    VXTextView *view = windowOf(document)->mainTextView();
    QList<QTextTable *> tables;
    for (QTextFrame *frame : view->document()->rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(frame))
            tables.append(table);
    ASSERT_EQ(tables.size(), 1);
    QTextTable *table = tables.first();
    ASSERT_EQ(std::pair(table->rows(), table->columns()), std::pair(2, 2));
    const auto cellText = [&](int row, int column) {
        const QTextTableCell cell = table->cellAt(row, column);
        QTextCursor cursor = cell.firstCursorPosition();
        cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return cursor.selectedText();
    };
    EXPECT_EQ(cellText(0, 0), QStringLiteral("Name"));
    EXPECT_EQ(cellText(0, 1), QStringLiteral("Amount"));
    EXPECT_EQ(cellText(1, 0), QStringLiteral("Apples"));
    EXPECT_EQ(cellText(1, 1), QStringLiteral("12"));

    const vx::AttributedString text = view->attributedText();
    const qsizetype note = text.string().indexOf(QStringLiteral("A note about the table."));
    ASSERT_GE(note, 0);
    EXPECT_TRUE(text.attributeAt(QString::fromLatin1(vx::FootnoteAttributeName), note).isValid());
    EXPECT_FALSE(document->leftOutOfWordFile().contains(QStringLiteral("tables")));
    EXPECT_FALSE(document->leftOutOfWordFile().contains(QStringLiteral("notes")));
}

// An RTFD's pictures that are no files of it (a link to a picture beside the folder, a name
// outside it, a missing file) are named in the window as it opens, and Save writes no empty
// file in their place; a TXT.rtf that is a link to another RTF is not opened: the RTFD is
// damaged.
TEST_F(DocumentControllerTest, AnRtfdsPicturesOutsideItAreNamedAndNothingStandsInForThem)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path("beside.png"), "PNG"));
    const QString rtfd = path("doc.rtfd");
    QDir().mkpath(rtfd);
    ASSERT_TRUE(image.save(rtfd + QStringLiteral("/kept.png"), "PNG"));
    ASSERT_TRUE(QFile::link(path("beside.png"), rtfd + QStringLiteral("/link.png")));
    writeFile(rtfd + QStringLiteral("/TXT.rtf"),
        "{\\rtf1\\ansi a{{\\NeXTGraphic kept.png}\\'ac}{{\\NeXTGraphic link.png}\\'ac}"
        "{{\\NeXTGraphic ../beside.png}\\'ac}{{\\NeXTGraphic missing.png}\\'ac}b}");
    Document *document = controller().openDocumentWithContentsOfFile(rtfd, true);
    ASSERT_TRUE(document);
    const auto *notice = windowOf(document)->findChild<QLabel *>(QStringLiteral("leftOutNotice"));
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isHidden());
    for (const char *name : { "link.png", "../beside.png", "missing.png" })
        EXPECT_TRUE(notice->text().contains(QLatin1String(name))) << notice->text().toStdString();
    EXPECT_FALSE(document->isLossyWordFile());

    QTextCursor(document->textStorage()).insertText(QStringLiteral("edited "));
    ASSERT_TRUE(controller().saveDocument(document, true));
    const QFileInfoList saved
        = QDir(rtfd).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QStringList names;
    for (const QFileInfo &file : saved) {
        names.append(file.fileName());
        EXPECT_GT(file.size(), 0) << file.fileName().toStdString();
    }
    EXPECT_EQ(names, QStringList({ QStringLiteral("TXT.rtf"), QStringLiteral("kept.png") }));
    EXPECT_TRUE(notice->isHidden());

    // A TXT.rtf that links to another RTF of the person's is not read.
    writeFile(path("private.rtf"), "{\\rtf1\\ansi private words}");
    const QString linked = path("linked.rtfd");
    QDir().mkpath(linked);
    ASSERT_TRUE(QFile::link(path("private.rtf"), linked + QStringLiteral("/TXT.rtf")));
    vx::Error error;
    EXPECT_FALSE(controller().openDocumentWithContentsOfFile(linked, true, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("damaged")))
        << error.localizedDescription().toStdString();
    EXPECT_FALSE(error.localizedDescription().contains(QLatin1String("private words")));
}

// A Word file read without its header is never replaced by Save: it says what would be
// lost and offers Save As; the file keeps its bytes unless a new name or format is chosen.
TEST_F(DocumentControllerTest, AWordFileWithContentLeftOutIsNeverOverwrittenInPlace)
{
    const QString lost = QStringLiteral("headers and footers");
    for (const QString &name : { QStringLiteral("header.docx"), QStringLiteral("header.doc") }) {
        SCOPED_TRACE(name.toStdString());
        if (name.endsWith(QLatin1String(".doc")) && WordCodec::importerPath().isEmpty())
            continue;
        const QString file = path(name);
        ASSERT_TRUE(QFile::copy(fixture(name), file));
        const QByteArray original = readFile(file);
        Document *document = controller().openDocumentWithContentsOfFile(file, true);
        ASSERT_TRUE(document);
        EXPECT_TRUE(document->isLossyWordFile());
        EXPECT_EQ(document->leftOutOfWordFile(), lost);
        // Said in the window as it opens, not only when Save would lose it.
        const auto *notice
            = windowOf(document)->findChild<QLabel *>(QStringLiteral("leftOutNotice"));
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->text().contains(lost)) << notice->text().toStdString();
        EXPECT_FALSE(notice->isHidden());
        QTextCursor(document->textStorage()).insertText(QStringLiteral("edited "));

        // Ctrl+S, then Cancel: nothing written.
        const qsizetype before = alerts->shown().size();
        alerts->enqueue(vx::Alerts::SecondButton);
        auto *save = windowOf(document)->findChild<QAction *>(QStringLiteral("saveDocument"));
        ASSERT_TRUE(save);
        save->trigger();
        ASSERT_EQ(alerts->shown().size(), before + 1);
        EXPECT_TRUE(alerts->shown().last().informativeText.contains(lost));
        EXPECT_EQ(readFile(file), original);
        EXPECT_TRUE(document->isDocumentEdited());

        // Save As… chosen, then the panel cancelled: still nothing written.
        alerts->enqueue(vx::Alerts::FirstButton);
        panels->enqueueSave([](const vx::SavePanelRequest &) {
            return vx::SavePanelResult { false, QString(), QString() };
        });
        EXPECT_FALSE(controller().saveDocument(document));
        EXPECT_EQ(readFile(file), original);

        // Save As… to RTF under a new name writes there and leaves the Word file alone.
        alerts->enqueue(vx::Alerts::FirstButton);
        panels->enqueueSave([&](const vx::SavePanelRequest &request) {
            return vx::SavePanelResult { true, path(name + QStringLiteral("-copy")),
                request.nameFilters.value(0) };
        });
        ASSERT_TRUE(controller().saveDocument(document));
        EXPECT_EQ(readFile(file), original);
        EXPECT_FALSE(document->isLossyWordFile());
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_TRUE(readFile(document->fileName()).startsWith("{\\rtf1"));
        windowOf(document)->close();
    }
}

// The word count is off until the settings or the user turn it on; the start zoom and the
// text wrap follow the settings and the Format menu.
TEST_F(DocumentControllerTest, WordCountStartZoomAndTextWrapFollowSettingsAndMenu)
{
    ScopedSetting zoom(QStringLiteral("NewDocDefaultZoom"), qint64(3));
    Document *document = controller().newPlainTextDocument();
    QTextCursor(document->textStorage()).insertText(QStringLiteral("three little words"));
    VXEditWindow *window = windowOf(document);
    auto *label = window->findChild<QLabel *>(QStringLiteral("wordCountResult"));
    ASSERT_TRUE(label);
    EXPECT_FALSE(document->showWordCount());
    EXPECT_FALSE(label->isVisibleTo(window));
    auto *toggle = window->findChild<QAction *>(QStringLiteral("toggleWordCount"));
    ASSERT_TRUE(toggle);
    toggle->trigger();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(label->isVisibleTo(window));
    EXPECT_TRUE(windowControllerOf(document)->wordCountText().contains(QStringLiteral("Words: 3")))
        << windowControllerOf(document)->wordCountText().toStdString();
    QTextCursor(document->textStorage()).insertText(QStringLiteral("four "));
    EXPECT_TRUE(windowControllerOf(document)->wordCountText().contains(QStringLiteral("Words: 4")));
    toggle->trigger();
    EXPECT_FALSE(label->isVisibleTo(window));
    EXPECT_EQ(windowControllerOf(document)->wordCountText(), QStringLiteral(" "));

    EXPECT_DOUBLE_EQ(windowControllerOf(document)->zoom()->scaleFactor(), 2.0);
    EXPECT_EQ(window->findChild<QComboBox *>(QStringLiteral("zoomPopup"))->currentText(),
        QStringLiteral("200%"));

    auto *wrap = window->findChild<QAction *>(QStringLiteral("toggleTextWrap"));
    ASSERT_TRUE(wrap);
    wrap->trigger();
    EXPECT_TRUE(document->disableTextWrap());
    EXPECT_EQ(window->mainTextView()->lineWrapMode(), QTextEdit::NoWrap);
    document->convertToRichText();
    EXPECT_EQ(window->mainTextView()->lineWrapMode(), QTextEdit::WidgetWidth);
    document->setDisableTextWrap(false);
    EXPECT_TRUE(document->disableTextWrap());
}

TEST(DocumentTest, StartZoomIsTakenByIndexAndOtherIndexesGiveOneHundredPercent)
{
    const std::pair<qint64, double> cases[] = { { 0, 1.0 }, { 1, 1.25 }, { 2, 1.5 }, { 3, 2.0 },
        { 4, 4.0 }, { 5, 8.0 }, { 7, 1.0 }, { -1, 1.0 } };
    for (const auto &[index, zoom] : cases) {
        ScopedSetting setting(QStringLiteral("NewDocDefaultZoom"), index);
        EXPECT_DOUBLE_EQ(DocumentWindowController::startZoom(), zoom) << index;
    }
}

// A copy of the unsaved text outlives a program killed before it closed its documents, and
// the next start offers it; a saved or closed document leaves no copy.
// The copy written a moment after a change is taken and written without holding up the window;
// a save that comes first leaves no copy behind, even one that was being written.
TEST_F(DocumentControllerTest, AutosaveInTheBackgroundWritesTheCopyUnlessSavedMeanwhile)
{
    writeFile(path("notes.txt"), "first line\r\n");
    Document *document = controller().openDocumentWithContentsOfFile(path("notes.txt"), true);
    ASSERT_TRUE(document);
    QTextCursor end(document->textStorage());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("second line\n"));
    DocumentAutosave *autosave = document->autosave();
    autosave->autosaveInBackground();
    EXPECT_TRUE(autosave->isWritingInBackground());
    const QString copy = autosave->copyPath();
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_TRUE(waitFor([&] { return !autosave->isWritingInBackground(); }));
    EXPECT_EQ(vx::PropertyList::read(readFile(copy)).toMap().value(QStringLiteral("text")),
        QStringLiteral("first line\nsecond line\n"));

    end.insertText(QStringLiteral("third line\n"));
    autosave->autosaveInBackground();
    ASSERT_TRUE(autosave->isWritingInBackground());
    ASSERT_TRUE(controller().saveDocument(document));
    // Whatever the copy's worker was doing, nothing of it is left once it is done.
    ASSERT_TRUE(waitFor([&] { return !autosave->isWritingInBackground(); }));
    EXPECT_TRUE(QDir(DocumentAutosave::folder())
                    .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

// Ended from outside (a signal, the end of the session), the program keeps every unsaved text
// in its copy, even with autosaving off, and no window asks anything; a change afterwards (a
// logout that was cancelled) makes the copy an ordinary one again.
TEST_F(DocumentControllerTest, AnEndingSessionKeepsEveryUnsavedTextWithoutAsking)
{
    const ScopedSetting noAutosave(DocumentDefaults::EnableAutosaveKey, false);
    writeFile(path("one.txt"), "one\n");
    writeFile(path("two.txt"), "two\n");
    writeFile(path("same.txt"), "same\n");
    Document *one = controller().openDocumentWithContentsOfFile(path("one.txt"), true);
    Document *two = controller().openDocumentWithContentsOfFile(path("two.txt"), true);
    Document *same = controller().openDocumentWithContentsOfFile(path("same.txt"), true);
    ASSERT_TRUE(one && two && same);
    QTextCursor(one->textStorage()).insertText(QStringLiteral("typed "));
    QTextCursor(two->textStorage()).insertText(QStringLiteral("also "));

    controller().keepUnsavedDocumentsForNextStart();
    const QString oneCopy = one->autosave()->copyPath();
    const QString twoCopy = two->autosave()->copyPath();
    EXPECT_EQ(vx::PropertyList::read(readFile(oneCopy)).toMap().value(QStringLiteral("text")),
        QStringLiteral("typed one\n"));
    EXPECT_EQ(vx::PropertyList::read(readFile(twoCopy)).toMap().value(QStringLiteral("text")),
        QStringLiteral("also two\n"));
    EXPECT_TRUE(same->autosave()->copyPath().isEmpty());

    // Closing asks nothing and leaves the copy for the next start.
    EXPECT_TRUE(windowOf(one)->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_TRUE(QFile::exists(oneCopy));
    EXPECT_EQ(readFile(path("one.txt")), QByteArray("one\n"));

    // Typing again: the program goes on, and closing asks as ever.
    QTextCursor(two->textStorage()).insertText(QStringLiteral("more "));
    alerts->enqueue(vx::Alerts::SecondButton); // Cancel
    EXPECT_FALSE(windowOf(two)->close());
    EXPECT_EQ(alerts->shown().size(), 1);
    QFile::remove(oneCopy);
}

// A long cleaning changes the text over many turns, when no copy of it can be taken: the
// unsaved text is in its copy before the cleaned text goes in.
TEST_F(DocumentControllerTest, ALongCleaningWaitsForTheCopyOfTheUnsavedText)
{
    const qsizetype length = VXTextView::backgroundCleaningLength();
    VXTextView::setBackgroundCleaningLength(1);
    const int delay = DocumentAutosave::delay();
    DocumentAutosave::setDelay(600000);
    writeFile(path("long.txt"), QByteArray("quiet words\n").repeated(2000));
    Document *document = controller().openDocumentWithContentsOfFile(path("long.txt"), true);
    ASSERT_TRUE(document);
    QTextCursor(document->textStorage()).insertText(QStringLiteral("typed "));
    const QString unsaved = document->plainText();
    QString copyAtFirstChange;
    bool changed = false;
    QObject::connect(document->textStorage(), &QTextDocument::contentsChange, document, [&] {
        if (changed)
            return;
        changed = true;
        copyAtFirstChange = vx::PropertyList::read(readFile(document->autosave()->copyPath()))
                                .toMap()
                                .value(QStringLiteral("text"))
                                .toString();
    });
    bool finished = false;
    QObject::connect(document->textView(), &VXTextView::cleaningFinished, document,
        [&](bool applied) { finished = applied; });
    windowControllerOf(document)->applyCleaner(QStringLiteral("#CONVERT_TO_UPPERCASE"));
    EXPECT_TRUE(waitFor([&] { return finished; }));
    VXTextView::setBackgroundCleaningLength(length);
    DocumentAutosave::setDelay(delay);
    EXPECT_EQ(document->plainText(), unsaved.toUpper());
    EXPECT_EQ(copyAtFirstChange, unsaved);
}

// An autosaved copy that cannot be written (a file stands where its folder should be, as good
// as a folder that cannot be written) is told once, over the document's window, however often
// it is tried; once a copy is written again, the next failure is told again.
TEST_F(DocumentControllerTest, AFailedAutosaveIsToldOnceUntilACopyIsWrittenAgain)
{
    writeFile(path("draft.txt"), "draft\n");
    Document *document = controller().openDocumentWithContentsOfFile(path("draft.txt"), true);
    ASSERT_TRUE(document);
    QTextCursor(document->textStorage()).insertText(QStringLiteral("typed "));
    DocumentAutosave *autosave = document->autosave();
    const QString copies = DocumentAutosave::folder();
    const auto blockFolder = [&] {
        ASSERT_TRUE(QDir(copies).removeRecursively());
        writeFile(copies, "not a folder");
    };
    const auto told = [&](qsizetype count) {
        // The alert comes on the next turn, so that nothing waits for the answer.
        waitFor([&] { return alerts->shown().size() >= count; });
        QCoreApplication::processEvents();
        return alerts->shown().size();
    };

    blockFolder();
    EXPECT_FALSE(autosave->autosaveNow());
    for (int i = 0; i < 2; ++i) {
        autosave->autosaveInBackground();
        ASSERT_TRUE(waitFor([&] { return !autosave->isWritingInBackground(); }));
        EXPECT_FALSE(autosave->autosaveNow());
    }
    ASSERT_EQ(told(1), 1);
    const vx::Alert &alert = alerts->shown().constFirst();
    EXPECT_TRUE(alert.messageText.contains(QStringLiteral("draft.txt")));
    EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("save the document")));
    EXPECT_EQ(alert.window, windowOf(document));
    // Never written beside the program, for want of its folder.
    EXPECT_TRUE(QDir::current().entryList({ QStringLiteral("*.vxautosave") }).isEmpty());

    ASSERT_TRUE(QFile::remove(copies));
    ASSERT_TRUE(autosave->autosaveNow());
    ASSERT_TRUE(QFile::exists(autosave->copyPath()));
    blockFolder();
    QTextCursor(document->textStorage()).insertText(QStringLiteral("more "));
    autosave->autosaveInBackground();
    ASSERT_TRUE(waitFor([&] { return !autosave->isWritingInBackground(); }));
    EXPECT_EQ(told(2), 2);
    ASSERT_TRUE(QFile::remove(copies));
}

TEST_F(DocumentControllerTest, AutosavedTextOfAKilledRunIsOfferedAtTheNextStart)
{
    writeFile(path("story.txt"), "chapter one\n");
    Document *document = controller().openDocumentWithContentsOfFile(path("story.txt"), true);
    ASSERT_TRUE(document);
    QTextCursor end(document->textStorage());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("chapter two, unsaved\n"));
    ASSERT_TRUE(document->autosave()->autosaveNow());
    const QString copy = document->autosave()->copyPath();
    ASSERT_TRUE(QFile::exists(copy));
    // Saving leaves nothing to restore.
    ASSERT_TRUE(controller().saveDocument(document));
    EXPECT_FALSE(QFile::exists(copy));

    end.insertText(QStringLiteral("chapter three, unsaved\n"));
    ASSERT_TRUE(document->autosave()->autosaveNow());
    // This run still owns its copies: nothing is offered.
    EXPECT_TRUE(controller().offerAutosavedDocuments().isEmpty());

    // The copy as a run that was killed leaves it: its process is gone.
    const QString record = document->autosave()->copyPath();
    QVariantMap map = vx::PropertyList::read(readFile(record)).toMap();
    map.insert(QStringLiteral("pid"), qint64(0x3FFFFFFF));
    ASSERT_TRUE(vx::PropertyList::writeFile(
        record + QStringLiteral(".tmp"), map, vx::PropertyList::Format::Binary));
    document->textStorage()->setModified(false);
    controller().canCloseDocument(document);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(QFile::exists(record));
    ASSERT_TRUE(QFile::rename(record + QStringLiteral(".tmp"), record));

    alerts->enqueue(vx::Alerts::FirstButton); // Restore
    const QList<Document *> restored = controller().offerAutosavedDocuments();
    ASSERT_EQ(restored.size(), 1);
    EXPECT_TRUE(alerts->shown().last().informativeText.contains(QStringLiteral("story.txt")));
    Document *again = restored.first();
    EXPECT_EQ(again->text().string(),
        QStringLiteral("chapter one\nchapter two, unsaved\nchapter three, unsaved\n"));
    EXPECT_EQ(again->fileName(), path("story.txt"));
    EXPECT_TRUE(again->isDocumentEdited());
    EXPECT_TRUE(windowOf(again)->isVisible());
    EXPECT_FALSE(QFile::exists(record));
    // The file on disk was not touched.
    EXPECT_EQ(readFile(path("story.txt")), QByteArray("chapter one\nchapter two, unsaved\n"));

    // Don't Restore removes the copies.
    ASSERT_TRUE(again->autosave()->autosaveNow());
    const QString second = again->autosave()->copyPath();
    QVariantMap secondMap = vx::PropertyList::read(readFile(second)).toMap();
    secondMap.insert(QStringLiteral("pid"), qint64(0x3FFFFFFF));
    ASSERT_TRUE(vx::PropertyList::writeFile(second, secondMap, vx::PropertyList::Format::Binary));
    alerts->enqueue(vx::Alerts::SecondButton);
    EXPECT_TRUE(controller().offerAutosavedDocuments().isEmpty());
    EXPECT_FALSE(QFile::exists(second));
}

} // namespace documentcontroller_cases
