// Cleaning all of a 10 MB document in its window and undoing it, measured from inside the
// program: the time to the cleaned text in the window and to the text restored, and the longest
// turn of the event loop meanwhile (a timer due every 10 ms notes when it runs). Then the same
// cleaning by the engine alone, for the ratio.
//
// The text is the licence texts of the system repeated to the size (one byte per character).
#include "bench/englishtext.h"
#include "src/documents/document/document.h"
#include "src/documents/document/documentcontroller.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/documentwindowcontroller.h"
#include "src/documents/window/vxeditwindow.h"
#include "src/engine/core/icleanerlibrary.h"
#include "src/engine/core/vxengine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>

namespace
{

// The longest time between two runs of a 10 ms timer while `work` runs until `done` is true.
struct Stalls {
    qint64 longest = 0;
    qint64 total = 0;
};

Stalls measure(const std::function<void()> &work, const std::function<bool()> &done)
{
    Stalls stalls;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        stalls.longest = qMax(stalls.longest, now - last);
        last = now;
    });
    probe.start(10);

    work();
    stalls.longest = qMax(stalls.longest, clock.elapsed() - last);
    last = clock.elapsed();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    stalls.total = clock.elapsed();
    stalls.longest = qMax(stalls.longest, stalls.total - last);
    return stalls;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    VXEngine::sharedInstance().startupEngine();
    const QString token = QStringLiteral("#REMOVE_EXTRA_SPACES");
    const QString text = benchEnglishText(10 * 1024 * 1024);

    Document document;
    document.initWithType(QStringLiteral("public.plain-text"));
    document.setText(vx::AttributedString(text));
    DocumentWindowController *shown
        = DocumentController::sharedDocumentController().windowControllerFor(&document);
    shown->window()->resize(900, 700);
    shown->showWindow();
    QCoreApplication::processEvents();
    VXTextView *view = document.textView();
    const QString before = view->document()->toRawText();

    bool finished = false;
    QObject::connect(view, &VXTextView::cleaningFinished, [&] { finished = true; });
    const Stalls clean = measure([&] { view->applyCleaner(token); }, [&] { return finished; });
    view->viewport()->repaint();
    const Stalls undo = measure([&] { view->undo(); }, [] { return true; });
    view->viewport()->repaint();
    const bool restored = view->document()->toRawText() == before;

    QElapsedTimer engine;
    engine.start();
    const QString cleaned = CleanerLibrary::sharedInstance().cleanPlainText(text, token);
    const qint64 engineTime = qMax<qint64>(1, engine.elapsed());

    std::printf("clean 10 MB in the window: %lld ms to the result, longest stall %lld ms\n",
        clean.total, clean.longest);
    std::printf("undo: %lld ms (text restored: %s)\n", undo.total, restored ? "yes" : "NO");
    std::printf("engine alone: %lld ms; window / engine: %.2f\n", engineTime,
        double(clean.total) / double(engineTime));
    return cleaned.isEmpty() ? 1 : 0;
}
