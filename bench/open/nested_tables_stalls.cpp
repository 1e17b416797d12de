// How long the window's thread stalls on tables nested in tables: opening a .docx of a few
// paragraphs a hundred thousand tables deep and an RTF file of 82 bytes thirty deep (both
// flattened), opening a chain of tables of two cells each as deep as tables are kept, typing a
// character into its deepest cell (the whole chain is laid out again), and pasting HTML of such
// a chain two hundred tables deep into it (whose paragraphs below the depth kept all land in
// one cell), then HTML of fifty thousand lists in lists. A timer that should fire every 10 ms
// measures the longest gap between its ticks while each runs and for half a second after, when the
// window lays out and paints. Usage: nested_tables_stalls   (under xvfb-run or offscreen)
#include "bench/windowstalls.h"
#include "src/documents/document/document.h"
#include "src/documents/document/documentcontroller.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/vxeditwindow.h"
#include "tests/src/documents/zipdata.h"
#include "tests/support/nestedhtml.h"
#include "tests/support/nestedtables.h"

#include "platform/core/attributedstringtables.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

namespace
{

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

Document *open(const QString &path)
{
    Document *document = nullptr;
    bool opened = false;
    reportWindowStall(QByteArray("open ") + QFileInfo(path).fileName().toUtf8(),
        measureWindowStall(
            [&] {
                DocumentController::sharedDocumentController().openDocumentInBackground(
                    path, {}, [&](Document *d, const vx::Error &) {
                        document = d;
                        opened = true;
                    });
            },
            [&] { return opened; }));
    return document;
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString docx = folder.filePath(QStringLiteral("deep.docx"));
    const QString thirty = folder.filePath(QStringLiteral("thirty.rtf"));
    const QString chain = folder.filePath(QStringLiteral("chain.rtf"));
    // A few paragraphs inside a hundred thousand tables of one cell each.
    QByteArray body;
    for (int level = 0; level < 100000; ++level)
        body += "<w:tbl><w:tr><w:tc>";
    for (const char *words : { "A few words", "deep", "in tables" })
        body += QByteArray("<w:p><w:r><w:t>") + words + "</w:t></w:r></w:p>";
    for (int level = 0; level < 100000; ++level)
        body += "</w:tc></w:tr></w:tbl>";
    if (!writeFile(docx,
            ziptest::zipArchive({ { QStringLiteral("word/document.xml"),
                "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                "wordprocessingml/2006/main\"><w:body>"
                    + body + "</w:body></w:document>",
                true } }))
        || !writeFile(thirty,
            "{\\rtf1\\ansi\\trowd\\cellx1000\\intbl\\itap2 \\intbl\\itap30 "
            "x\\nestcell\\nestrow\\cell\\row}")
        || !writeFile(chain, vxtest::nestedTablesRtf(vx::MaxTableNesting))) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }
    std::printf("tables nested at most %d deep\n", vx::MaxTableNesting);

    // The first window of a process sets up what every window shares: the baseline.
    const QString small = folder.filePath(QStringLiteral("small.rtf"));
    if (!writeFile(small, "{\\rtf1\\ansi a small text\\par}") || !open(small))
        return 1;
    for (const QString &path : { docx, thirty }) {
        if (!open(path)) {
            std::fprintf(stderr, "%s did not open\n", qPrintable(path));
            return 1;
        }
    }
    Document *document = open(chain);
    if (!document) {
        std::fprintf(stderr, "the chain did not open\n");
        return 1;
    }

    QTextDocument *text = document->textStorage();
    const QString deepest = QStringLiteral("a%1").arg(vx::MaxTableNesting);
    reportWindowStall("type in deepest",
        measureWindowStall(
            [&] {
                QTextCursor cursor(text);
                cursor.setPosition(int(text->toPlainText().indexOf(deepest)));
                cursor.insertText(QStringLiteral("x"));
            },
            [] { return true; }));

    VXTextView *view
        = DocumentController::sharedDocumentController().windowFor(document)->mainTextView();
    auto *html = new QMimeData;
    html->setHtml(vxtest::nestedTablesHtml(200));
    QGuiApplication::clipboard()->setMimeData(html);
    reportWindowStall(
        "paste html 200", measureWindowStall([&] { view->paste(); }, [] { return true; }));

    // Fifty thousand lists in lists, as a hostile page offers them: what is deeper than Qt reads
    // quickly comes in without its tags.
    auto *lists = new QMimeData;
    lists->setHtml(vxtest::nestedHtml(vxtest::nestedHtmlKinds().constFirst(), 50000));
    QGuiApplication::clipboard()->setMimeData(lists);
    reportWindowStall(
        "paste html ul 50000", measureWindowStall([&] { view->paste(); }, [] { return true; }));
    return 0;
}
