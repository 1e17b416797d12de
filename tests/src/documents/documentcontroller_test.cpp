#include "documents_test_support.h"

#include "src/documents/documentdefaults.h"
#include "src/documents/encodingmanager.h"
#include "src/documents/mydocumentcontroller.h"
#include "src/documents/vxeditwindow.h"
#include "src/documents/vxtextview.h"

#include "model/ccmanager.h"
#include "platform/core/contenttypes.h"
#include "platform/gui/alerts.h"
#include "platform/gui/filepanels.h"
#include "src/engine/core/encodedtext.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTextCursor>
#include <QTextDocument>

namespace
{

using namespace documents_test;

MyDocumentController &controller()
{
    return MyDocumentController::sharedDocumentController();
}

template<typename T>
T *child(QWidget *parent, const char *name)
{
    return parent ? parent->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

class DocumentControllerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        controller().setCleanerEditorHandler(nullptr);
        for (MyTextDocument *document : controller().documents()) {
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
    const qsizetype cleanersBefore = CCManager::shared().count();

    panels->enqueueOpen(QStringList { path("notes.txt"), cleaner });
    controller().openDocument();
    EXPECT_EQ(CCManager::shared().count(), cleanersBefore + 1);
    EXPECT_TRUE(CCManager::shared().arrayOfNames().contains(QStringLiteral("Tidy & Trim")));
    EXPECT_EQ(editorShown, 1);
    EXPECT_TRUE(controller().documents().isEmpty());
}

// The encoding and the ignore-rich-text switch of the open panel hold for the files of that
// run only: a file opened afterwards in another way reads as usual.
TEST_F(DocumentControllerTest, OpenPanelChoicesApplyToThatRunOnly)
{
    writeFile(path("source.rtf"), "{\\rtf1\\ansi {\\b bold} text}");
    writeFile(path("roman.txt"), *EncodedText::encode(QStringLiteral("Caf\u00E9 \u2022"), MacOSRomanStringEncoding));
    MyTextDocument::ReadOptions seenDuringRun;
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
        encoding->setCurrentIndex(encoding->findData(QVariant::fromValue<qulonglong>(MacOSRomanStringEncoding)));
        return vx::OpenPanelResult { true, { path("source.rtf"), path("roman.txt") } };
    });
    controller().openDocument();

    MyTextDocument *rtf = controller().documentForFile(path("source.rtf"));
    MyTextDocument *roman = controller().documentForFile(path("roman.txt"));
    ASSERT_TRUE(rtf && roman);
    EXPECT_FALSE(rtf->isRichText());
    EXPECT_TRUE(rtf->text().string().startsWith(QStringLiteral("{\\rtf1")));
    EXPECT_EQ(roman->encoding(), MacOSRomanStringEncoding);
    EXPECT_EQ(roman->text().string(), QStringLiteral("Caf\u00E9 \u2022"));
    EXPECT_EQ(MyDocumentController::openEncoding(), NoStringEncoding);
    EXPECT_FALSE(MyDocumentController::openIgnoreRTFCommands());

    ASSERT_TRUE(controller().canCloseDocument(rtf));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MyTextDocument *again = controller().openDocumentWithContentsOfFile(path("source.rtf"), false);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isRichText());
    EXPECT_EQ(again->text().string(), QStringLiteral("bold text"));
}

TEST_F(DocumentControllerTest, FilesThatFailToOpenAreToldInAnAlert)
{
    panels->enqueueOpen(QStringList { path("missing.txt") });
    controller().openDocument();
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_TRUE(alerts->shown()[0].messageText.contains(QStringLiteral("missing.txt")));
    EXPECT_TRUE(controller().documents().isEmpty());
}

TEST_F(DocumentControllerTest, WindowIsTitledWithTheFileAndItsUndoItemNamesTheCleaner)
{
    writeFile(path("letter.txt"), "dear reader,\nhello.");
    MyTextDocument *document = controller().openDocumentWithContentsOfFile(path("letter.txt"), true);
    ASSERT_TRUE(document);
    VXEditWindow *window = document->window();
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
    EXPECT_EQ(window->mainTextView()->document()->defaultFont().family(), MyTextDocument::plainFont().family());
    EXPECT_EQ(fontAt(document->text(), 0).family, MyTextDocument::plainFont().family());

    document->applyCleaner(QStringLiteral("#CONVERT_TO_UPPERCASE"));
    EXPECT_EQ(document->text().string(), QStringLiteral("DEAR READER,\nHELLO."));
    EXPECT_TRUE(window->isWindowModified());
    auto *undo = window->findChild<QAction *>(QStringLiteral("undo"));
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo UPPERCASE"));
    undo->trigger();
    EXPECT_EQ(document->text().string(), QStringLiteral("dear reader,\nhello."));
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(DocumentControllerTest, SaveAsForPlainTextOffersTheEncodingAndAddsTxt)
{
    MyTextDocument *document = controller().newPlainTextDocument();
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->isRichText());
    QTextCursor(document->textStorage()).insertText(QStringLiteral("caf\u00E9\nline"));
    panels->enqueueSave([&](const vx::SavePanelRequest &request) {
        EXPECT_TRUE(request.nameFieldValue.endsWith(QStringLiteral(".txt")));
        auto *encoding = child<EncodingPopUpButton>(request.accessoryView, "encodingPopupButton");
        EXPECT_TRUE(encoding);
        if (encoding)
            encoding->setCurrentIndex(encoding->findData(QVariant::fromValue<qulonglong>(UnicodeStringEncoding)));
        return vx::SavePanelResult { true, path("saved.txt"), request.selectedNameFilter };
    });
    ASSERT_TRUE(controller().saveDocument(document));
    EXPECT_EQ(document->fileName(), path("saved.txt"));
    EXPECT_EQ(document->window()->windowTitle(), QStringLiteral("saved.txt[*]"));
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
    MyTextDocument *document = controller().newRichTextDocument();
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
    EXPECT_TRUE(readFile(path("letter.doc")).startsWith("{\\rtf1"));
}

TEST_F(DocumentControllerTest, ClosingWithChangesAsksToSave)
{
    MyTextDocument *document = controller().newPlainTextDocument();
    QTextCursor(document->textStorage()).insertText(QStringLiteral("unsaved"));
    alerts->enqueue(vx::Alerts::SecondButton); // Cancel
    EXPECT_FALSE(document->window()->close());
    EXPECT_TRUE(controller().documents().contains(document));
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown()[0].buttons.size(), 3);

    alerts->enqueue(vx::Alerts::ThirdButton); // Don't Save
    EXPECT_TRUE(document->window()->close());
    EXPECT_FALSE(controller().documents().contains(document));
    EXPECT_TRUE(panels->saveRequests().isEmpty());
}

TEST_F(DocumentControllerTest, RevertReadsTheFileAgainAfterAsking)
{
    writeFile(path("draft.txt"), "first");
    MyTextDocument *document = controller().openDocumentWithContentsOfFile(path("draft.txt"), true);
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
        (QList<StringEncoding> { UnicodeStringEncoding, UTF8StringEncoding, MacOSRomanStringEncoding,
            WindowsCP1252StringEncoding }));
    EXPECT_TRUE(list.contains(ShiftJISStringEncoding));
    for (StringEncoding encoding : list)
        EXPECT_TRUE(EncodingManager::allAvailableStringEncodings().contains(encoding)) << encoding;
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
        (QStringList { QStringLiteral("Automatic"), QString(), QStringLiteral("Customize Encodings List...") }));
    EXPECT_TRUE(DocumentDefaults::defaults().objectForKey(DocumentDefaults::EncodingsKey).toList().isEmpty());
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
    EXPECT_FALSE(DocumentDefaults::defaults().objectForKey(DocumentDefaults::EncodingsKey).isValid());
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
        MyDocumentController::sharedDocumentController().addFileMenuItems(file);
        bar->addMenu(QStringLiteral("Help"));
    });
    writeFile(path("merged.txt"), "merged");
    MyTextDocument *document = controller().openDocumentWithContentsOfFile(path("merged.txt"), true);
    controller().setMenuBarInstaller({});
    ASSERT_TRUE(document);
    QMenuBar *bar = document->window()->menuBar();
    QStringList titles;
    for (QAction *item : bar->actions())
        titles.append(item->text().remove(u'&'));
    EXPECT_EQ(titles, QStringList({ "App", "File", "Edit", "Format", "View", "Clean", "Help" }));
    EXPECT_EQ(bar->findChildren<QMenu *>(QStringLiteral("fileMenu")).size(), 1);
    QStringList fileItems;
    for (QAction *item : bar->findChild<QMenu *>(QStringLiteral("fileMenu"))->actions())
        fileItems.append(item->objectName().isEmpty() ? item->text() : item->objectName());
    EXPECT_EQ(fileItems, QStringList({ "New", "openDocument", "performClose", "printDocument",
                             "saveDocument", "saveDocumentAs", "revertDocumentToSaved" }));

    // The items act on this document.
    document->window()->mainTextView()->setPlainText(QStringLiteral("changed"));
    bar->findChild<QAction *>(QStringLiteral("saveDocument"))->trigger();
    EXPECT_EQ(readFile(path("merged.txt")), QByteArray("changed"));
}

} // namespace
