// How long the window's thread stalls while a long RTF file is opened, saved and reverted in a
// document window, the way the windows do it now (the file read and parsed on a worker, the text
// taken for saving a slice per turn of the event loop) and the way they did before (all of it
// on the window's thread). A timer that should fire every 10 ms measures the longest gap between
// its ticks while each runs and for half a second after, when the window lays out and paints.
// Usage: rich_window_stalls [MiB]   (default 10; under xvfb-run or offscreen)
#include "bench/englishtext.h"
#include "bench/windowstalls.h"
#include "src/documents/document/document.h"
#include "src/documents/document/documentcontroller.h"
#include "src/documents/document/documentdefaults.h"
#include "src/documents/window/vxeditwindow.h"

#include "platform/core/contenttypes.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>

#include <cstdio>

int main(int argc, char **argv)
{
    useOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    const qsizetype mib = argc > 1 ? QString::fromLatin1(argv[1]).toLongLong() : 10;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.rtf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || !file.write(boldProseRtf(benchEnglishText(mib * 1024 * 1024)))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf(
        "%lld MiB of prose as RTF: %lld bytes\n", qlonglong(mib), qlonglong(QFile(path).size()));
    DocumentController &controller = DocumentController::sharedDocumentController();
    const QString rtf = QString::fromLatin1(vx::ContentTypes::Rtf);

    for (const bool background : { false, true }) {
        const char *how = background ? "on worker" : "in one go";
        Document *document = nullptr;
        bool opened = false;
        reportWindowStall(QByteArray("open ") + how,
            measureWindowStall(
                [&] {
                    if (background) {
                        controller.openDocumentInBackground(
                            path, {}, [&](Document *d, const vx::Error &) {
                                document = d;
                                opened = true;
                            });
                    } else {
                        document = controller.openDocumentWithContentsOfFile(path, true);
                        opened = true;
                    }
                },
                [&] { return opened; }));
        if (!document) {
            std::fprintf(stderr, "the file did not open\n");
            return 1;
        }
        // The window lays a rich text out a step at a time after it shows it: the stalls of
        // those steps, with nothing else going on.
        reportWindowStall(QByteArray("idle 5 s ") + how,
            measureWindowStall([] {},
                [&, until = QDateTime::currentMSecsSinceEpoch() + 5000] {
                    return QDateTime::currentMSecsSinceEpoch() > until;
                }));
        QTextCursor(document->textStorage()).insertText(QStringLiteral("x"));
        bool saved = false;
        reportWindowStall(QByteArray("save ") + how,
            measureWindowStall(
                [&] {
                    if (background) {
                        document->saveToFile(
                            path, rtf, [&](bool, const vx::Error &) { saved = true; });
                    } else {
                        // What saving did: the whole text taken here, then written on a worker.
                        const vx::AttributedString text = document->text();
                        saved = !text.string().isEmpty();
                    }
                },
                [&] { return saved; }));
        document->waitForSave();
        // Unedited, Revert asks nothing.
        QTextCursor(document->textStorage()).insertText(QStringLiteral("y"));
        document->textStorage()->setModified(false);
        bool reverted = false;
        reportWindowStall(QByteArray("revert ") + how,
            measureWindowStall(
                [&] {
                    if (background) {
                        controller.revertDocument(document, false);
                    } else {
                        document->revertToSaved();
                        reverted = true;
                    }
                },
                [&] { return reverted || (background && !controller.isOpening(path)); }));
        controller.canCloseDocument(document);
        QCoreApplication::processEvents();
    }
    return 0;
}
