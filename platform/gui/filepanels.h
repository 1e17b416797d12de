#pragma once

#include "platform/gui/serviceslot.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

namespace vx
{

class QtFilePanels;

struct OpenPanelRequest {
    QString title;
    // The label of the button that takes the choice; the dialog's own ("Open") when empty.
    QString prompt;
    QString directory;
    bool allowsMultipleSelection = true;
    // With both, files and folders may be chosen together (Ctrl+click several) and the
    // button takes them; Return or a double click on one folder still opens it.
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    // File-name filters shown by the panel ("Text files (*.txt)"); empty shows every file.
    QStringList nameFilters;
    // Extra controls below the file list, owned by the caller. The panel shows it while it
    // runs and hands it back unparented.
    QPointer<QWidget> accessoryView;
    QPointer<QWidget> window;
};

struct OpenPanelResult {
    bool accepted = false;
    QStringList paths;
};

struct SavePanelRequest {
    QString title;
    QString directory;
    QString nameFieldValue;
    QStringList nameFilters;
    QString selectedNameFilter;
    // The path a choice saves to, from the path typed and the name filter chosen (the
    // extension of the format added, or put in place of another format's). The panel puts it
    // in its name field before it asks whether to replace a file of that name, so the question
    // is about the file written; when it replaces an extension the person typed, the panel
    // says so first. Without it the path typed is the path saved to.
    std::function<QString(const QString &path, const QString &nameFilter)> finalPath;
    QPointer<QWidget> accessoryView;
    QPointer<QWidget> window;
};

struct SavePanelResult {
    bool accepted = false;
    QString path;
    QString selectedNameFilter;
};

// A folder that the panels show and choose as one document, as a file is, rather than enter:
// an RTFD.
bool isDocumentPackage(const QString &path);

// Asks whether to replace the file or package of the path, which exists; true when the person
// says so. A save panel asks this itself about the path it saves to.
bool confirmReplacing(const QString &path, QWidget *window);

// Every open and save panel of the suite goes through here (shared(); the Qt one unless another
// was installed), so a test answers them instead of a person.
class FilePanels : public ServiceSlot<FilePanels, QtFilePanels>
{
public:
    virtual ~FilePanels() = default;

    virtual OpenPanelResult runOpenPanel(const OpenPanelRequest &request) = 0;
    virtual SavePanelResult runSavePanel(const SavePanelRequest &request) = 0;
};

// Panels as Qt file dialogs (Qt's own, since only those take extra controls).
class QtFilePanels : public FilePanels
{
public:
    OpenPanelResult runOpenPanel(const OpenPanelRequest &request) override;
    SavePanelResult runSavePanel(const SavePanelRequest &request) override;
};

// Answers panels from a script, for tests. An answer is a function of the request, so it may
// also set the accessory's controls as a person would; with none queued a panel is cancelled.
// A save answer is the path typed: the request's final path is saved to, after the question
// of replacing a file the extension added names, as in the panel. Every request is kept.
class ScriptedFilePanels : public FilePanels
{
public:
    using OpenAnswer = std::function<OpenPanelResult(const OpenPanelRequest &)>;
    using SaveAnswer = std::function<SavePanelResult(const SavePanelRequest &)>;

    OpenPanelResult runOpenPanel(const OpenPanelRequest &request) override;
    SavePanelResult runSavePanel(const SavePanelRequest &request) override;

    void enqueueOpen(OpenAnswer answer);
    void enqueueOpen(const QStringList &paths);
    void enqueueSave(SaveAnswer answer);
    void enqueueSave(const QString &path);

    const QList<OpenPanelRequest> &openRequests() const { return m_openRequests; }
    const QList<SavePanelRequest> &saveRequests() const { return m_saveRequests; }

private:
    std::deque<OpenAnswer> m_openAnswers;
    std::deque<SaveAnswer> m_saveAnswers;
    QList<OpenPanelRequest> m_openRequests;
    QList<SavePanelRequest> m_saveRequests;
};

using ScopedScriptedFilePanels = ScopedScriptedService<FilePanels, ScriptedFilePanels>;

} // namespace vx
