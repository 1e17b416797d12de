#include "platform/gui/filepanels.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace vx
{

namespace
{

    QWidget *parentWindow(const QPointer<QWidget> &window)
    {
        return window ? window->window() : nullptr;
    }

    // Puts the caller's controls under the dialog's own and takes them back out afterwards, so
    // the caller can still read them when the dialog is gone.
    class AccessoryPlacement
    {
    public:
        AccessoryPlacement(QFileDialog &dialog, QWidget *accessory)
            : m_accessory(accessory)
        {
            if (!m_accessory)
                return;
            if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
                grid->addWidget(m_accessory, grid->rowCount(), 0, 1, grid->columnCount());
            else if (dialog.layout())
                dialog.layout()->addWidget(m_accessory);
            m_accessory->show();
        }
        ~AccessoryPlacement()
        {
            if (m_accessory)
                m_accessory->setParent(nullptr);
        }

    private:
        QPointer<QWidget> m_accessory;
    };

    // A panel that takes files and folders alike. The dialog's own modes take either files
    // (Open on a folder enters it) or folders (no file can be chosen); here the button takes
    // whatever is chosen, while Return on one folder, typed or selected, opens it as in every
    // file panel, and so does a double click.
    class FilesAndFoldersDialog : public QFileDialog
    {
    public:
        using QFileDialog::QFileDialog;

        // Return in the name field or the file list opens one folder chosen, before the
        // dialog takes it for the button. The button keeps its label: the dialog's own turns
        // it into "Open" whenever a folder is chosen, but here it adds the folder.
        void setUp(const QString &label)
        {
            for (const char *name : { "fileNameEdit", "listView", "treeView" })
                if (QWidget *control = findChild<QWidget *>(QLatin1String(name)))
                    control->installEventFilter(this);
            auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QPushButton *button = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
            if (!button || label.isEmpty())
                return;
            // After the dialog's own update, which runs first on each of these.
            const auto relabel = [this, button = QPointer<QPushButton>(button), label] {
                QMetaObject::invokeMethod(
                    this,
                    [button, label] {
                        if (button)
                            button->setText(label);
                    },
                    Qt::QueuedConnection);
            };
            connect(this, &QFileDialog::currentChanged, this, relabel);
            connect(this, &QFileDialog::directoryEntered, this, relabel);
            if (auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                connect(name, &QLineEdit::textChanged, this, relabel);
            button->setText(label);
        }

        void accept() override
        {
            const QStringList chosen = selectedFiles();
            if (chosen.isEmpty())
                return;
            // Return in the name field reaches here by the field's signal (the completer may
            // have had the key first).
            if (sender() && sender() == findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                && openFolder(chosen))
                return;
            for (const QString &path : chosen) {
                if (!QFileInfo::exists(path)) {
                    QFileDialog::accept(); // the dialog says what is missing
                    return;
                }
            }
            QDialog::accept();
        }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent *>(event)->key();
                if ((key == Qt::Key_Return || key == Qt::Key_Enter) && openFolder(selectedFiles()))
                    return true;
            }
            return QFileDialog::eventFilter(watched, event);
        }

    private:
        // Opens the one folder chosen; false when the choice is anything else.
        bool openFolder(const QStringList &chosen)
        {
            if (chosen.size() != 1 || !QFileInfo(chosen.first()).isDir())
                return false;
            setDirectory(chosen.first());
            auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name)
                return true;
            name->clear();
            // The completions of what was typed would cover the folder's files, and take the
            // next click.
            if (QCompleter *completer = name->completer())
                QMetaObject::invokeMethod(
                    completer,
                    [completer] {
                        if (completer->popup())
                            completer->popup()->hide();
                    },
                    Qt::QueuedConnection);
            return true;
        }
    };

} // namespace

OpenPanelResult QtFilePanels::runOpenPanel(const OpenPanelRequest &request)
{
    const bool filesAndFolders = request.canChooseFiles && request.canChooseDirectories;
    std::unique_ptr<QFileDialog> made;
    if (filesAndFolders)
        made = std::make_unique<FilesAndFoldersDialog>(
            parentWindow(request.window), request.title, request.directory);
    else
        made = std::make_unique<QFileDialog>(
            parentWindow(request.window), request.title, request.directory);
    QFileDialog &dialog = *made;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.canChooseDirectories && !request.canChooseFiles
            ? QFileDialog::Directory
            : request.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                              : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        dialog.setNameFilters(request.nameFilters);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (filesAndFolders)
        static_cast<FilesAndFoldersDialog &>(dialog).setUp(request.prompt);
    const AccessoryPlacement placement(dialog, request.accessoryView);
    OpenPanelResult result;
    result.accepted = dialog.exec() == QDialog::Accepted;
    if (result.accepted)
        result.paths = dialog.selectedFiles();
    return result;
}

SavePanelResult QtFilePanels::runSavePanel(const SavePanelRequest &request)
{
    QFileDialog dialog(parentWindow(request.window), request.title, request.directory);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.nameFilters.isEmpty()) {
        dialog.setNameFilters(request.nameFilters);
        if (!request.selectedNameFilter.isEmpty())
            dialog.selectNameFilter(request.selectedNameFilter);
    }
    if (!request.nameFieldValue.isEmpty())
        dialog.selectFile(request.nameFieldValue);
    const AccessoryPlacement placement(dialog, request.accessoryView);
    SavePanelResult result;
    result.accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (result.accepted) {
        result.path = dialog.selectedFiles().constFirst();
        result.selectedNameFilter = dialog.selectedNameFilter();
    }
    return result;
}

OpenPanelResult ScriptedFilePanels::runOpenPanel(const OpenPanelRequest &request)
{
    m_openRequests.append(request);
    if (m_openAnswers.empty())
        return {};
    const OpenAnswer answer = std::move(m_openAnswers.front());
    m_openAnswers.pop_front();
    return answer(request);
}

SavePanelResult ScriptedFilePanels::runSavePanel(const SavePanelRequest &request)
{
    m_saveRequests.append(request);
    if (m_saveAnswers.empty())
        return {};
    const SaveAnswer answer = std::move(m_saveAnswers.front());
    m_saveAnswers.pop_front();
    return answer(request);
}

void ScriptedFilePanels::enqueueOpen(OpenAnswer answer)
{
    m_openAnswers.push_back(std::move(answer));
}

void ScriptedFilePanels::enqueueOpen(const QStringList &paths)
{
    enqueueOpen([paths](const OpenPanelRequest &) { return OpenPanelResult { true, paths }; });
}

void ScriptedFilePanels::enqueueSave(SaveAnswer answer)
{
    m_saveAnswers.push_back(std::move(answer));
}

void ScriptedFilePanels::enqueueSave(const QString &path)
{
    enqueueSave([path](const SavePanelRequest &request) {
        return SavePanelResult { true, path, request.selectedNameFilter };
    });
}

} // namespace vx
