#pragma once

#include "src/markdownpreview/previewchannel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

class QProcess;
class EmbeddedViewHolder;

// The web view of the Markdown preview in a process of its own (the preview program started
// with --embed-into), its window embedded in the preview window: the helper puts its view in
// a native window of this process (viewWindow()) at its origin, and that window keeps the view
// as large as itself. The helper's view never moves, so the helper's idea of where it lies
// never differs from where it is. Starting the web engine in a
// process takes the better part of a second, all of it on that process's GUI thread, so the
// application that holds the user's text leaves it to the helper and stays responsive; a
// helper that dies takes nothing else with it.
//
// Main thread only.
class PreviewProcess : public QObject
{
    Q_OBJECT
public:
    // The option of the preview program that makes it this helper.
    static const char EmbedOption[];

    // Whether the preview can be rendered by the helper here: windows of another process can
    // be embedded (X11), the helper program is installed beside this one, and
    // VERMILOX_PREVIEW_IN_PROCESS is not set (it keeps the web view in the application).
    static bool available();
    static QString programPath();
    // What available() will answer, judged before the application object exists (from the
    // environment and the folder of the running program): a program whose preview renders in
    // the helper needs no shared OpenGL contexts, whose creation at start-up loads the whole
    // graphics driver.
    static bool expectedAvailable();

    explicit PreviewProcess(QObject *parent = nullptr);
    ~PreviewProcess() override;

    // Starts the helper.
    void start();
    // The window that holds the helper's view, to be embedded where the page belongs (with
    // QWidget::createWindowContainer, which takes it over); null once taken. Until it is shown
    // the view in it is out of sight.
    QWindow *takeViewWindow();
    // Sends a page to show. Pages sent before the helper is ready wait in the pipe.
    void showPage(const QString &html, const QUrl &baseURL);
    // Lets the helper go without waiting for it: its input is closed, on which it ends by
    // itself (removing the files it wrote), and it is killed if it has not ended a moment
    // later. Nothing more is signalled.
    void stop();
    // The same, waiting for the helper to end (a second at the most, then it is killed): for
    // when the application quits and would otherwise end it before it cleans up.
    void finish();

signals:
    // The helper's view is in the window that holds it, at first or made again.
    void windowReady();
    void pageLoaded(bool ok);
    // The helper cannot show the preview (it did not start, ended, or its page process died).
    void failed(const QString &reason);
    // The native window that holds the helper's view was destroyed (its window was closed),
    // and the helper's view with it: the helper has been let go, and another one must show the
    // preview from now on.
    void viewLost();
    // A key that closes the window was pressed in the helper's view.
    void closeKeyPressed();

private:
    void readMessages();
    void fail(const QString &reason);

    QPointer<QProcess> m_process;
    QPointer<EmbeddedViewHolder> m_holder;
    bool m_holderTaken = false;
    PreviewChannel::Reader m_reader;
    QTimer m_startDeadline;
    bool m_done = false;
};

// The helper's side: shows each page sent on standard input in a web view embedded at the
// origin of the native window `host` and reports on standard output. Ends the application when its
// standard input closes. Needs the application object.
int runEmbeddedPreview(WId host);
