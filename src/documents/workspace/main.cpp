// Shows the clipboard workspace without the rest of the application: it starts from the
// clipboard as the application would and writes the text back when it quits. With
// --screenshot PNG the window is drawn into the picture and the program ends (offscreen too);
// --text FILE first puts the file's text on the clipboard, --plain makes a plain workspace.

#include "src/documents/workspace/clipboardworkspace.h"
#include "src/documents/workspace/clipworkspacedefaults.h"

#include "src/documents/window/vxeditwindow.h"
#include "src/engine/core/vxengine.h"

#include "platform/core/userdefaults.h"
#include "platform/gui/clipboardkeeper.h"
#include "platform/gui/windowprogram.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTimer>

int main(int argc, char **argv)
{
    vx::WindowProgram program(argc, argv, QStringLiteral("vxclipworkspace"),
        QStringLiteral("Draw the window into a PNG file and quit."));
    QCommandLineParser &parser = program.parser;
    const QCommandLineOption text(QStringLiteral("text"),
        QStringLiteral("Put the text of this file on the clipboard first."),
        QStringLiteral("file"));
    const QCommandLineOption plain(QStringLiteral("plain"), QStringLiteral("A plain workspace."));
    parser.addOptions({ text, plain });
    program.process();

    if (parser.isSet(text)) {
        QFile file(parser.value(text));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(
                stderr, "%s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
            return 1;
        }
        QApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
    }
    if (parser.isSet(plain))
        ClipWorkspaceDefaults::defaults().setBool(false, ClipWorkspaceDefaults::IsRichFormatKey);

    VXEngine::sharedInstance().startupEngine();
    ClipboardWorkspace &workspace = ClipboardWorkspace::shared();
    workspace.startup();
    if (!program.takesPicture()) {
        // A picture only looks: it gives nothing back to the clipboard or the settings.
        QObject::connect(&program.application, &QCoreApplication::aboutToQuit, [&workspace] {
            workspace.shutdown();
            vx::ClipboardKeeper::keepAfterExit();
        });
    } else {
        QTimer::singleShot(0, &program.application,
            [&] { program.exitWithPicture(workspace.window()->grab().toImage()); });
    }
    return program.application.exec();
}
