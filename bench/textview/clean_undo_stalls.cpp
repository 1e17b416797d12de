// How long cleaning all of a long document in its window, and undoing and redoing that, takes,
// and the longest the window's thread stalls meanwhile and in the half second after (a timer
// that should fire every 10 ms measures the gaps between its ticks). The document opens in a
// real document window; the cases are a plain text with a few changes here and there, the same text
// changed in every line, and a rich text (RTF, a bold run in every paragraph). Usage:
// clean_undo_stalls [MiB] [case...]   (default 10 MiB and every case; cases plain, dense, rich;
// under xvfb-run or offscreen)
#include "bench/englishtext.h"
#include "bench/windowstalls.h"
#include "src/documents/document/document.h"
#include "src/documents/document/documentcontroller.h"
#include "src/documents/textview/vxtextview.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    useOffscreenWithoutDisplay();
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
    DocumentController &controller = DocumentController::sharedDocumentController();
    for (const QString &name : std::as_const(cases)) {
        const bool rich = name == QStringLiteral("rich");
        const QString token = name == QStringLiteral("dense")
            ? QStringLiteral("#CONVERT_TO_UPPERCASE")
            : QStringLiteral("#STRIP_GT_1SPACE");
        const QString path
            = folder.filePath(name + (rich ? QStringLiteral(".rtf") : QStringLiteral(".txt")));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || !file.write(rich ? boldProseRtf(prose) : prose.toUtf8())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        file.close();
        Document *document = nullptr;
        bool opened = false;
        controller.openDocumentInBackground(path, {}, [&](Document *d, const vx::Error &) {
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
        measureWindowStall([] {}, [until = QDeadlineTimer(2000)] { return until.hasExpired(); });
        const QByteArray caseName = name.toUtf8() + ' ';
        bool finished = false;
        QObject::connect(view, &VXTextView::cleaningFinished, [&](bool) { finished = true; });
        reportWindowStall(caseName + "clean",
            measureWindowStall([&] { view->applyCleaner(token); }, [&] { return finished; }));
        const auto historyDone
            = [view] { return !view->isSteppingHistory() && !view->isReadOnly(); };
        reportWindowStall(
            caseName + "undo", measureWindowStall([&] { view->undo(); }, historyDone));
        reportWindowStall(
            caseName + "redo", measureWindowStall([&] { view->redo(); }, historyDone));
        reportWindowStall(
            caseName + "undo", measureWindowStall([&] { view->undo(); }, historyDone));
        document->textStorage()->setModified(false);
        controller.canCloseDocument(document);
        QCoreApplication::processEvents();
    }
    return 0;
}
