#pragma once

#include "src/app/appcomponents.h"

class AppController;

// The documents library as the application shell sees it: documents open in their windows,
// each window carries the application's menu bar with the documents' menus merged in, and files
// the documents library does not take (cleaner files, workflows) come back to the shell.
class DocumentsAdapter : public AppDocumentController
{
public:
    // Installs the menu bar and file hooks on the shared document controller.
    explicit DocumentsAdapter(AppController &controller);
    ~DocumentsAdapter() override;

    bool openDocumentWithContentsOfFile(const QString &path, vx::Error *error) override;
    void openDocumentInBackground(
        const QString &path, std::function<void(const vx::Error &)> failed) override;
    void prepareToOpen(const QString &path) override;
    bool openUntitledDocumentOfType(const QString &contentType, vx::Error *error) override;
    bool hasVisibleDocumentWindows() const override;
    QList<DocumentWindow> documentWindows() const override;
    bool reviewUnsavedDocumentsBeforeQuit() override;
    void keepUnsavedDocumentsForNextStart() override;
    void addFileMenuItems(QMenu *fileMenu) override;
    void startClipboardWorkspace() override;
    void shutdownClipboardWorkspace() override;
    void showClipboardWorkspace() override;
};
