/*
 * Formats a backtrace frame as text, and turns an application's custom exception into plain C
 * records for the crash context, whose strings stay owned here for the length of the call.
 */
#include "crashreporting/flgstackframe.h"

#include "crashreporting/flgcontext.h"

#include <QUrl>

#include <cstdlib>
#include <cstring>

QString FLGStackFrame::description() const
{
    if (!fileName.isEmpty())
        return QStringLiteral("{[0x%1] %2 - %3:%4}")
            .arg(address, 0, 16)
            .arg(fileName, symbol)
            .arg(lineNumber);
    return QStringLiteral("{[0x%1 + %2] %3}").arg(address, 0, 16).arg(lineNumber).arg(symbol);
}

void FLGRecordCustomException(
    const QString &name, const QString &reason, const QList<FLGStackFrame> &frames)
{
    QList<FLGExceptionFrame> records;
    QList<QByteArray> texts; // keeps the UTF-8 bytes alive until copied
    for (const FLGStackFrame &frame : frames) {
        texts.append(frame.symbol.toUtf8());
        texts.append(frame.fileName.toUtf8());
    }
    // Two texts were stored per frame, empty ones included, so frame i finds its symbol at 2 * i
    // and its file at 2 * i + 1: frame 3 uses 6 and 7.
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const FLGStackFrame &frame = frames[i];
        records.append({ frame.address, frame.symbol.isEmpty() ? nullptr : texts[2 * i].data(),
            frame.fileName.isEmpty() ? nullptr : texts[2 * i + 1].data(), frame.lineNumber, 0, 0 });
    }
    const QByteArray escapedReason = QUrl::toPercentEncoding(reason);
    FLGRecordException(name.toUtf8().constData(), escapedReason.constData(), records.constData(),
        static_cast<uint32_t>(records.size()));
}
