// HTML from outside: any bytes read as HTML give a text, never a crash or a hang, and what Qt
// reads of them after the nesting bound is nested no deeper than MaxHtmlNesting, however the
// markup nests, ends or quotes its elements.
#include "platform/gui/htmlcodec.h"
#include "tests/support/fuzzcheck.h"
#include "tests/support/nestedhtml.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

using vxtest::check;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    vx::Html::importHtml(bytes);
    QTextDocument document;
    document.setHtml(vx::Html::withBoundedNesting(QString::fromUtf8(bytes)));
    check(vxtest::documentNesting(document) <= vx::Html::MaxHtmlNesting);
    return 0;
}
