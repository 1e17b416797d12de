// Where the time to open a long plain-text file goes, stage by stage, at 1, 5 and 20 MB: reading
// the bytes, decoding them, building the document from the text (with the layout plain
// documents use), reading the file into a document (all of the above with the line format and
// the document's attributes), and showing it: the window made, shown and painted once.
// bench/open.sh measures the whole, from launch to an idle window, beside featherpad.
#include "bench/englishtext.h"
#include "bench/widgetbench.h"
#include "src/documents/codecs/plaintextcodec.h"
#include "src/documents/document/document.h"
#include "src/documents/document/documentautosave.h"
#include "src/documents/document/documentcontroller.h"
#include "src/documents/textview/plaintextlayout.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/documentwindowcontroller.h"
#include "src/documents/window/vxeditwindow.h"

#include "platform/core/attributedstring.h"
#include "platform/gui/textdocumentbridge.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <map>

namespace
{

QString fileOf(qsizetype megabytes)
{
    static QTemporaryDir folder;
    static std::map<qsizetype, QString> files;
    QString &path = files[megabytes];
    if (path.isEmpty()) {
        path = folder.filePath(QStringLiteral("large-%1.txt").arg(megabytes));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(benchEnglishText(megabytes * 1024 * 1024).toUtf8());
    }
    return path;
}

QByteArray bytesOf(qsizetype megabytes)
{
    QFile file(fileOf(megabytes));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_Read(benchmark::State &state)
{
    const QString path = fileOf(state.range(0));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
    }
}

void BM_Decode(benchmark::State &state)
{
    const QByteArray bytes = bytesOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainTextCodec::decode(bytes, NoStringEncoding, QString()));
}

void BM_BuildDocument(benchmark::State &state)
{
    const vx::AttributedString text(QString::fromUtf8(bytesOf(state.range(0))));
    for (auto _ : state) {
        // As a document takes the text of a file: not a step to undo.
        QTextDocument document;
        document.setUndoRedoEnabled(false);
        document.setDocumentLayout(new PlainTextLayout(&document));
        vx::TextDocumentBridge::toDocument(text, &document);
        benchmark::DoNotOptimize(document.blockCount());
    }
}

// Writes the autosaved copy of an edited document, which the window's thread does a moment
// after the last change.
void BM_Autosave(benchmark::State &state)
{
    Document document;
    document.readFromFile(fileOf(state.range(0)), QStringLiteral("public.plain-text"));
    QTextCursor(document.textStorage()).insertText(QStringLiteral("x"));
    for (auto _ : state)
        benchmark::DoNotOptimize(document.autosave()->autosaveNow());
    document.autosave()->discard();
}

// Reads the benchmark's file as a document does, then (when asked) shows it and draws it once.
void readDocument(benchmark::State &state, bool show)
{
    const QString path = fileOf(state.range(0));
    for (auto _ : state) {
        Document document;
        document.readFromFile(path, QStringLiteral("public.plain-text"));
        benchmark::DoNotOptimize(document.isRichText());
        if (!show)
            continue;
        DocumentWindowController *shown
            = DocumentController::sharedDocumentController().windowControllerFor(&document);
        shown->window()->resize(900, 700);
        shown->showWindow();
        document.textView()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
}

void BM_ReadIntoDocument(benchmark::State &state)
{
    readDocument(state, false);
}

void BM_ReadAndShow(benchmark::State &state)
{
    readDocument(state, true);
}

} // namespace

BENCHMARK(BM_Read)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildDocument)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Autosave)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIntoDocument)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndShow)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return vxbench::runWidgetBenchmarks(argc, argv);
}
