/*
 * Loads the web view's library at run time and trades tables with it: the library gets callbacks
 * for logging, opening links and writing files, and the program gets the view's functions. The
 * search tries the candidate paths in order and keeps a loaded table or a failure in static
 * variables, from which later calls answer. Nothing locks those variables, so calls must stay on
 * one thread.
 */
#include "src/markdownpreview/markdownwebview.h"

#include "platform/core/atomicfile.h"
#include "platform/core/log.h"
#include "platform/dbus/workspace.h"

#include <QCoreApplication>
#include <QLibrary>

namespace MarkdownWebView
{

namespace
{

    const char LibraryName[] = "libvxmarkdownwebview.so";

    void logLine(const QString &line)
    {
        vx::logLine(line);
    }

    bool writeFile(const QString &path, const QByteArray &bytes, QString *problem)
    {
        vx::Error error;
        if (vx::writeFileAtomically(path, bytes, &error))
            return true;
        if (problem)
            *problem = error.localizedDescription();
        return false;
    }

    // Initialised by position, so the order must match the fields of Host. Static, because the
    // library keeps the pointer.
    const Host TheHost { logLine, openOutside, writeFile };

    // Where the library may be, in order: beside the program (a build), then the library
    // folder of an installation.
    QStringList candidates()
    {
        const QString programs = QCoreApplication::applicationDirPath();
        return { programs + u'/' + QLatin1String(LibraryName),
            programs + QStringLiteral("/" VX_WEBVIEW_LIBRARY_FROM_BINDIR "/")
                + QLatin1String(LibraryName) };
    }

} // namespace

void openOutside(const QUrl &url)
{
    vx::Error error;
    if (!vx::Workspace::openURL(url, &error))
        vx::log("The link %@ could not be opened: %@", url.toString(), error);
}

const Functions *functions(QString *problem)
{
    static const Functions *loaded = nullptr;
    // Not empty once every candidate has failed; later calls then repeat this reason without
    // searching or logging again.
    static QString failure;
    if (loaded || !failure.isEmpty()) {
        if (!loaded && problem)
            *problem = failure;
        return loaded;
    }
    QStringList reasons;
    for (const QString &path : candidates()) {
        // resolve() loads the file itself, and destroying a QLibrary does not unload it.
        QLibrary library(path);
        const auto entry = reinterpret_cast<EntryFunction>(library.resolve(EntryPoint));
        if (entry) {
            // Kept loaded for the life of the process: its views and the engine live as long.
            loaded = entry(&TheHost);
            return loaded;
        }
        reasons.append(library.errorString());
    }
    failure = QStringLiteral("its library cannot be loaded (%1)")
                  .arg(reasons.join(QStringLiteral("; ")));
    vx::logLine(QStringLiteral("Markdown preview: the web view's ") + failure);
    if (problem)
        *problem = failure;
    return nullptr;
}

} // namespace MarkdownWebView
