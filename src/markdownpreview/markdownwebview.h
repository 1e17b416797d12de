#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The web view of the Markdown preview. The web engine's libraries are the largest the suite
// uses, and loading them starts the graphics driver: no program pays for that before it shows
// a preview. So the view lives in a library of its own, "libvxmarkdownwebview.so" (beside the
// programs in a build, under the library folder once installed), loaded when the first
// preview asks for it.
namespace MarkdownWebView
{

// What the library uses of the program that loads it, so that it logs, opens links and writes
// files the way the program does (and its tests see).
struct Host {
    void (*logLine)(const QString &line);
    // Opens the address in the application the desktop chooses for it; logs when none can.
    void (*openOutside)(const QUrl &url);
    bool (*writeFileAtomically)(const QString &path, const QByteArray &bytes, QString *problem);
};

struct Functions {
    // A web view (a QWebEngineView) of the preview's page: scripts off, local content only,
    // links to anything but files opened outside. `loaded` follows each page's loading;
    // `pageProcessEnded` gets the exit code of a page process that ended abnormally.
    QWidget *(*make)(QWidget *parent, std::function<void(bool ok)> loaded,
        std::function<void(int code)> pageProcessEnded);
    // Shows a whole page whose relative addresses resolve against the base, however large.
    void (*showPage)(QWidget *view, const QString &html, const QUrl &baseURL);
};

// The function the library exports: it keeps the host and answers its functions.
inline constexpr char EntryPoint[] = "vxMarkdownWebViewFunctions";
using EntryFunction = const Functions *(*)(const Host *host);

// The library's functions, loaded on first use; null, with *problem saying why, when it
// cannot be loaded. Main thread only.
const Functions *functions(QString *problem = nullptr);

// Opens the address outside the preview (Host::openOutside of this program).
void openOutside(const QUrl &url);

} // namespace MarkdownWebView
