// Shows a Markdown file in the Markdown preview window without the rest of the application.
// With --screenshot PNG the window is drawn into the picture once the page has loaded, and the
// program ends (offscreen too).
//
// With --embed-into WINDOW it is instead the helper that renders the preview of the application
// in a process of its own: its view goes under that native window, and the pages come on
// standard input (src/markdownpreview/previewprocess.h).

#include "src/markdownpreview/markdownpreviewwindowcontroller.h"
#include "src/markdownpreview/previewprocess.h"
#include "src/markdownpreview/webenginestartup.h"

#include "markdown/markdown.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char **argv)
{
    WebEngineStartup::prepare();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vxmarkdownpreview"));
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
        QStringLiteral("Draw the window into a PNG file and quit."), QStringLiteral("png"));
    parser.addOption(screenshot);
    const QCommandLineOption embed(QString::fromLatin1(PreviewProcess::EmbedOption + 2),
        QStringLiteral("Render the pages sent on standard input under a native window."),
        QStringLiteral("window"));
    parser.addOption(embed);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A Markdown file."));
    parser.process(app);
    if (parser.isSet(embed)) {
        bool ok = false;
        const WId host = WId(parser.value(embed).toULongLong(&ok));
        if (!ok || !host)
            parser.showHelp(1);
        return runEmbeddedPreview(host);
    }
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(1);

    QFile file(parser.positionalArguments().first());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(
            stderr, "%s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return 1;
    }
    const QByteArray markdown = file.readAll();
    const std::unique_ptr<char, decltype(&std::free)> html(
        vxmd::markdown_convert_text(std::string_view(markdown.constData(), size_t(markdown.size())),
            vxmd::ext_smart | vxmd::ext_notes, vxmd::format_html),
        &std::free);

    // This program is the renderer: it starts no helper of its own.
    MarkdownPreviewWindowController::setRendersInHelperProcess(false);
    MarkdownPreviewWindowController &controller = MarkdownPreviewWindowController::shared();
    if (parser.isSet(screenshot)) {
        QObject::connect(
            &controller, &MarkdownPreviewWindowController::pageLoaded, &app, [&](bool ok) {
                // The web view draws its frame a moment after the load finishes.
                QTimer::singleShot(300, &app, [&, ok] {
                    const bool saved
                        = controller.window()->grab().save(parser.value(screenshot), "PNG");
                    app.exit(ok && saved ? 0 : 1);
                });
            });
        QTimer::singleShot(30000, &app, [&app] { app.exit(2); });
    }
    MarkdownPreviewWindowController::showPreviewWithHTMLString(QString::fromUtf8(html.get()));
    return app.exec();
}
