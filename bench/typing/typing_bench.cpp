// Typing into a document window holding 1, 5 and 10 MB of text, with the word count shown and
// invisibles drawn: the cost of one key, from the key event to the repainted view. It must
// not grow with the size of the text (the counts follow the changed paragraph; the
// invisibles are drawn for what is on screen).
//
// The text is the licence texts of the system repeated to the size (one byte per character).
#include "bench/englishtext.h"
#include "src/documents/mytextdocument.h"
#include "src/documents/vxeditwindow.h"
#include "src/documents/vxtextview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QTextCursor>

#include <map>
#include <memory>

namespace
{

struct Window {
    MyTextDocument document;
    VXTextView *view = nullptr;
    explicit Window(qsizetype size)
    {
        document.initWithType(QStringLiteral("public.plain-text"));
        document.setText(vx::AttributedString(benchEnglishText(size)));
        document.window()->resize(900, 700);
        document.showWindows();
        document.setShowWordCount(true);
        document.setShowInvisibles(true);
        view = document.textView();
        QTextCursor middle(view->document());
        middle.setPosition(int(view->textLength() / 2));
        view->setTextCursor(middle);
        view->ensureCursorVisible();
        QCoreApplication::processEvents();
    }
};

Window &window(qsizetype megabytes)
{
    static std::map<qsizetype, std::unique_ptr<Window>> windows;
    std::unique_ptr<Window> &w = windows[megabytes];
    if (!w)
        w = std::make_unique<Window>(megabytes * 1024 * 1024);
    return *w;
}

void BM_TypeOneKey(benchmark::State &state)
{
    Window &w = window(state.range(0));
    for (auto _ : state) {
        QTest::keyClick(w.view, Qt::Key_X);
        w.view->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(w.document.wordCountText());
}

} // namespace

BENCHMARK(BM_TypeOneKey)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
