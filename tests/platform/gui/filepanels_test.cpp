#include "platform/gui/filepanels.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vx;

namespace
{

// The panel that takes files and folders alike, driven from inside its own event loop as a
// person drives it: Return on a folder typed opens it, and the button takes what is chosen,
// folders too, under the label it was given.
TEST(FilesAndFoldersPanel, ReturnOpensATypedFolderAndTheButtonAddsWhatIsChosen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notes = dir.filePath("notes");
    for (const char *name : { "a.txt", "b.txt", "sub/c.txt" }) {
        QDir().mkpath(QFileInfo(notes + u'/' + name).absolutePath());
        QFile file(notes + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QFileDialog *dialog = nullptr;
    QLineEdit *name = nullptr;
    QPushButton *button = nullptr;
    // Each step runs once the one before it is done and its condition holds.
    const std::vector<std::pair<std::function<bool()>, std::function<void()>>> steps {
        { [&] {
             dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
             return dialog && dialog->isVisible();
         },
            [&] {
                name = dialog->findChild<QLineEdit *>("fileNameEdit");
                button = dialog->findChild<QDialogButtonBox *>("buttonBox")
                             ->button(QDialogButtonBox::Open);
                dialog->activateWindow();
                name->setFocus();
            } },
        // Typed where a person types, with the focus in the field.
        { [&] { return name->hasFocus(); },
            [&] {
                QTest::keyClicks(name, notes);
                QTest::keyClick(name, Qt::Key_Return);
            } },
        // Once the folder is open and listed, a file and a folder in it are chosen by name.
        { [&] {
             auto *list = dialog->findChild<QListView *>("listView");
             return QDir(dialog->directory()) == QDir(notes)
                 && list->model()->rowCount(list->rootIndex()) == 3;
         },
            [&] {
                EXPECT_TRUE(dialog->isVisible()) << "Return opened the folder, added nothing";
                EXPECT_TRUE(name->text().isEmpty());
                name->setText("\"a.txt\" \"sub\"");
            } },
        { [&] { return dialog->selectedFiles().size() == 2 && button->isEnabled(); },
            [&] {
                EXPECT_EQ(button->text(), "Add Files") << "the dialog's own label is \"Open\"";
                QTest::mouseClick(button, Qt::LeftButton);
            } },
    };
    size_t next = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (next < steps.size() && steps[next].first())
            steps[next++].second();
    });
    driver.start(10);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the panel stopped at step " << next;
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    deadline.start(60000);

    OpenPanelRequest request;
    request.title = "Add Files";
    request.prompt = "Add Files";
    request.directory = dir.path();
    request.canChooseDirectories = true;
    OpenPanelResult result = QtFilePanels().runOpenPanel(request);
    EXPECT_EQ(next, steps.size());
    EXPECT_TRUE(result.accepted);
    result.paths.sort();
    EXPECT_EQ(result.paths, (QStringList { notes + "/a.txt", notes + "/sub" }));
}

} // namespace
