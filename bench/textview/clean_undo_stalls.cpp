// How long cleaning all of a long document in its window, and undoing and redoing that, takes,
// and the longest the window's thread stalls meanwhile (a timer that should fire every 10 ms
// measures the gaps between its ticks). The document opens in a real document window; the
// cases are a plain text with a few changes here and there, the same text changed in every
// line, and a rich text (RTF, a bold run in every paragraph).
// Usage: clean_undo_stalls [MiB] [case...]   (default 10 MiB and every case; cases plain, dense,
// rich; under xvfb-run or offscreen)
#include "bench/englishtext.h"
#include "src/documents/mydocumentcontroller.h"
#include "src/documents/mytextdocument.h"
#include "src/documents/vxtextview.h"

#include "platform/core/attributedstring.h"
#include "platform/core/attributes.h"
#include "platform/core/rtfwriter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace
{

struct Stall {
    double longestMs = 0;
    double seconds = 0;
};

// The longest gap between the ticks of a 10 ms timer from `work` until `done`, and how long that
// took.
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
    // One more tick, so that a stall at the very end counts.
    const qint64 ticks = last;
    while (last == ticks)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return { double(longest), double(finished) / 1000.0 };
}

void report(const char *name, const char *what, const Stall &stall)
{
    std::printf("%-6s %-6s %6.2f s, longest stall %5.0f ms\n", name, what, stall.seconds,
        stall.longestMs);
    std::fflush(stdout);
}

QByteArray richText(const QString &prose)
{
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
        text.append(vx::AttributedString(prose.mid(from + boldLength, end - from - boldLength)));
        from = end;
    }
    return vx::RtfWriter().write(text);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    const qsizetype mib = arguments.value(0, QStringLiteral("10")).toLongLong();
    QStringList cases = arguments.mid(1);
    if (cases.isEmpty())
        cases = { QStringLiteral("plain"), QStringLiteral("dense"), QStringLiteral("rich") };
    // Spaces doubled here and there, as Remove Extra Spaces finds them in a real text.
    const QString english = benchEnglishText(mib * 1024 * 1024);
    QString prose;
    prose.reserve(english.size() + english.size() / 997 + 1);
    for (qsizetype at = 0; at < english.size(); at += 997) {
        const QStringView part = QStringView(english).mid(at, 997);
        prose.append(part);
        if (part.endsWith(u' '))
            prose.append(u' ');
    }
    QTemporaryDir folder;
    MyDocumentController &controller = MyDocumentController::sharedDocumentController();
    for (const QString &name : std::as_const(cases)) {
        const bool rich = name == QStringLiteral("rich");
        const QString token = name == QStringLiteral("dense")
            ? QStringLiteral("#CONVERT_TO_UPPERCASE")
            : QStringLiteral("#STRIP_GT_1SPACE");
        const QString path = folder.filePath(name + (rich ? QStringLiteral(".rtf") : QStringLiteral(".txt")));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.write(rich ? richText(prose) : prose.toUtf8())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        file.close();
        MyTextDocument *document = nullptr;
        bool opened = false;
        controller.openDocumentInBackground(path, {}, [&](MyTextDocument *d, const vx::Error &) {
            document = d;
            opened = true;
        });
        while (!opened)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!document || !document->textView()) {
            std::fprintf(stderr, "%s did not open in a window\n", qPrintable(path));
            return 1;
        }
        VXTextView *view = document->textView();
        // Settled: the window shown and idle for a while.
        measure([] {}, [until = QDeadlineTimer(2000)] { return until.hasExpired(); });
        const QByteArray caseName = name.toUtf8();
        bool finished = false;
        QObject::connect(view, &VXTextView::cleaningFinished, [&](bool) { finished = true; });
        report(caseName, "clean", measure([&] { view->applyCleaner(token); }, [&] { return finished; }));
        const auto historyDone = [view] { return !view->isSteppingHistory() && !view->isReadOnly(); };
        report(caseName, "undo", measure([&] { view->undo(); }, historyDone));
        report(caseName, "redo", measure([&] { view->redo(); }, historyDone));
        report(caseName, "undo", measure([&] { view->undo(); }, historyDone));
        document->textStorage()->setModified(false);
        controller.canCloseDocument(document);
        QCoreApplication::processEvents();
    }
    return 0;
}
