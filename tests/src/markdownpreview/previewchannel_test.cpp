// The messages between the application and the process that renders its Markdown preview, as a
// pipe hands them over: in pieces of any size.

#include "src/markdownpreview/previewchannel.h"

#include <gtest/gtest.h>

namespace
{

using PreviewChannel::Message;

// Drains the reader: next() gives an empty optional once it has no further message to hand out,
// which ends the loop, so a message still arriving is left for the call after the next append().
std::vector<Message> readAll(PreviewChannel::Reader &reader)
{
    std::vector<Message> messages;
    while (std::optional<Message> message = reader.next())
        messages.push_back(*message);
    return messages;
}

TEST(PreviewChannel, MessagesComeWholeHoweverThePipeCutsThem)
{
    // One character lies beyond ASCII and one takes a surrogate pair in a QString, so a payload
    // that loses either fails the comparison below.
    const QString html = QStringLiteral("<p>caf\u00e9 \U0001F600</p>");
    const QUrl base
        = QUrl::fromLocalFile(QStringLiteral("/usr/share/vermilox/CSSTemplates/Default.css"));
    // The third message has an empty payload: it must still arrive as a message of its own and not
    // be skipped.
    const QByteArray stream
        = PreviewChannel::encode(PreviewChannel::Page, PreviewChannel::pagePayload(html, base))
        + PreviewChannel::encode(PreviewChannel::Loaded, "1")
        + PreviewChannel::encode(PreviewChannel::Window, QByteArray())
        + PreviewChannel::encode(PreviewChannel::Failed, "its page process ended");
    // Size 1 cuts the stream between all its bytes; stream.size() hands it over at once, so a
    // single append() must yield all four messages.
    for (const qsizetype piece :
        { qsizetype(1), qsizetype(2), qsizetype(5), qsizetype(7), stream.size() }) {
        SCOPED_TRACE(piece);
        PreviewChannel::Reader reader;
        std::vector<Message> messages;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            reader.append(stream.mid(at, piece));
            for (Message &message : readAll(reader))
                messages.push_back(message);
        }
        // Fatal, since the lines below index up to messages[3].
        ASSERT_EQ(messages.size(), 4u);
        EXPECT_EQ(messages[0].kind, PreviewChannel::Page);
        QString shown;
        QUrl shownBase;
        ASSERT_TRUE(PreviewChannel::readPagePayload(messages[0].payload, &shown, &shownBase));
        EXPECT_EQ(shown, html);
        EXPECT_EQ(shownBase, base);
        EXPECT_EQ(messages[1].payload, "1");
        EXPECT_TRUE(messages[2].payload.isEmpty());
        EXPECT_EQ(messages[3].payload, "its page process ended");
        EXPECT_FALSE(reader.broken());
    }
}

TEST(PreviewChannel, ALengthNoPageNeedsBreaksTheStreamAndAMangledPageIsRefused)
{
    PreviewChannel::Reader reader;
    // Four 0xff bytes read as 4294967295 unsigned in either byte order. The well-formed message
    // behind them must not come out either.
    reader.append(
        QByteArray("P\xff\xff\xff\xff", 5) + PreviewChannel::encode(PreviewChannel::Loaded, "1"));
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.broken());
    // Nothing after a broken length is trusted, even a message that reads well.
    reader.append(PreviewChannel::encode(PreviewChannel::Loaded, "1"));
    EXPECT_FALSE(reader.next());

    const QByteArray payload = PreviewChannel::pagePayload(QStringLiteral("<p>x</p>"), QUrl());
    QString html;
    QUrl base;
    // A payload must fit exactly: one byte short is refused, and so are five bytes too many.
    EXPECT_FALSE(PreviewChannel::readPagePayload(payload.left(payload.size() - 1), &html, &base));
    EXPECT_FALSE(PreviewChannel::readPagePayload(payload + "extra", &html, &base));
}

} // namespace
