// Shows document windows without the rest of the application: each file given opens in its
// window (a new document when none is given). With --screenshot PNG the first window is drawn
// into the picture and the program ends, which works offscreen too.

#include "src/documents/mydocumentcontroller.h"
#include "src/documents/vxeditwindow.h"

#include "src/engine/core/vxengine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vxdocumentwindow"));
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
        QStringLiteral("Draw the first window into a PNG file and quit."), QStringLiteral("png"));
    parser.addOption(screenshot);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Documents to open."));
    parser.process(app);

    VXEngine::sharedInstance().startupEngine();
    MyDocumentController &controller = MyDocumentController::sharedDocumentController();
    MyTextDocument *first = nullptr;
    for (const QString &path : parser.positionalArguments()) {
        vx::Error error;
        MyTextDocument *document = controller.openDocumentWithContentsOfFile(path, true, &error);
        if (!document) {
            std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
            continue;
        }
        if (!first)
            first = document;
    }
    if (!first && parser.positionalArguments().isEmpty())
        first = controller.newDocument();
    if (!first)
        return 1;
    if (parser.isSet(screenshot)) {
        QTimer::singleShot(0, &app, [&] {
            const bool saved = first->window()->grab().save(parser.value(screenshot), "PNG");
            app.exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
