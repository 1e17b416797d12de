#include "src/app/batchcleanercontroller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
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
    EXPECT_EQ(selectedPath->text(), "//");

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

    auto *table = window.findChild<QTableWidget *>("pathTableView");
    table->selectRow(0);
    EXPECT_EQ(selectedPath->text(), QUrl::fromLocalFile(window.filePaths().at(0)).toString());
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
    auto *cleaner = window.findChild<QComboBox *>("cleanerPopup");
    cleaner->addItem("Upper", "#CONVERT_TO_UPPERCASE");
    cleaner->setCurrentIndex(cleaner->count() - 1);
    window.findChild<QCheckBox *>("useDestinationFolder")->setChecked(true);
    window.findChild<QLineEdit *>("destFolder")->setText("out");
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
    const QStringList log
        = window.findChild<QPlainTextEdit *>("resultsTextView")->toPlainText().split('\n');
    EXPECT_EQ(log.first(), "---CleanFiles---");
    EXPECT_EQ(log.last(), "--end---");
    EXPECT_EQ(window.findChild<QStackedWidget *>("containerView")->currentIndex(), 1);
    EXPECT_EQ(window.filePaths().size(), 200) << "a run leaves the list alone";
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
