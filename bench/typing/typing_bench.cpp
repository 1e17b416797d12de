// Typing into a document window holding 1, 5 and 10 MB of text: the cost of one key, from the
// key event to the repainted view, with the word count shown and invisibles drawn (second
// argument 1) and without them (0). The two must cost the same: the counts follow the changed
// paragraph and the invisibles are drawn for what is on screen. Nor may the size of the text
// matter: a plain document lays out the changed paragraph and what is on screen, so the three
// sizes cost alike, where a bare QTextEdit (below) moves every paragraph after the edit.
//
// The text is the licence texts of the system repeated to the size (one byte per character).
#include "bench/englishtext.h"
#include "bench/widgetbench.h"
#include "src/documents/document/document.h"
#include "src/documents/document/documentcontroller.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/documentwindowcontroller.h"
#include "src/documents/window/vxeditwindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <map>
#include <memory>

namespace
{

struct Window {
    Document document;
    VXTextView *view = nullptr;
    Window(qsizetype size, bool extras)
    {
        document.initWithType(QStringLiteral("public.plain-text"));
        document.setText(vx::AttributedString(benchEnglishText(size)));
        DocumentWindowController *shown
            = DocumentController::sharedDocumentController().windowControllerFor(&document);
        shown->window()->resize(900, 700);
        shown->showWindow();
        document.setShowWordCount(extras);
        document.setShowInvisibles(extras);
        view = document.textView();
        QTextCursor middle(view->document());
        middle.setPosition(int(view->textLength() / 2));
        view->setTextCursor(middle);
        view->ensureCursorVisible();
        QCoreApplication::processEvents();
    }
};

Window &window(qsizetype megabytes, bool extras)
{
    static std::map<std::pair<qsizetype, bool>, std::unique_ptr<Window>> windows;
    std::unique_ptr<Window> &w = windows[{ megabytes, extras }];
    if (!w)
        w = std::make_unique<Window>(megabytes * 1024 * 1024, extras);
    return *w;
}

void BM_TypeOneKey(benchmark::State &state)
{
    Window &w = window(state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        QTest::keyClick(w.view, Qt::Key_X);
        w.view->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(DocumentWindowController::of(&w.document)->wordCountText());
}

// The same keys in a bare QTextEdit holding the same text: the share of Qt's own layout.
void BM_TypeOneKeyBareTextEdit(benchmark::State &state)
{
    static std::map<qsizetype, std::unique_ptr<QTextEdit>> views;
    std::unique_ptr<QTextEdit> &view = views[state.range(0)];
    if (!view) {
        view = std::make_unique<QTextEdit>();
        view->setPlainText(benchEnglishText(state.range(0) * 1024 * 1024));
        view->resize(900, 700);
        view->show();
        QTextCursor middle(view->document());
        middle.setPosition(view->document()->characterCount() / 2);
        view->setTextCursor(middle);
        view->ensureCursorVisible();
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        QTest::keyClick(view.get(), Qt::Key_X);
        view->viewport()->repaint();
        QCoreApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_TypeOneKeyBareTextEdit)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK(BM_TypeOneKey)
    ->ArgsProduct({ { 1, 5, 10 }, { 1, 0 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

int main(int argc, char **argv)
{
    return vxbench::runWidgetBenchmarks(argc, argv);
}
