#include "crashreporting/flgfile.h"
#include "crashreporting/flglogging.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace
{

// A log of its own in a temporary folder, with a clock that stands still at 0 ms, so each
// line is "0 $ " followed by the message.
class CustomLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_live = QFile::encodeName(m_dir.filePath("session.flglog"));
        m_crash = QFile::encodeName(m_dir.filePath("abc.flglog"));
        m_data = FLGLoggingDataInit(m_live.constData(), m_crash.constData());
        m_data->clock = [] { return uint64_t(0); };
        m_data->startMilliseconds = 0;
    }
    void TearDown() override { FLGLoggingDataDestroy(m_data); }

    void append(const QString &message, uint64_t size)
    {
        FLGLoggingAppendLine(m_data, message, FLGSessionSettings { true, size, 64 });
    }
    QByteArray contents() const
    {
        QFile file(QString::fromUtf8(m_live));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QByteArray m_live;
    QByteArray m_crash;
    FLGLoggingData *m_data = nullptr;
};

TEST_F(CustomLog, LinesWrapAroundTheRing)
{
    append(QString(85, u'a'), 100); // "0 $ " + 85 = 89 bytes and a LF
    EXPECT_EQ(m_data->offset, 90u);
    EXPECT_FALSE(m_data->wrapped);

    append(QString(26, u'b'), 100); // 30 bytes: 10 at offset 90, 20 and a LF at 0
    EXPECT_TRUE(m_data->wrapped);
    EXPECT_EQ(m_data->offset, 21u);
    const QByteArray bytes = contents();
    EXPECT_EQ(bytes.size(), 100);
    EXPECT_EQ(bytes.mid(90), "0 $ bbbbbb");
    EXPECT_EQ(bytes.left(21), QByteArray(20, 'b') + '\n');
}

TEST_F(CustomLog, OverlongLineKeepsOneSliceAndItsTail)
{
    // 250 bytes with S = 100: the ratio 2.5 keeps slice 2 (bytes 100-199) and the tail.
    QString message;
    for (int i = 0; i < 246; ++i)
        message.append(QChar(u'0' + (i + 4) / 10 % 10));
    const QByteArray line = "0 $ " + message.toUtf8();
    append(message, 100);
    const QByteArray bytes = contents();
    EXPECT_EQ(bytes.left(51), line.mid(200) + '\n');
    EXPECT_EQ(m_data->offset, 51u);
    EXPECT_EQ(bytes.mid(51), line.mid(151, 49));
}

TEST_F(CustomLog, CutsOnlyBetweenCharacters)
{
    append(QString(86, u'a'), 100); // offset 91
    // "0 $ " + 8 × "€" (3 bytes each): the cut at 9 bytes falls inside the second euro sign,
    // so only the first one stays at the end of the ring.
    append(QString(8, QChar(0x20ac)), 100);
    const QByteArray bytes = contents();
    EXPECT_EQ(bytes.mid(91), "0 $ \xe2\x82\xac");
    EXPECT_EQ(bytes.left(22), QByteArray("\xe2\x82\xac").repeated(7) + '\n');
    EXPECT_EQ(QString::fromUtf8(bytes.left(21)), QString(7, QChar(0x20ac)));
}

TEST_F(CustomLog, ShrinksOnceTheServerAsksForLess)
{
    // Written with the default size before the settings load.
    FLGLoggingAppendLine(m_data, QString(16, u'x'), FLGSessionSettings {});
    FLGLoggingAppendLine(m_data, QString(16, u'y'), FLGSessionSettings {});
    EXPECT_TRUE(m_data->wroteWithDefaultSize);
    // 42 bytes kept in full, so writing goes on after them.
    append(QStringLiteral("z"), 50);
    EXPECT_FALSE(m_data->wroteWithDefaultSize);
    EXPECT_EQ(
        contents(), "0 $ " + QByteArray(16, 'x') + "\n0 $ " + QByteArray(16, 'y') + "\n0 $ z\n");
}

TEST_F(CustomLog, AttributesReplaceAndRotate)
{
    FLGLoggingSetAttribute(m_data, "1", "a", 64);
    FLGLoggingSetAttribute(m_data, "2", "a", 64);
    ASSERT_EQ(m_data->count, 1u);
    EXPECT_STREQ(m_data->entries[0].value, "2");

    FLGLoggingSetAttribute(m_data, "b", "b", 2);
    FLGLoggingSetAttribute(m_data, "c", "c", 2); // full: c overwrites a
    EXPECT_STREQ(m_data->entries[0].key, "c");
    EXPECT_STREQ(m_data->entries[1].key, "b");
    FLGLoggingSetAttribute(m_data, "d", "d", 2); // then d overwrites b
    EXPECT_STREQ(m_data->entries[0].key, "c");
    EXPECT_STREQ(m_data->entries[1].key, "d");

    FLGLoggingSetAttribute(m_data, "x", "none", 0);
    EXPECT_EQ(m_data->count, 2u);

    const std::string longValue(1500, 'v');
    FLGLoggingSetAttribute(m_data, longValue.c_str(), "c", 2);
    EXPECT_EQ(strlen(m_data->entries[0].value), 1024u);
}

TEST_F(CustomLog, CrashSectionsRenameTheLog)
{
    append(QStringLiteral("hello"), 1000);
    FLGLoggingSetAttribute(m_data, "v\"1", "k\\1", 64);
    m_data->userName.store(strdup("Ann \"A\""));
    const QString recordPath = m_dir.filePath("record.flgrecord");
    const int fd
        = open(QFile::encodeName(recordPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FLGFile file;
    FLGFileInit(&file, fd);
    FLGLoggingSafeWriteData(&file, m_data);
    close(fd);

    const QVariantMap record = FLGFileReadRecord(recordPath);
    EXPECT_EQ(record.value("file_lines").toInt(), 3);
    const QVariantMap user = record.value("user").toMap();
    EXPECT_EQ(user.value("name").toString(), "Ann \"A\"");
    EXPECT_EQ(user.value("id").toString(), "(null)");
    EXPECT_EQ(record.value("log").toMap().value("last_offset").toULongLong(), 10u);
    EXPECT_EQ(record.value("custom_attributes").toMap().value("k\\1").toString(), "v\"1");
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(m_live)));
    EXPECT_TRUE(QFile::exists(QString::fromUtf8(m_crash)));
}

} // namespace
