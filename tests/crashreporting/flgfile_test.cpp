/*
 * Checks the record format from both ends: the exact bytes the writer puts on disk, and what the
 * reader makes of well-formed and damaged input. Each test fills its own temporary record, through
 * the writer calls or with raw bytes, and most read it back as one map. On disk a section is one
 * line holding one JSON object. The reader merges these objects and adds the number of lines it
 * accepted under "file_lines".
 */
#include "crashreporting/flgfile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

namespace
{

// Writes one or more sections with the writer and reads them back with the reader.
class RecordFile
{
public:
    RecordFile()
        : m_path(m_dir.filePath(QStringLiteral("record.flgrecord")))
    {
    }

    // The file is truncated on open, so a second call replaces the record instead of adding to it.
    // The callback must not keep its pointer, which refers to a local.
    void write(const std::function<void(FLGFile *)> &writer)
    {
        const int fd
            = open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        FLGFile file;
        FLGFileInit(&file, fd);
        writer(&file);
        close(fd);
    }

    // Returns void because ASSERT_TRUE leaves the function with a plain return. A failed open
    // therefore ends only this helper, and the calling test goes on.
    void writeRaw(const QByteArray &bytes)
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray bytes() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QVariantMap read() const { return FLGFileReadRecord(m_path); }

private:
    // Must stay ahead of m_path, whose initialiser asks the directory for its path; members are
    // initialised in the order of their declaration.
    QTemporaryDir m_dir;
    QString m_path;
};

TEST(FLGFile, WritesTheLineFormat)
{
    RecordFile record;
    record.write([](FLGFile *file) {
        FLGFileWriteSectionStart(file, "schema");
        FLGFileWriteHashStart(file);
        FLGFileWriteHashEntryUint64(file, "version", 1);
        FLGFileWriteHashEntryUint64(file, "expected_lines", 21);
        FLGFileWriteHashEnd(file);
        FLGFileWriteSectionEnd(file);
        // A section is itself an open object with one key already written. Once the outer array is
        // closed, further entries such as "crashed_thread" land beside "threads" on the same line.
        FLGFileWriteSectionStart(file, "threads");
        FLGFileWriteArrayStart(file);
        FLGFileWriteArrayStart(file);
        FLGFileWriteArrayEnd(file);
        FLGFileWriteArrayStart(file);
        FLGFileWriteHashStart(file);
        FLGFileWriteHashEntryUint64(file, "address", 4096);
        FLGFileWriteHashEnd(file);
        FLGFileWriteArrayEnd(file);
        FLGFileWriteArrayEnd(file);
        FLGFileWriteHashEntryUint64(file, "crashed_thread", 1);
        FLGFileWriteHashEntryBoolean(file, "flag", false);
        FLGFileWriteSectionEnd(file);
    });
    // An empty array followed by a sibling still gets its comma.
    EXPECT_EQ(record.bytes(),
        "{\"schema\":{\"version\":1,\"expected_lines\":21}}\n"
        "{\"threads\":[[],[{\"address\":4096}]],\"crashed_thread\":1,\"flag\":false}\n");
    const QVariantMap read = record.read();
    EXPECT_EQ(read.value("file_lines").toInt(), 2);
    EXPECT_EQ(read.value("crashed_thread").toULongLong(), 1u);
    const QVariantList threads = read.value("threads").toList();
    ASSERT_EQ(threads.size(), 2);
    EXPECT_TRUE(threads[0].toList().isEmpty());
    EXPECT_EQ(threads[1].toList().value(0).toMap().value("address").toULongLong(), 4096u);
}

TEST(FLGFile, RoundTripsValues)
{
    struct Case {
        const char *name;
        const char *text; // written as a string value, or null for the number
        quint64 number;
        QVariant expected;
    };
    // UINT64_MAX is 18446744073709551615 and INT64_MAX + 1 is 9223372036854775808, neither of
    // which fits a signed 64-bit integer. A string with malformed bytes is replaced as a whole:
    // "bad " is lost along with the two bytes after it.
    const Case cases[] = {
        { "largest number, all 20 digits", nullptr, UINT64_MAX, QVariant(quint64(UINT64_MAX)) },
        { "above the signed range", nullptr, quint64(INT64_MAX) + 1,
            QVariant(quint64(INT64_MAX) + 1) },
        { "zero", nullptr, 0, QVariant(quint64(0)) },
        { "null string", "(null)", 0, QStringLiteral("(null)") },
        { "quotes and backslashes", "say \"hi\" \\ bye \\\"", 0,
            QStringLiteral("say \"hi\" \\ bye \\\"") },
        { "line breaks", "one\ntwo\r\n", 0, QStringLiteral("one\ntwo\r\n") },
        { "UTF-8", "na\xc3\xafve \xe2\x82\xac", 0, QStringLiteral("naïve €") },
        { "invalid UTF-8", "bad \xff\xfe", 0, QStringLiteral("(invalid UTF8)") },
        { "truncated sequence", "cut \xe2\x82", 0, QStringLiteral("(invalid UTF8)") },
        { "empty", "", 0, QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordFile record;
        record.write([&](FLGFile *file) {
            FLGFileWriteSectionStart(file, "values");
            FLGFileWriteHashStart(file);
            if (c.text)
                FLGFileWriteHashEntryString(file, "value", c.text);
            else
                FLGFileWriteHashEntryUint64(file, "value", c.number);
            // The key is escaped as well.
            FLGFileWriteHashEntryString(file, "key \"with\" quotes", "after");
            FLGFileWriteHashEnd(file);
            FLGFileWriteSectionEnd(file);
        });
        const QVariantMap values = record.read().value("values").toMap();
        EXPECT_EQ(values.value("value"), c.expected);
        // This entry follows the tested value, so it is found only if the value was escaped
        // properly and the reader stopped at its real end.
        EXPECT_EQ(values.value("key \"with\" quotes").toString(), "after");
    }
}

TEST(FLGFile, NullStringIsWrittenAsText)
{
    RecordFile record;
    record.write([](FLGFile *file) {
        FLGFileWriteSectionStart(file, "names");
        FLGFileWriteArrayStart(file);
        FLGFileWriteArrayEntryString(file, nullptr);
        FLGFileWriteArrayEntryUint64(file, 7);
        FLGFileWriteArrayEnd(file);
        FLGFileWriteSectionEnd(file);
    });
    // The text "(null)" also reads back as "(null)" in the round trip above, so a record does not
    // tell a null pointer from that text.
    EXPECT_EQ(record.bytes(), "{\"names\":[\"(null)\",7]}\n");
}

TEST(FLGFile, ReaderIsLenient)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        int lines;
        QVariantMap expected; // a subset of the merged record
    };
    // "not an object" expects 0 lines although its second line is valid, because reading ends at
    // the first line that is no object. The unterminated string costs only its own entry: "a"
    // survives and the line still counts.
    const Case cases[] = {
        { "missing comma", "{\"a\":{\"x\":1\"y\":2}}\n", 1,
            { { "a", QVariantMap { { "x", quint64(1) }, { "y", quint64(2) } } } } },
        { "white space", "{ \"a\" : [ 1 , 2 ] }\n", 1,
            { { "a", QVariantList { quint64(1), quint64(2) } } } },
        { "only the schema line", "{\"schema\":{\"version\":1,\"expected_lines\":21}}\n", 1, {} },
        { "not an object", "[1,2]\n{\"a\":1}\n", 0, {} },
        { "unterminated string ends the object", "{\"a\":1,\"b\":\"open", 1,
            { { "a", quint64(1) } } },
        { "empty file", "", 0, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordFile record;
        record.writeRaw(c.bytes);
        const QVariantMap read = record.read();
        EXPECT_EQ(read.value("file_lines").toInt(), c.lines);
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(read.value(it.key()), it.value()) << it.key().toStdString();
    }
}

TEST(FLGFile, StringsLongerThanTheLimitFail)
{
    RecordFile record;
    // A string of exactly the limit passes. The second line has one character more, so its key is
    // missing from the merged record while the first line is kept.
    const QByteArray longest(FLGFileMaximumStringLength, 'x');
    record.writeRaw("{\"ok\":\"" + longest + "\"}\n{\"long\":\"" + longest + "y\"}\n");
    const QVariantMap read = record.read();
    EXPECT_EQ(read.value("ok").toString().size(), qsizetype(FLGFileMaximumStringLength));
    EXPECT_FALSE(read.contains("long"));
}

} // namespace
