// Replace all over a 5 MiB document: the find pane's replace-all on a text view (read the
// text, replace in one pass, put the result back as one undo step) beside the replace-all the
// engine's find steps run (the find handler on the attributed string alone), for a plain and
// a regular-expression find on the same text. Find all over the same view is measured too.
//
// The text is the licence texts of the system repeated to 5 MiB, in runs of plain and bold.
#include "bench/englishtext.h"
#include "bench/widgetbench.h"
#include "src/documents/find/textfinderview.h"
#include "src/documents/textview/vxtextview.h"

#include "common/findreplace/findreplacehandler.h"
#include "common/findreplace/regexfindreplacehandler.h"
#include "platform/core/attributes.h"
#include "platform/gui/textdocumentbridge.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

constexpr qsizetype kSize = 5 * 1024 * 1024;

struct Search {
    const char *find;
    const char *replace;
    qint64 type;
};
const Search kSearches[] = {
    { "the", "THE", 0 },
    { "[ \\t]+", " ", 1 },
};

const vx::AttributedString &documentText()
{
    static const vx::AttributedString text = [] {
        const QString sample = benchEnglishText(kSize);
        vx::Font bold;
        bold.family = QStringLiteral("Helvetica");
        bold.pointSize = 12;
        bold.bold = true;
        const vx::Attributes styles[]
            = { {}, { { QString::fromLatin1(vx::FontAttributeName), QVariant::fromValue(bold) } } };
        vx::AttributedString out;
        qsizetype at = 0;
        for (int run = 0; at < kSize; ++run) {
            const qsizetype length = std::min<qsizetype>(300 + (run * 37) % 200, kSize - at);
            out.append(vx::AttributedString(sample.mid(at, length), styles[run % 2]));
            at += length;
        }
        return out;
    }();
    return text;
}

void BM_EngineReplaceAll(benchmark::State &state)
{
    const Search &search = kSearches[state.range(0)];
    std::unique_ptr<FindReplaceHandler> handler;
    if (search.type == 1)
        handler = std::make_unique<RegexFindReplaceHandler>(
            QString::fromUtf8(search.find), QString::fromUtf8(search.replace), false, 0);
    else
        handler = std::make_unique<FindReplaceHandler>(
            QString::fromUtf8(search.find), QString::fromUtf8(search.replace), false, 0);
    for (auto _ : state) {
        state.PauseTiming();
        vx::AttributedString text = documentText();
        state.ResumeTiming();
        handler->replaceAll(text);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * kSize);
    state.SetLabel(search.type == 1 ? "regex" : "plain");
}

// A text view holding the document, and a pane that searches it.
struct PaneFixture {
    VXTextView view;
    TextFinderView finder;

    explicit PaneFixture(const Search &search)
    {
        vx::TextDocumentBridge::toDocument(documentText(), view.document());
        finder.setAssociatedTextView(&view);
        finder.findParams().setSearchType(search.type);
        finder.findParams().setFindValue(QString::fromUtf8(search.find));
        finder.findParams().setReplaceValue(QString::fromUtf8(search.replace));
    }
};

void BM_FindPaneReplaceAll(benchmark::State &state)
{
    const Search &search = kSearches[state.range(0)];
    PaneFixture pane(search);
    for (auto _ : state) {
        pane.finder.replaceAll();
        state.PauseTiming();
        if (pane.view.undoActionName() != QLatin1String("Replace All"))
            state.SkipWithError("replace all was not one undo step");
        pane.view.undo();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kSize);
    state.SetLabel(search.type == 1 ? "regex" : "plain");
}

void BM_FindPaneFindAll(benchmark::State &state)
{
    const Search &search = kSearches[state.range(0)];
    PaneFixture pane(search);
    for (auto _ : state)
        pane.finder.findAll();
    state.counters["matches"] = double(pane.finder.matchesArray().size());
    state.SetBytesProcessed(state.iterations() * kSize);
    state.SetLabel(search.type == 1 ? "regex" : "plain");
}

BENCHMARK(BM_EngineReplaceAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindPaneReplaceAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindPaneFindAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return vxbench::runWidgetBenchmarks(argc, argv);
}
