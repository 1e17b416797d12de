#include "platform/gui/filepanels.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLayout>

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
    // (Open on a folder enters it) or folders (no file can be chosen); here Open takes whatever
    // is chosen, and a double click on a folder still enters it.
    class FilesAndFoldersDialog : public QFileDialog
    {
    public:
        using QFileDialog::QFileDialog;

        void accept() override
        {
            const QStringList chosen = selectedFiles();
            if (chosen.isEmpty())
                return;
            for (const QString &path : chosen) {
                if (!QFileInfo::exists(path)) {
                    QFileDialog::accept(); // the dialog says what is missing
                    return;
                }
            }
            QDialog::accept();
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
