#pragma once

#include "platform/core/error.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QWidget;

// What the documents library offers the application shell. Every file handed to the
// application that is neither a cleaner file nor a workflow is opened through it; until one is
// installed such a file is only logged.
class AppDocumentController
{
public:
    virtual ~AppDocumentController() = default;

    // Opens the file as a document and shows its window; false, with *error, when it cannot.
    virtual bool openDocumentWithContentsOfFile(const QString &path, vx::Error *error) = 0;
    // The same without holding up the windows: a long text may be read on a worker, and its
    // window shows once it is ready. `failed` hears why it could not be opened, when it
    // could not.
    virtual void openDocumentInBackground(
        const QString &path, std::function<void(const vx::Error &)> failed)
    {
        vx::Error error;
        if (!openDocumentWithContentsOfFile(path, &error) && error)
            failed(error);
    }
    // The file will be opened soon: the library may start reading it meanwhile.
    virtual void prepareToOpen(const QString &path) { Q_UNUSED(path); }
    // A new untitled document of a content type ("public.rtf", "public.plain-text" or
    // "com.quillfen.vermilox.vxcleaner").
    virtual bool openUntitledDocumentOfType(const QString &contentType, vx::Error *error) = 0;
    // Whether a document window is on screen (the shell then need not show its own window).
    virtual bool hasVisibleDocumentWindows() const = 0;
    // The windows of the open documents, in the order the documents were opened, with the
    // names the Window menu lists them by.
    struct DocumentWindow {
        QWidget *window = nullptr;
        QString name;
    };
    virtual QList<DocumentWindow> documentWindows() const { return {}; }
    // At quit: offers every unsaved document for saving. False when the user cancelled, and
    // the application goes on running.
    virtual bool reviewUnsavedDocumentsBeforeQuit() = 0;
    // The program ends without anyone to answer (a signal, the end of the session): every
    // unsaved document is kept where the next start offers it, and none asks any more.
    virtual void keepUnsavedDocumentsForNextStart() { }
    // Adds the document commands (Open…, Close, Save, Save As…, Revert) to a window's File
    // menu, after the shell's "New" items.
    virtual void addFileMenuItems(QMenu *fileMenu) = 0;
    // The clipboard workspace: started after launch and shut down at quit while
    // "ClipWorkspaceEnabled" is set (shutting down writes its text to the clipboard), and shown
    // by the menu command. A documents library without one ignores these.
    virtual void startClipboardWorkspace() { }
    virtual void shutdownClipboardWorkspace() { }
    virtual void showClipboardWorkspace() { }
};

// Update checking. The shell starts it at launch and the menus and the application's URL
// actions ask it for checks.
class AppUpdateChecker
{
public:
    virtual ~AppUpdateChecker() = default;

    // Once, while launching. An agent neither checks nor takes part in updates.
    virtual void setup(bool agentMode) = 0;
    virtual void checkForUpdates() = 0;
    // A check on the beta channel.
    virtual void checkForBetaUpdates() = 0;
    // Rebuilds the feed address for the channel that applies now.
    virtual void resetAppcast() { }
    // The application is quitting (or the session ending): a check under way stops without a
    // word, and no alert is shown any more.
    virtual void cancelChecks() { }
};

// The pieces of the application that other libraries provide, installed by the program's main
// before launching starts. Each may be missing: the shell then logs what cannot be done.
struct AppComponents {
    std::shared_ptr<AppDocumentController> documents;
    std::shared_ptr<AppUpdateChecker> updates;
    // The windows the menus and launch requests show, by name (see AppWindowNames).
    QHash<QString, std::function<void()>> windows;
    // The cleaner editor: opens a cleaner file in it (the editor imports the cleaner), and
    // closes its handle on the user data at quit. Without it a cleaner file is imported into the
    // custom-cleaner store.
    std::function<void(const QString &path)> openCleanerInEditor;
    std::function<void()> editorAppTerminating;
    // Starts crash capture and reporting with the application's API key, and attaches the
    // custom values (key -> value) to every report.
    std::function<void(const QString &apiKey, const QHash<QString, QString> &customValues)>
        startCrashReporting;
};

// Names of the windows in AppComponents::windows.
namespace AppWindowNames
{
inline const QString Preferences = QStringLiteral("preferences");
inline const QString About = QStringLiteral("about");
inline const QString Support = QStringLiteral("support");
inline const QString BatchCleaner = QStringLiteral("batch cleaner");
inline const QString Help = QStringLiteral("help");
inline const QString RegexReference = QStringLiteral("regular-expression reference");
inline const QString ReleaseNotes = QStringLiteral("release notes");
inline const QString Feedback = QStringLiteral("feedback");
inline const QString Editor = QStringLiteral("cleaner editor");
inline const QString EditorCleaners = QStringLiteral("cleaner editor: cleaners");
inline const QString EditorGroups = QStringLiteral("cleaner editor: groups");
inline const QString EditorPersonalCleaner = QStringLiteral("cleaner editor: personal cleaner");
} // namespace AppWindowNames
