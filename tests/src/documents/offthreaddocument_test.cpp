/*
 * Hands a short and a long text document over for disposal and records the thread each is
 * destroyed on, through a signal that fires during the deletion.
 */
#include "src/documents/document/offthreaddocument.h"

#include "tests/support/spinuntil.h"

#include <QPointer>
#include <QTextDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace
{

// A long document goes on a worker, a short one at once; either way it is gone.
TEST(OffThreadDocument, DisposesOfALongDocumentOnAWorker)
{
    for (const qsizetype length : { qsizetype(100), qsizetype(2) << 20 }) {
        SCOPED_TRACE(length);
        auto document = std::make_unique<QTextDocument>(QString(length, u'x'));
        document->documentLayout();
        QPointer<QTextDocument> watched = document.get();
        std::atomic<QThread *> goneOn = nullptr;
        // A direct connection runs the lambda in the destroying thread, which is what gets
        // recorded; a queued one would be lost with its receiver, the document itself.
        QObject::connect(
            document.get(), &QObject::destroyed, document.get(),
            [&goneOn] { goneOn = QThread::currentThread(); }, Qt::DirectConnection);
        OffThreadDocument::dispose(std::move(document));
        ASSERT_TRUE(vxtest::spinUntil([&] { return goneOn.load() != nullptr; }));
        EXPECT_EQ(goneOn.load() == QThread::currentThread(), length < (1 << 20));
        EXPECT_TRUE(vxtest::spinUntil([&] { return watched.isNull(); }));
    }
}

} // namespace
