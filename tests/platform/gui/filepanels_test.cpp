#include "platform/gui/filepanels.h"

#include "platform/gui/alerts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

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

// Runs a panel driven by the steps, each once the one before it is done and its condition
// holds, as a person drives it from inside its own event loop.
template <typename Run>
auto drivenPanel(
    const std::vector<std::pair<std::function<bool()>, std::function<void()>>> &steps, Run run)
{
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
    auto result = run();
    EXPECT_EQ(next, steps.size());
    return result;
}

// The item view the panel shows (a list or the details) and the index of the path in it.
std::pair<QAbstractItemView *, QModelIndex> shownItem(QFileDialog *dialog, const QString &path)
{
    for (const char *name : { "listView", "treeView" }) {
        auto *view = dialog->findChild<QAbstractItemView *>(QLatin1String(name));
        if (!view || !view->isVisible())
            continue;
        const auto *files = qobject_cast<const QFileSystemModel *>(view->model());
        if (files) {
            const QModelIndex index = files->index(path);
            if (index.isValid() && view->visualRect(index).isValid())
                return { view, index };
        }
    }
    return { nullptr, QModelIndex() };
}

// An RTFD folder is a document to the open panel: a double click, Return on it, its name typed
// and Return, or the button with it chosen opens it, where the panel would enter the folder;
// whichever the view, list or details.
TEST(DocumentPanels, OpenTakesAnRtfdFolderAsADocument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bundle = dir.filePath("x.rtfd");
    ASSERT_TRUE(QDir().mkpath(bundle));
    QFile text(bundle + "/TXT.rtf");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("{\\rtf1 x}");
    text.close();

    using Choose = std::function<void(QFileDialog *, QAbstractItemView *, const QModelIndex &)>;
    const std::vector<std::pair<const char *, Choose>> ways {
        { "double click",
            [](QFileDialog *, QAbstractItemView *view, const QModelIndex &index) {
                QTest::mouseDClick(
                    view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            } },
        { "Return on it",
            [](QFileDialog *, QAbstractItemView *view, const QModelIndex &index) {
                view->setFocus();
                view->setCurrentIndex(index);
                QTest::keyClick(view, Qt::Key_Return);
            } },
        { "name typed and Return",
            [](QFileDialog *dialog, QAbstractItemView *, const QModelIndex &) {
                auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
                name->setFocus();
                QTest::keyClicks(name, "x.rtfd");
                QTest::keyClick(name, Qt::Key_Return);
            } },
        { "chosen and Open",
            [](QFileDialog *dialog, QAbstractItemView *view, const QModelIndex &index) {
                view->setFocus();
                view->selectionModel()->setCurrentIndex(
                    index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                QTest::mouseClick(dialog->findChild<QDialogButtonBox *>("buttonBox")
                                      ->button(QDialogButtonBox::Open),
                    Qt::LeftButton);
            } },
    };
    for (const auto &[how, choose] : ways) {
        for (const QFileDialog::ViewMode mode : { QFileDialog::List, QFileDialog::Detail }) {
            SCOPED_TRACE(std::string(how) + (mode == QFileDialog::List ? " list" : " details"));
            QFileDialog *dialog = nullptr;
            QAbstractItemView *view = nullptr;
            QModelIndex index;
            const OpenPanelResult result = drivenPanel(
                {
                    { [&] {
                         dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                         return dialog && dialog->isVisible();
                     },
                        [&] { dialog->setViewMode(mode); } },
                    { [&] {
                         std::tie(view, index) = shownItem(dialog, bundle);
                         return view != nullptr;
                     },
                        [&] { choose(dialog, view, index); } },
                },
                [&] {
                    OpenPanelRequest request;
                    request.directory = dir.path();
                    return QtFilePanels().runOpenPanel(request);
                });
            EXPECT_TRUE(result.accepted);
            EXPECT_EQ(result.paths, QStringList { bundle });
        }
    }
}

} // namespace
