#include "src/app/batchcleanercontroller.h"

#include "apptestsupport.h"

#include "platform/core/userdefaults.h"
#include "platform/gui/alerts.h"
#include "tests/support/files.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

using vxtest::writeFile;

// The window set to write upper-cased copies into a folder beside each file.
void upperCaseInto(BatchCleanerController &window, const QString &folder)
{
    auto *cleaner = window.findChild<QComboBox *>("cleanerPopup");
    cleaner->addItem("Upper", "#CONVERT_TO_UPPERCASE");
    cleaner->setCurrentIndex(cleaner->count() - 1);
    window.findChild<QCheckBox *>("useDestinationFolder")->setChecked(true);
    window.findChild<QLineEdit *>("destFolder")->setText(folder);
}

TEST(BatchCleaner, ExtensionListIsReadOnlyWhenSwitchedOn)
{
    BatchCleanerController window;
    auto *use = window.findChild<QCheckBox *>("useExtensionList");
    auto *field = window.findChild<QLineEdit *>("extensionListString");
    const struct {
        bool on;
        const char *text;
        QStringList extensions;
    } cases[] = {
        { true, "TXT  MD", { "txt", "md" } },
        { false, "TXT  MD", {} },
        { true, "   ", {} },
        { true, "csv", { "csv" } },
    };
    for (const auto &c : cases) {
        use->setChecked(c.on);
        field->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(window.userSpecifiedExtensions(), c.extensions) << c.text;
    }
}

TEST(BatchCleaner, CollectsDroppedAndChosenFiles)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.txt"), "a\n");
    writeFile(dir.filePath("sub/b.txt"), "b\n");
    writeFile(dir.filePath("picture.png"), "\x89PNG\r\n\x1a\n");

    BatchCleanerController window;
    auto *selectedPath = window.findChild<QLineEdit *>("selectedPath");
    EXPECT_EQ(selectedPath->text(), "") << "nothing selected, no location";

    window.addPaths({ dir.filePath("a.txt"), dir.filePath("a.txt") });
    EXPECT_EQ(window.filePaths(), QStringList({ dir.filePath("a.txt"), dir.filePath("a.txt") }));
    window.addPaths({ dir.filePath("picture.png") });
    EXPECT_EQ(window.filePaths().size(), 2) << "a picture is no text file";

    // A file named directly is taken for its extension; a folder is swept for text files.
    window.findChild<QCheckBox *>("useExtensionList")->setChecked(true);
    window.findChild<QLineEdit *>("extensionListString")->setText("PNG");
    window.clearAllItems();
    window.addPaths({ dir.filePath("picture.png"), dir.filePath("sub") });
    EXPECT_EQ(window.filePaths(),
        QStringList({ dir.filePath("picture.png"), dir.filePath("sub/b.txt") }));

    // What one drop adds is sorted as a file manager lists it, numbers by their value.
    for (const char *name : { "n/file10.txt", "n/File2.txt", "n/file1.txt" })
        writeFile(dir.filePath(name), "x\n");
    window.clearAllItems();
    window.addPaths({ dir.filePath("n") });
    EXPECT_EQ(window.filePaths(),
        QStringList({ dir.filePath("n/file1.txt"), dir.filePath("n/File2.txt"),
            dir.filePath("n/file10.txt") }));
    window.clearAllItems();
    window.addPaths({ dir.filePath("picture.png"), dir.filePath("sub") });

    auto *table = window.findChild<QTableWidget *>("pathTableView");
    table->selectRow(0);
    EXPECT_EQ(selectedPath->text(), window.filePaths().at(0));
    window.removeItems();
    EXPECT_EQ(window.filePaths(), QStringList { dir.filePath("sub/b.txt") });
    EXPECT_EQ(table->rowCount(), 1);
}

TEST(BatchCleaner, RunCleansAFolderAndShowsTheLog)
{
    QTemporaryDir dir;
    for (int i = 0; i < 200; ++i)
        writeFile(dir.filePath(QStringLiteral("in/file%1.txt").arg(i)), "some text\n");

    BatchCleanerController window;
    upperCaseInto(window, "out");
    window.findChild<QPlainTextEdit *>("resultsTextView")->setPlainText("old log");
    window.addPaths({ dir.filePath("in") });
    ASSERT_EQ(window.filePaths().size(), 200);

    window.processFiles();

    const QStringList outputs = QDir(dir.filePath("in/out")).entryList(QDir::Files);
    EXPECT_EQ(outputs.size(), 200);
    ASSERT_FALSE(outputs.isEmpty());
    QFile first(dir.filePath("in/out/") + outputs.first());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "SOME TEXT\n");
    auto *results = window.findChild<QPlainTextEdit *>("resultsTextView");
    const QString log = results->toPlainText();
    EXPECT_FALSE(log.contains("old log"));
    EXPECT_TRUE(log.contains("\n200 of 200 files cleaned.\n")) << log.left(200).toStdString();
    EXPECT_TRUE(log.contains("\nWritten:\n    " + dir.filePath("in/out/") + outputs.first()));
    EXPECT_FALSE(log.contains("Not cleaned:"));
    EXPECT_EQ(window.findChild<QStackedWidget *>("containerView")->currentIndex(), 1);
    EXPECT_EQ(window.filePaths().size(), 200) << "a run leaves the list alone";

    // A second run would replace the first one's results: it asks first.
    vx::ScopedScriptedAlerts alerts;
    alerts->enqueue(vx::Alerts::SecondButton);
    results->setPlainText("kept");
    EXPECT_FALSE(window.processFiles());
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().first().messageText, "Replace the earlier results?");
    EXPECT_EQ(results->toPlainText(), "kept") << "declined: nothing ran";
    alerts->enqueue(vx::Alerts::FirstButton);
    EXPECT_TRUE(window.processFiles());
    EXPECT_TRUE(results->toPlainText().contains("200 of 200 files cleaned."));
}

// A window that presses its own Stop button, as a person would, once the first file is
// reported.
class StoppedWindow : public BatchCleanerController
{
public:
    using BatchCleanerController::BatchCleanerController;
    void writeLog(const QString &line) override
    {
        BatchCleanerController::writeLog(line);
        auto *stop = findChild<QPushButton *>("stopButton");
        if (!line.startsWith("-: ") || pressed || !stop->isVisible())
            return;
        pressed = true;
        stopShown = stop->isEnabled();
        runDisabled = !findChild<QPushButton *>("processButton")->isEnabled();
        QTest::mouseClick(stop, Qt::LeftButton);
    }
    bool pressed = false;
    bool stopShown = false;
    bool runDisabled = false;
};

// Stop stops the engine's work, not only the window's: no file is begun after it, the files
// being written finish whole, and the report says which files were written.
TEST(BatchCleaner, StopEndsTheRunAndNamesWhatWasWritten)
{
    QTemporaryDir dir;
    const QByteArray text = QByteArray("some words to clean\n").repeated(5000);
    const int count = 300;
    for (int i = 0; i < count; ++i)
        writeFile(dir.filePath(QStringLiteral("in/file%1.txt").arg(i)), text);
    StoppedWindow window;
    window.show();
    auto *cleaner = window.findChild<QComboBox *>("cleanerPopup");
    cleaner->addItem("Title Case", "Title Case");
    cleaner->setCurrentIndex(cleaner->count() - 1);
    window.findChild<QCheckBox *>("useAddTextToName")->setChecked(false);
    window.findChild<QCheckBox *>("useDestinationFolder")->setChecked(true);
    window.findChild<QLineEdit *>("destFolder")->setText("out");
    window.addPaths({ dir.filePath("in") });

    EXPECT_TRUE(window.processFiles());
    EXPECT_TRUE(window.pressed);
    EXPECT_TRUE(window.stopShown) << "Stop is offered while the run is under way";
    EXPECT_TRUE(window.runDisabled) << "a second run cannot start meanwhile";
    EXPECT_FALSE(window.findChild<QPushButton *>("stopButton")->isVisible());
    EXPECT_TRUE(window.findChild<QPushButton *>("processButton")->isEnabled());

    const QStringList written = QDir(dir.filePath("in/out")).entryList(QDir::Files);
    for (const QString &name : written)
        EXPECT_EQ(vxtest::readFile(dir.filePath("in/out/") + name),
            QByteArray("Some Words to Clean\n").repeated(5000))
            << name.toStdString();
    const QString log = window.findChild<QPlainTextEdit *>("resultsTextView")->toPlainText();
    EXPECT_TRUE(
        log.contains(QStringLiteral("\n%1 of %2 files cleaned.\n").arg(written.size()).arg(count)))
        << log.left(300).toStdString();
    for (const QString &name : written)
        EXPECT_TRUE(log.contains("\n    " + dir.filePath("in/out/") + name)) << name.toStdString();
    // A busy machine may have cleaned every file before the window took its first report.
    if (written.size() < count) {
        EXPECT_TRUE(log.contains("The batch stopped before its end"))
            << log.left(300).toStdString();
        EXPECT_TRUE(log.contains("(the batch stopped before it)"));
    }
}

// As the window opens, the results go beside the originals under names with "-clean" added,
// without a question; with neither a name nor a folder the originals themselves would be
// replaced, which is asked once for the whole run.
TEST(BatchCleaner, DefaultsKeepTheOriginalsAndCleaningInPlaceAsksFirst)
{
    QTemporaryDir dir;
    const QStringList names { "a.txt", "b.md", "c.text" };
    for (const QString &name : names)
        writeFile(dir.filePath("in/" + name), "some text\n");
    vx::UserDefaults defaults(apptest::uniqueDomain());
    BatchCleanerController window(nullptr, &defaults);
    upperCaseInto(window, "unused");
    window.findChild<QCheckBox *>("useDestinationFolder")->setChecked(false);
    ASSERT_TRUE(window.findChild<QCheckBox *>("useAddTextToName")->isChecked());
    window.findChild<QCheckBox *>("useExtensionList")->setChecked(true);
    window.findChild<QLineEdit *>("extensionListString")->setText("md");
    window.addPaths(
        { dir.filePath("in/a.txt"), dir.filePath("in/b.md"), dir.filePath("in/c.text") });
    ASSERT_EQ(window.filePaths().size(), 3);

    vx::ScopedScriptedAlerts alerts;
    EXPECT_TRUE(window.processFiles());
    EXPECT_TRUE(alerts->shown().isEmpty()) << "nothing is replaced: nothing to ask";
    for (const QString &name : names) {
        QFile original(dir.filePath("in/" + name));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), "some text\n") << name.toStdString();
    }
    for (const char *name : { "a-clean.txt", "b-clean.md", "c-clean.text" }) {
        QFile result(dir.filePath(QStringLiteral("in/") + name));
        ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(result.readAll(), "SOME TEXT\n") << name;
    }
    EXPECT_FALSE(QDir(dir.filePath("in/unused")).exists());

    // Neither option: one question naming how many originals; Cancel leaves every file.
    window.findChild<QCheckBox *>("useAddTextToName")->setChecked(false);
    alerts->enqueue(vx::Alerts::SecondButton);
    EXPECT_FALSE(window.processFiles());
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().first().messageText, "Replace the 3 original files?");
    EXPECT_EQ(alerts->shown().first().buttons, QStringList({ "Replace", "Cancel" }));
    for (const QString &name : names) {
        QFile original(dir.filePath("in/" + name));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), "some text\n") << name.toStdString();
    }
    alerts->enqueue(vx::Alerts::FirstButton);
    EXPECT_TRUE(window.processFiles());
    EXPECT_EQ(alerts->shown().size(), 2);
    QFile cleaned(dir.filePath("in/a.txt"));
    ASSERT_TRUE(cleaned.open(QIODevice::ReadOnly));
    EXPECT_EQ(cleaned.readAll(), "SOME TEXT\n");
}

// A chosen file named like another's result is one of the batch, not an earlier result: the
// window does not offer to replace it, leaves both files' bytes alone where one would replace
// the other, and names the file it did not clean with the one it would have replaced.
TEST(BatchCleaner, AChosenFileIsNeverTakenForAResult)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.txt"), "text of a\n");
    writeFile(dir.filePath("a-clean.txt"), "text of a-clean\n");
    vx::UserDefaults defaults(apptest::uniqueDomain());
    BatchCleanerController window(nullptr, &defaults);
    upperCaseInto(window, "unused");
    // As the window opens: "-clean" added to the names, beside the files.
    window.findChild<QCheckBox *>("useDestinationFolder")->setChecked(false);
    window.addPaths({ dir.filePath("a.txt"), dir.filePath("a-clean.txt") });

    vx::ScopedScriptedAlerts alerts;
    EXPECT_TRUE(window.processFiles());
    EXPECT_TRUE(alerts->shown().isEmpty()) << "nothing of an earlier run is replaced";
    EXPECT_EQ(vxtest::readFile(dir.filePath("a.txt")), "text of a\n");
    EXPECT_EQ(vxtest::readFile(dir.filePath("a-clean.txt")), "text of a-clean\n");
    EXPECT_EQ(vxtest::readFile(dir.filePath("a-clean-clean.txt")), "TEXT OF A-CLEAN\n");
    const QString log = window.findChild<QPlainTextEdit *>("resultsTextView")->toPlainText();
    EXPECT_TRUE(log.contains("1 of 2 files cleaned.")) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Not cleaned:\n    %1 (its result would replace %2 "
                                            "of this batch)")
                                 .arg(dir.filePath("a.txt"), dir.filePath("a-clean.txt"))))
        << log.toStdString();
}

TEST(BatchCleaner, EscapeClosesTheWindow)
{
    BatchCleanerController window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

// The cleaner chosen in one launch is the one the window offers at the next.
TEST(BatchCleaner, RemembersItsCleaner)
{
    vx::UserDefaults defaults(apptest::uniqueDomain());
    QString first;
    {
        BatchCleanerController window(nullptr, &defaults);
        auto *cleaner = window.findChild<QComboBox *>("cleanerPopup");
        // Not the one it opens with.
        cleaner->addItem("Upper", "#CONVERT_TO_UPPERCASE");
        const int chosen = cleaner->count() - 1;
        cleaner->setCurrentIndex(chosen);
        emit cleaner->activated(chosen);
        first = cleaner->currentData().toString();
    }
    BatchCleanerController again(nullptr, &defaults);
    EXPECT_EQ(again.parameters().value("cleanerName").toString(), first);
    EXPECT_EQ(again.findChild<QComboBox *>("cleanerPopup")->currentData().toString(), first);
}

TEST(BatchCleaner, FilesThatCannotBeCleanedAreNamed)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("good.txt"), "fine\n");
    writeFile(dir.filePath("bad.txt"), "bad\n");
    BatchCleanerController window;
    upperCaseInto(window, "out");
    window.addPaths({ dir.filePath("good.txt"), dir.filePath("bad.txt") });
    // A folder where the result of bad.txt should go makes its write fail.
    QDir().mkpath(dir.filePath("out/bad-clean.txt"));
    vx::ScopedScriptedAlerts alerts;
    window.processFiles();
    const QString log = window.findChild<QPlainTextEdit *>("resultsTextView")->toPlainText();
    EXPECT_TRUE(log.contains("1 of 2 files cleaned.")) << log.toStdString();
    EXPECT_TRUE(log.contains("Not cleaned:\n    " + dir.filePath("bad.txt"))) << log.toStdString();
}

TEST(BatchCleaner, RunWithoutFilesStillClearsTheLogAndShowsIt)
{
    BatchCleanerController window;
    auto *log = window.findChild<QPlainTextEdit *>("resultsTextView");
    log->setPlainText("old log");
    window.processFiles();
    EXPECT_FALSE(log->toPlainText().contains("old log"));
    EXPECT_EQ(window.findChild<QStackedWidget *>("containerView")->currentIndex(), 1);
}

} // namespace

namespace
{

// Renders the window for a person to look at when VX_SCREENSHOT_DIR names a folder.
TEST(BatchCleaner, WindowDraws)
{
    BatchCleanerController window;
    const QImage empty = window.grab().toImage();
    ASSERT_FALSE(empty.isNull());
    QTemporaryDir dir;
    writeFile(dir.filePath("notes.txt"), "notes\n");
    window.addPaths({ dir.filePath("notes.txt") });
    const QImage listed = window.grab().toImage();
    // The empty-table message goes once a file is listed.
    EXPECT_NE(empty, listed);
    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        empty.save(folder + QStringLiteral("/batch-cleaner.png"));
        listed.save(folder + QStringLiteral("/batch-cleaner-files.png"));
    }
}

} // namespace
