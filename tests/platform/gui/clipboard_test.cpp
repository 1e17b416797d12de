/*
 * Checks that the general pasteboard of a GUI application and the Qt clipboard are one and the
 * same, in both directions: items written to the pasteboard are read as MIME data, and MIME data
 * set on the clipboard is read as items. The tests need a running QGuiApplication. They share the
 * clipboard with each other and with the desktop, so they compare change counts with one taken at
 * the start instead of with fixed numbers.
 */
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/gui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace vx;

namespace
{

const QString Text = QLatin1String(PasteboardTypeString);
const QString RTF = QLatin1String(PasteboardTypeRTF);
const QString Private = QLatin1String(PasteboardTypeAttributedStringArray);

TEST(ClipboardPasteboard, GeneralPasteboardOfAGuiApplicationIsTheClipboard)
{
    Pasteboard general = Pasteboard::general();
    const qint64 before = general.changeCount();
    const qint64 cleared = general.clearContents();
    EXPECT_GT(cleared, before);

    PasteboardItem first, second;
    first.setString(QStringLiteral("caf\u00e9"), Text);
    first.setData("{\\rtf1 caf\\'e9}", RTF);
    // The explicit length matters, since the data starts with a zero byte.
    first.setData(QByteArray("\0\1\2", 3), Private);
    second.setString(QStringLiteral("second"), Text);
    ASSERT_TRUE(general.writeItems({ first, second }));
    EXPECT_EQ(general.changeCount(), cleared); // our own write is not a new change

    // Other applications see the first item under desktop MIME types...
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(mime->data(QStringLiteral("text/rtf")), QByteArray("{\\rtf1 caf\\'e9}"));
    // ...the suite reads back every item with every type.
    const QList<PasteboardItem> items = general.items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], first);
    EXPECT_EQ(items[1], second);
    EXPECT_EQ(Pasteboard::general().stringForType(Text), QStringLiteral("caf\u00e9"));
    // Asked for by name ("clean the pasteboard general"), it is the same clipboard.
    EXPECT_EQ(Pasteboard::named(QStringLiteral("general")).stringForType(Text),
        QStringLiteral("caf\u00e9"));
}

TEST(ClipboardPasteboard, CopiesOfOtherApplicationsCountAsChangesAndReadAsTypes)
{
    Pasteboard general = Pasteboard::general();
    const qint64 before = general.changeCount();
    // setMimeData() takes ownership, so the object comes from the heap and is not deleted here.
    auto *mime = new QMimeData;
    mime->setText(QStringLiteral("from elsewhere"));
    mime->setHtml(QStringLiteral("<b>from elsewhere</b>"));
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_GT(general.changeCount(), before);

    const QList<PasteboardItem> items = general.items();
    // Text and HTML are two forms of the same copy and so have to end up in one item.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].stringForType(Text), QStringLiteral("from elsewhere"));
    EXPECT_EQ(items[0].stringForType(QLatin1String(PasteboardTypeHTML)),
        QStringLiteral("<b>from elsewhere</b>"));

    const qint64 afterCopy = general.changeCount();
    // Declaring types starts new contents and raises the count by one; setting the data for a
    // declared type does not. If the count is 7 after the foreign copy, it is 8 here and still 8
    // after setString().
    const qint64 declared = general.declareTypes({ Text });
    EXPECT_EQ(declared, afterCopy + 1);
    ASSERT_TRUE(general.setString(QStringLiteral("mine"), Text));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
    EXPECT_EQ(general.changeCount(), declared);
}

TEST(ClipboardPasteboard, DamagedPrivateDataFallsBackToTheDesktopTypes)
{
    LogCapture capture;
    // This object is never given to the clipboard, so it can live on the stack.
    QMimeData mime;
    mime.setText(QStringLiteral("plain"));
    mime.setData(
        QStringLiteral("application/x-vermilox-pasteboard-items"), QByteArray("\0\0\0\1\xff", 5));
    // The suite's own format is present but unreadable, so the plain text has to be used instead,
    // with a note in the log.
    const QList<PasteboardItem> items = ClipboardPasteboard::itemsFromMimeData(&mime);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].stringForType(Text), QStringLiteral("plain"));
    EXPECT_TRUE(capture.contains(QStringLiteral("damaged")));
    // The clipboard can have no MIME data to offer, so a null pointer has to read as no items.
    EXPECT_TRUE(ClipboardPasteboard::itemsFromMimeData(nullptr).isEmpty());
}

} // namespace
