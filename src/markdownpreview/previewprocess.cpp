#include "src/markdownpreview/previewprocess.h"

#include "src/markdownpreview/markdownwebview.h"

#include "platform/core/log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPlatformSurfaceEvent>
#include <QProcess>
#include <QResizeEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace
{

const char ProgramName[] = "vxmarkdownpreview";
// Beyond this the helper is taken for stuck: the engine starts in about a second.
constexpr int StartSeconds = 30;
// How long a helper let go has to end by itself; it takes about a third of a second.
constexpr int EndMilliseconds = 1000;

} // namespace

// A native window that keeps the foreign window of the helper's view at its origin and as large
// as itself, and tells when its native window goes: the helper's view, a child of it, goes with
// it, and a native window made again later is empty.
class EmbeddedViewHolder : public QWindow
{
public:
    explicit EmbeddedViewHolder(std::function<void()> lost)
        : m_lost(std::move(lost))
    {
    }

    ~EmbeddedViewHolder() override
    {
        // Only the wrapper: the helper's window is the helper's.
        delete m_view;
    }

    void hold(WId view)
    {
        delete m_view;
        m_view = QWindow::fromWinId(view);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWindow::resizeEvent(event);
        fit();
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed
            && m_lost)
            m_lost();
        return QWindow::event(event);
    }

private:
    void fit()
    {
        if (m_view && !size().isEmpty())
            m_view->setGeometry(QRect(QPoint(), size()));
    }

    QPointer<QWindow> m_view;
    std::function<void()> m_lost;
};

const char PreviewProcess::EmbedOption[] = "--embed-into";

QString PreviewProcess::programPath()
{
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(ProgramName);
}

bool PreviewProcess::available()
{
    if (qEnvironmentVariableIsSet("VERMILOX_PREVIEW_IN_PROCESS"))
        return false;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const QFileInfo program(programPath());
    return program.isFile() && program.isExecutable();
}

bool PreviewProcess::expectedAvailable()
{
    if (qEnvironmentVariableIsSet("VERMILOX_PREVIEW_IN_PROCESS"))
        return false;
    // The platform the application object will choose: the one asked for, else X11 on a
    // display outside a Wayland session.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool x11 = !platform.isEmpty()
        ? platform.startsWith("xcb")
        : qgetenv("XDG_SESSION_TYPE") != "wayland" && qEnvironmentVariableIsSet("DISPLAY");
    if (!x11)
        return false;
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QFileInfo program(
        self.canonicalFilePath().section(u'/', 0, -2) + u'/' + QLatin1String(ProgramName));
    return program.isFile() && program.isExecutable();
}

PreviewProcess::PreviewProcess(QObject *parent)
    : QObject(parent)
{
    m_startDeadline.setSingleShot(true);
    m_startDeadline.setInterval(StartSeconds * 1000);
    connect(&m_startDeadline, &QTimer::timeout, this,
        [this] { fail(QStringLiteral("its helper program did not show it in time")); });
}

PreviewProcess::~PreviewProcess()
{
    finish();
    if (!m_holderTaken)
        delete m_holder;
}

QWindow *PreviewProcess::takeViewWindow()
{
    if (m_holderTaken)
        return nullptr;
    m_holderTaken = true;
    return m_holder;
}

void PreviewProcess::start()
{
    // Made now, never shown by itself: what the helper puts in it stays out of sight until it
    // is embedded.
    // Qt destroys the native window of a window that is closed (and of every window in it),
    // and makes a new one when the window is shown again: the helper's view is then gone.
    // Told after the event that destroys it, as the window may be on its way out.
    m_holder = new EmbeddedViewHolder([self = QPointer<PreviewProcess>(this)] {
        if (self && !self->m_done)
            QTimer::singleShot(0, self, [self] {
                if (self && !self->m_done) {
                    self->stop();
                    emit self->viewLost();
                }
            });
    });
    m_holder->create();
    const WId host = m_holder->winId();
    m_process = new QProcess(this);
    m_process->setProgram(programPath());
    m_process->setArguments({ QLatin1String(EmbedOption), QString::number(host) });
    // Its messages go to the application's log.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &PreviewProcess::readMessages);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("its helper program could not be started (%1)")
                     .arg(m_process->errorString()));
    });
    connect(m_process, &QProcess::finished, this,
        [this] { fail(QStringLiteral("its helper program ended")); });
    m_startDeadline.start();
    m_process->start();
}

void PreviewProcess::showPage(const QString &html, const QUrl &baseURL)
{
    if (m_process && !m_done)
        m_process->write(PreviewChannel::encode(
            PreviewChannel::Page, PreviewChannel::pagePayload(html, baseURL)));
}

void PreviewProcess::stop()
{
    m_done = true;
    m_startDeadline.stop();
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    // Later: this may run inside one of the process object's own signals.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // The process object outlives this one until the helper has ended.
    process->setParent(QCoreApplication::instance());
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QTimer::singleShot(EndMilliseconds, process, [process] { process->kill(); });
    process->closeWriteChannel();
}

void PreviewProcess::finish()
{
    QPointer<QProcess> process = m_process;
    stop();
    if (process && process->state() != QProcess::NotRunning
        && !process->waitForFinished(EndMilliseconds)) {
        process->kill();
        process->waitForFinished(EndMilliseconds);
    }
}

void PreviewProcess::fail(const QString &reason)
{
    if (m_done)
        return;
    stop();
    emit failed(reason);
}

void PreviewProcess::readMessages()
{
    m_reader.append(m_process->readAllStandardOutput());
    while (std::optional<PreviewChannel::Message> message = m_reader.next()) {
        switch (message->kind) {
        case PreviewChannel::Window: {
            const WId view = WId(message->payload.toULongLong());
            if (!view) {
                fail(QStringLiteral("its helper program answered what cannot be read"));
                return;
            }
            m_startDeadline.stop();
            if (m_holder)
                m_holder->hold(view);
            emit windowReady();
            break;
        }
        case PreviewChannel::Loaded:
            emit pageLoaded(message->payload == "1");
            break;
        case PreviewChannel::Failed:
            fail(QString::fromUtf8(message->payload));
            return;
        case PreviewChannel::CloseKey:
            emit closeKeyPressed();
            break;
        default:
            break;
        }
        if (m_done)
            return;
    }
    if (m_reader.broken())
        fail(QStringLiteral("its helper program answered what cannot be read"));
}

// --- the helper's side

namespace
{

// Writes a whole message to standard output; false once the application is gone.
bool sendToApplication(char kind, const QByteArray &payload)
{
    const QByteArray bytes = PreviewChannel::encode(kind, payload);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n
            = ::write(STDOUT_FILENO, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

// Calls back when the widget's native window is replaced by another.
class WindowChanges : public QObject
{
public:
    explicit WindowChanges(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WinIdChange)
            m_changed();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
};

// Hands the keys that close a window to the application: the page has the keyboard while it
// is focused, and the window it is in belongs to the application.
class CloseKeys : public QObject
{
public:
    explicit CloseKeys(std::function<void()> pressed)
        : m_pressed(std::move(pressed))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
            if (escape || key->matches(QKeySequence::Close)) {
                m_pressed();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_pressed;
};

} // namespace

int runEmbeddedPreview(WId host)
{
    // A closed pipe is noticed as a failed write, not as a signal that ends the helper.
    std::signal(SIGPIPE, SIG_IGN);
    // Ends the helper, whatever its window thinks: quit() asks the windows to close first, and
    // the web view may stay, leaving the helper running with no one to serve.
    const auto end = [] { QCoreApplication::exit(0); };
    const auto send = [end](char kind, const QByteArray &payload) {
        if (!sendToApplication(kind, payload))
            end();
    };
    QString problem;
    const MarkdownWebView::Functions *webView = MarkdownWebView::functions(&problem);
    if (!webView) {
        send(PreviewChannel::Failed, problem.toUtf8());
        return 1;
    }
    QWidget *view = webView->make(
        nullptr, [send](bool ok) { send(PreviewChannel::Loaded, ok ? "1" : "0"); },
        [send](int code) {
            vx::log("Markdown preview: the page process ended (status %@)", code);
            send(PreviewChannel::Failed, "its page process ended");
        });

    // At the origin of the host window, which the application shows where the page belongs.
    // The view is shown once it has its first page: before that it would make its native
    // window again for the drawing surface the page needs. Should it make another all the
    // same, the new one goes under the host the same way, before it is shown, and the
    // application holds it in place of the old one.
    QWindow *hostWindow = QWindow::fromWinId(host);
    WId announced = 0;
    const auto embed = [view, hostWindow, send, &announced] {
        // Never made here: the window may be on its way out.
        const WId window = view->internalWinId();
        if (!window || window == announced || !view->windowHandle())
            return;
        announced = window;
        view->windowHandle()->setParent(hostWindow);
        send(PreviewChannel::Window, QByteArray::number(quint64(window)));
    };
    WindowChanges windowChanges(embed);
    view->installEventFilter(&windowChanges);
    CloseKeys closeKeys([send] { send(PreviewChannel::CloseKey, {}); });
    QCoreApplication::instance()->installEventFilter(&closeKeys);
    view->setGeometry(0, 0, 400, 300);
    const auto showOnce = [view, embed] {
        if (view->isVisible())
            return;
        view->winId();
        embed();
        view->show();
    };

    PreviewChannel::Reader reader;
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, view);
    QObject::connect(
        input, &QSocketNotifier::activated, view, [&reader, input, webView, view, showOnce, end] {
            char buffer[64 * 1024];
            for (;;) {
                const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (n > 0) {
                    reader.append(QByteArray(buffer, n));
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n == 0 || errno != EAGAIN) {
                    // The application is gone or let the preview go.
                    input->setEnabled(false);
                    end();
                }
                break;
            }
            // Only the last of the pages that arrived together is worth loading.
            std::optional<PreviewChannel::Message> last;
            while (std::optional<PreviewChannel::Message> message = reader.next()) {
                if (message->kind == PreviewChannel::Page)
                    last = std::move(message);
            }
            if (reader.broken()) {
                vx::logLine(
                    QStringLiteral("Markdown preview: the application sent what cannot be read"));
                end();
                return;
            }
            QString html;
            QUrl base;
            if (last && PreviewChannel::readPagePayload(last->payload, &html, &base)) {
                webView->showPage(view, html, base);
                showOnce();
            }
        });
    const int status = QCoreApplication::exec();
    delete view;
    return status;
}
