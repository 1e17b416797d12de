// Spelling while typing in a 5 MiB document: the cost of one keystroke with the underlines
// kept up to date (the edit, then the idle check of what is on screen), and of scrolling to a
// new place and checking it. Neither may grow with the size of the text.
//
// The text is the licence texts of the system repeated to 5 MiB, with a misspelled word in
// every paragraph.
#include "bench/englishtext.h"
#include "src/documents/textview/vxtextview.h"

#include "platform/spelling/spellchecker.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <memory>

namespace
{

constexpr qsizetype kSize = 5 * 1024 * 1024;

struct Fixture {
    vx::SpellChecker checker { QString(), QStringLiteral("en_US") };
    VXTextView view;
    explicit Fixture(bool checking)
    {
        QString text = benchEnglishText(kSize);
        text.replace(QStringLiteral("\n\n"), QStringLiteral(" wrnog\n\n"));
        view.setPlainText(text);
        view.resize(800, 600);
        view.show();
        view.setSpellChecker(&checker);
        TextCheckingOptions options;
        options.continuousSpellChecking = checking;
        view.setTextCheckingOptions(options);
        QTextCursor middle(view.document());
        middle.setPosition(int(view.textLength() / 2));
        view.setTextCursor(middle);
        view.ensureCursorVisible();
        view.checkSpellingOfVisibleText();
    }
};

// The same view with checking on (argument 1) or off (0), to tell the checking's share from
// the text view's own.
Fixture &fixture(bool checking)
{
    static Fixture on(true), off(false);
    return checking ? on : off;
}

void BM_KeystrokeAndIdleCheck(benchmark::State &state)
{
    Fixture &f = fixture(state.range(0));
    for (auto _ : state) {
        f.view.textCursor().insertText(QStringLiteral("x"));
        benchmark::DoNotOptimize(f.view.checkSpellingOfVisibleText());
    }
}

void BM_ScrollAndCheck(benchmark::State &state)
{
    Fixture &f = fixture(state.range(0));
    QScrollBar *bar = f.view.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue(int((qint64(bar->maximum()) * (step++ % 97)) / 97));
        benchmark::DoNotOptimize(f.view.checkSpellingOfVisibleText());
    }
}

} // namespace

BENCHMARK(BM_KeystrokeAndIdleCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollAndCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!vx::SpellChecker::installedLanguages().contains(QStringLiteral("en_US"))) {
        std::fprintf(stderr, "spelling_bench: no en_US dictionary is installed\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
