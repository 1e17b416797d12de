// How long the window's thread stalls while a long RTF file is opened, saved and reverted in a
// document window, the way the windows do it now (the file read and parsed on a worker, the text
// taken for saving a slice per turn of the event loop) and the way they did before (all of it
// on the window's thread). A timer that should fire every 10 ms measures the longest gap between
// its ticks while each runs and for half a second after, when the window lays out and paints.
// Usage: rich_window_stalls [MiB]   (default 10; under xvfb-run or offscreen)
#include "bench/englishtext.h"
#include "src/documents/documentdefaults.h"
#include "src/documents/mydocumentcontroller.h"
#include "src/documents/mytextdocument.h"
#include "src/documents/vxeditwindow.h"

#include "platform/core/attributedstring.h"
#include "platform/core/attributes.h"
#include "platform/core/contenttypes.h"
#include "platform/core/rtfwriter.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace
{

// The longest gap between the ticks of a 10 ms timer while `work` runs and until `done` says it
// is over, plus half a second; and how long that took.
struct Stall {
    double longestMs = 0;
    double seconds = 0;
};

Stall measure(const std::function<void()> &work, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(10);
    QTimer::singleShot(0, [&] {
        last = clock.elapsed();
        work();
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QCoreApplication::processEvents();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 finished = clock.elapsed();
    while (clock.elapsed() < finished + 500)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return { double(longest), double(finished) / 1000.0 };
}

void report(const char *what, const char *how, const Stall &stall)
{
    std::printf("%-7s %-10s %6.2f s, longest stall %5.0f ms (goal at most 100 ms)\n", what, how,
        stall.seconds, stall.longestMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const qsizetype mib = argc > 1 ? QString::fromLatin1(argv[1]).toLongLong() : 10;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.rtf"));
    {
        // Prose with a bold run in every paragraph.
        const QString prose = benchEnglishText(mib * 1024 * 1024);
        vx::AttributedString text;
        vx::Attributes bold;
        vx::Font font;
        font.family = QStringLiteral("Helvetica");
        font.pointSize = 12;
        font.bold = true;
        bold.insert(QString::fromLatin1(vx::FontAttributeName), QVariant::fromValue(font));
        for (qsizetype from = 0; from < prose.size();) {
            qsizetype end = prose.indexOf(u'\n', from);
            end = end < 0 ? prose.size() : end + 1;
            const qsizetype boldLength = std::min<qsizetype>(12, end - from);
            text.append(vx::AttributedString(prose.mid(from, boldLength), bold));
            text.append(
                vx::AttributedString(prose.mid(from + boldLength, end - from - boldLength)));
            from = end;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.write(vx::RtfWriter().write(text))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf(
        "%lld MiB of prose as RTF: %lld bytes\n", qlonglong(mib), qlonglong(QFile(path).size()));
    MyDocumentController &controller = MyDocumentController::sharedDocumentController();
    const QString rtf = QString::fromLatin1(vx::ContentTypes::Rtf);

    for (const bool background : { false, true }) {
        const char *how = background ? "on worker" : "in one go";
        MyTextDocument *document = nullptr;
        bool opened = false;
        report("open", how,
            measure(
                [&] {
                    if (background) {
                        controller.openDocumentInBackground(
                            path, {}, [&](MyTextDocument *d, const vx::Error &) {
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
        report("idle 5 s", how,
            measure([] {},
                [&, until = QDateTime::currentMSecsSinceEpoch() + 5000] {
                    return QDateTime::currentMSecsSinceEpoch() > until;
                }));
        QTextCursor(document->textStorage()).insertText(QStringLiteral("x"));
        bool saved = false;
        report("save", how,
            measure(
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
        report("revert", how,
            measure(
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
