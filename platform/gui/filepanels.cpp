#include "platform/gui/filepanels.h"

#include "platform/core/stringstable.h"
#include "platform/gui/alerts.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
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

    // A panel that shows a document package as the document it is: a double click or Return
    // on one in the list, or its name typed and Return, or the button with it chosen, takes it
    // as a file is taken, where the dialog would enter the folder.
    class DocumentPanel : public QFileDialog
    {
    public:
        using QFileDialog::QFileDialog;

        void watchPackages()
        {
            for (const char *name : { "listView", "treeView" })
                if (auto *view = findChild<QAbstractItemView *>(QLatin1String(name))) {
                    view->installEventFilter(this);
                    view->viewport()->installEventFilter(this);
                }
            // A package chosen in the list is named in the name field, as a file is, so that
            // the button takes it.
            connect(this, &QFileDialog::currentChanged, this, [this](const QString &path) {
                QLineEdit *name = nameField();
                if (name && !name->hasFocus() && isDocumentPackage(path))
                    name->setText(QFileInfo(path).fileName());
            });
        }

    protected:
        QLineEdit *nameField() const
        {
            return findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        }

        // Puts the path in the name field: its name alone when it is in the folder shown.
        void showInNameField(const QString &path)
        {
            QLineEdit *name = nameField();
            if (!name)
                return;
            const QFileInfo info(path);
            name->setText(
                info.absolutePath() == directory().absolutePath() ? info.fileName() : path);
        }

        // Once a folder typed in the name field is entered, the completions of what was typed
        // would cover its files, and take the next click.
        void hideCompletions()
        {
            QLineEdit *name = nameField();
            QCompleter *completer = name ? name->completer() : nullptr;
            if (!completer)
                return;
            QMetaObject::invokeMethod(
                completer,
                [completer] {
                    if (completer->popup())
                        completer->popup()->hide();
                },
                Qt::QueuedConnection);
        }

        // The dialog's own accept, which enters a folder chosen: then no completion stays up.
        void acceptOrEnter()
        {
            QFileDialog::accept();
            if (isVisible())
                hideCompletions();
        }

        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (const QString package = packageChosenBy(watched, event); !package.isEmpty()) {
                showInNameField(package);
                accept();
                return true;
            }
            return QFileDialog::eventFilter(watched, event);
        }

    private:
        // The package a double click or Return in the list chooses; empty for any other event
        // or item.
        static QString packageChosenBy(QObject *watched, QEvent *event)
        {
            QModelIndex index;
            if (event->type() == QEvent::MouseButtonDblClick) {
                auto *view = qobject_cast<QAbstractItemView *>(watched->parent());
                if (view && view->viewport() == watched)
                    index = view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            } else if (event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent *>(event)->key();
                auto *view = qobject_cast<QAbstractItemView *>(watched);
                if (view && (key == Qt::Key_Return || key == Qt::Key_Enter))
                    index = view->currentIndex();
            }
            if (!index.isValid())
                return {};
            const QString path = index.data(QFileSystemModel::FilePathRole).toString();
            return isDocumentPackage(path) ? path : QString();
        }
    };

    // An open panel of files, packages among them.
    class OpenPanel : public DocumentPanel
    {
    public:
        using DocumentPanel::DocumentPanel;

        void accept() override
        {
            const QStringList chosen = selectedFiles();
            const auto isDocument = [](const QString &path) {
                return QFileInfo(path).isFile() || isDocumentPackage(path);
            };
            if (!chosen.isEmpty() && std::any_of(chosen.cbegin(), chosen.cend(), isDocumentPackage)
                && std::all_of(chosen.cbegin(), chosen.cend(), isDocument)) {
                QDialog::accept();
                return;
            }
            acceptOrEnter();
        }
    };

    // A save panel that saves to the path it showed and asked about: the format's extension is
    // put in the name field first, and a file or package of that name is replaced only when
    // the person says so.
    class SavePanel : public DocumentPanel
    {
    public:
        using DocumentPanel::DocumentPanel;

        std::function<QString(const QString &, const QString &)> finalPath;

        void accept() override
        {
            const QStringList chosen = selectedFiles();
            if (chosen.isEmpty()) {
                QFileDialog::accept();
                return;
            }
            const QString typed = chosen.constFirst();
            // A folder typed or chosen is entered.
            if (QFileInfo(typed).isDir() && !isDocumentPackage(typed)) {
                acceptOrEnter();
                return;
            }
            const QString path = finalPath ? finalPath(typed, selectedNameFilter()) : typed;
            if (path != typed) {
                if (replacesTypedExtension(typed, path) && !useExtension(typed, path))
                    return;
                showInNameField(path);
            }
            const QFileInfo info(path);
            if (info.exists() && !confirmReplacing(path, this))
                return;
            if (info.isDir())
                QDialog::accept();
            else
                QFileDialog::accept();
        }

    private:
        static bool replacesTypedExtension(const QString &typed, const QString &path)
        {
            return !QFileInfo(typed).suffix().isEmpty() && !path.startsWith(typed + u'.');
        }

        bool useExtension(const QString &typed, const QString &path)
        {
            const QString extension = QFileInfo(path).suffix();
            Alert alert;
            alert.messageText
                = localized(QStringLiteral("The extension \u201c.%1\u201d is not the one of the "
                                           "format chosen."))
                      .arg(QFileInfo(typed).suffix());
            alert.informativeText
                = localized(QStringLiteral("The document is saved as \u201c%1\u201d."))
                      .arg(QFileInfo(path).fileName());
            alert.buttons = { localized(QStringLiteral("Use .%1")).arg(extension),
                localized(QStringLiteral("Cancel")) };
            alert.window = this;
            return Alerts::shared().run(alert) == Alerts::FirstButton;
        }
    };

    // A panel that takes files and folders alike. The dialog's own modes take either files
    // (Open on a folder enters it) or folders (no file can be chosen); here the button takes
    // whatever is chosen, while Return on one folder, typed or selected, opens it as in every
    // file panel, and so does a double click.
    class FilesAndFoldersDialog : public DocumentPanel
    {
    public:
        using DocumentPanel::DocumentPanel;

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
            return DocumentPanel::eventFilter(watched, event);
        }

    private:
        // Opens the one folder chosen; false when the choice is anything else.
        bool openFolder(const QStringList &chosen)
        {
            if (chosen.size() != 1 || !QFileInfo(chosen.first()).isDir()
                || isDocumentPackage(chosen.first()))
                return false;
            setDirectory(chosen.first());
            auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name)
                return true;
            name->clear();
            hideCompletions();
            return true;
        }
    };

} // namespace

bool isDocumentPackage(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && info.suffix().compare(QLatin1String("rtfd"), Qt::CaseInsensitive) == 0;
}

bool confirmReplacing(const QString &path, QWidget *window)
{
    const QFileInfo info(path);
    Alert alert;
    alert.messageText
        = localized(QStringLiteral("\u201c%1\u201d already exists. Do you want to replace it?"))
              .arg(info.fileName());
    alert.informativeText
        = localized(QStringLiteral("A file or folder with the same name already exists in "
                                   "\u201c%1\u201d. Replacing it will overwrite its current "
                                   "contents."))
              .arg(info.absoluteDir().dirName());
    alert.buttons = { localized(QStringLiteral("Replace")), localized(QStringLiteral("Cancel")) };
    alert.window = window;
    return Alerts::shared().run(alert) == Alerts::FirstButton;
}

OpenPanelResult QtFilePanels::runOpenPanel(const OpenPanelRequest &request)
{
    const bool filesAndFolders = request.canChooseFiles && request.canChooseDirectories;
    std::unique_ptr<DocumentPanel> made;
    if (filesAndFolders)
        made = std::make_unique<FilesAndFoldersDialog>(
            parentWindow(request.window), request.title, request.directory);
    else
        made = std::make_unique<OpenPanel>(
            parentWindow(request.window), request.title, request.directory);
    DocumentPanel &dialog = *made;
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
    dialog.watchPackages();
    const AccessoryPlacement placement(dialog, request.accessoryView);
    OpenPanelResult result;
    result.accepted = dialog.exec() == QDialog::Accepted;
    if (result.accepted)
        result.paths = dialog.selectedFiles();
    return result;
}

SavePanelResult QtFilePanels::runSavePanel(const SavePanelRequest &request)
{
    SavePanel dialog(parentWindow(request.window), request.title, request.directory);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The panel asks itself, about the path it saves to.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.finalPath = request.finalPath;
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.nameFilters.isEmpty()) {
        dialog.setNameFilters(request.nameFilters);
        if (!request.selectedNameFilter.isEmpty())
            dialog.selectNameFilter(request.selectedNameFilter);
    }
    if (!request.nameFieldValue.isEmpty())
        dialog.selectFile(request.nameFieldValue);
    dialog.watchPackages();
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
    SavePanelResult result = answer(request);
    // The answer is the name typed: as the panel does, the path saved to is the final one,
    // and a file of that name is replaced only when the person says so.
    if (result.accepted && request.finalPath) {
        const QString path = request.finalPath(result.path, result.selectedNameFilter);
        if (path != result.path && QFileInfo::exists(path)
            && !confirmReplacing(path, request.window))
            return {};
        result.path = path;
    }
    return result;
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
