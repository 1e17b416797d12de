// vxclipboardkeeper: keeps the clipboard of a program of the suite that has ended.
//
// Reads the clipboard's forms from its standard input (as vx::ClipboardKeeper encodes them),
// then, where no clipboard manager runs on the X display, goes on in the background owning the
// clipboard with them until another application takes it, and ends then. The process that
// started it ends as soon as the clipboard is owned: status 0, with the keeper's process id on
// its standard output; 3 when a clipboard manager runs (it takes the text itself), 4 without
// an X display, 2 for unreadable input, 1 when the clipboard could not be taken.

#include "platform/gui/clipboardkeeper.h"
#include "platform/x11/activewindow.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace
{

// More than any clipboard a person makes; the input stops there.
constexpr qint64 InputLimit = qint64(1) << 30;

bool managerRuns()
{
    vx::X11Display &display = vx::X11Display::shared();
    xcb_connection_t *connection = display.connection();
    const xcb_atom_t manager = display.atom("CLIPBOARD_MANAGER");
    if (!connection || manager == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> reply(
        xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, manager), nullptr),
        &free);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

void detachFromStarter()
{
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO)
            close(null);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    const std::optional<vx::ClipboardKeeper::Forms> forms
        = vx::ClipboardKeeper::decode(input.read(InputLimit));
    input.close();
    if (!forms || forms->isEmpty()) {
        std::fprintf(stderr, "vxclipboardkeeper: unreadable clipboard data\n");
        return 2;
    }
    if (!vx::X11Display::shared().connection()) {
        std::fprintf(stderr, "vxclipboardkeeper: no X display\n");
        return vx::ClipboardKeeper::ExitNoDisplay;
    }
    if (managerRuns())
        return vx::ClipboardKeeper::ExitManagerRuns;

    // The keeper outlives the program that started it (and its session's process group), and
    // tells it through the pipe once the clipboard is its own.
    int ready[2];
    if (pipe(ready) != 0)
        return 1;
    std::fflush(nullptr);
    const pid_t keeper = fork();
    if (keeper < 0)
        return 1;
    if (keeper > 0) {
        close(ready[1]);
        char answer = 0;
        ssize_t n;
        while ((n = read(ready[0], &answer, 1)) < 0 && errno == EINTR) { }
        if (n != 1)
            return 1;
        std::printf("%lld\n", static_cast<long long>(keeper));
        return 0;
    }
    close(ready[0]);
    setsid();
    std::signal(SIGHUP, SIG_IGN);
    if (chdir("/") != 0) { }

    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("vxclipboardkeeper"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto *mime = new QMimeData;
    for (const auto &[type, data] : *forms)
        mime->setData(type, data);
    clipboard->setMimeData(mime);
    if (!clipboard->ownsClipboard())
        return 1;
    const char owned = '1';
    if (write(ready[1], &owned, 1) != 1) { }
    close(ready[1]);
    detachFromStarter();
    QObject::connect(
        clipboard, &QClipboard::changed, &app, [clipboard, &app](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
                app.quit();
        });
    // Qt ignores a loss of the selection stamped no later than its own taking of it, which a
    // program whose idea of the server's time lags behind causes: the owner is also asked of
    // the server now and then, and any other owner ends the keeper.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> watchConnection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    const auto owner = [connection = watchConnection.get()]() -> xcb_window_t {
        if (xcb_connection_has_error(connection))
            return XCB_WINDOW_NONE;
        const char name[] = "CLIPBOARD";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
            xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr),
            &free);
        if (!atom)
            return XCB_WINDOW_NONE;
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> reply(
            xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
            &free);
        return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    };
    const xcb_window_t ours = owner();
    if (ours != XCB_WINDOW_NONE) {
        auto *watch = new QTimer(&app);
        QObject::connect(watch, &QTimer::timeout, &app, [owner, ours, &app] {
            if (owner() != ours)
                app.quit();
        });
        watch->start(250);
    }
    return app.exec();
}
