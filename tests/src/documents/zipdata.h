/*
 * Builds a zip byte by byte: the members' local records go into one buffer while their central
 * directory entries collect in a second, which is appended at the end and closed with the end
 * record. zipOf only turns pairs into stored members and hands them to zipArchive. Sizes, offsets
 * and counts are cast straight into 16 and 32 bit fields, so contents must stay within those
 * ranges.
 */
#pragma once
// Zip archives made in memory, as Office files are written, for the tests and the fuzz target
// of the readers of Office documents: stored or deflated members, and archives whose directory
// names one member under several names (as a zip bomb does).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <utility>

#include <zlib.h>

namespace ziptest
{

// Zip fields are little-endian on any host, so the value goes through a converted byte buffer:
// 0x0102 is appended as 02 01.
inline void putU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

inline void putU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

inline QByteArray deflated(const QByteArray &contents)
{
    z_stream stream {};
    // Negative window bits give a raw deflate stream without zlib's header and trailer, which is
    // the form zip method 8 holds.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // Sized to the upper bound for these settings, so that one call with Z_FINISH can write the
    // whole stream without a loop.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(contents.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(contents.constData()));
    stream.avail_in = uInt(contents.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

struct Member {
    QString name;
    QByteArray contents;
    bool deflate = false;
};

// The archive of the members; `alsoNamed` adds directory entries that name the first member's
// data under other names.
inline QByteArray zipArchive(const QList<Member> &members, const QStringList &alsoNamed = {})
{
    QByteArray data;
    QByteArray directory;
    int entries = 0;
    // Every field but the offset repeats what the local header says; the offset leads back to that
    // header.
    const auto entry = [&](const QByteArray &fileName, quint16 method, quint32 crc,
                           quint32 packedSize, quint32 size, quint32 offset) {
        putU32(directory, 0x02014b50);
        putU16(directory, 20), putU16(directory, 20), putU16(directory, 0);
        putU16(directory, method), putU16(directory, 0), putU16(directory, 0);
        putU32(directory, crc), putU32(directory, packedSize), putU32(directory, size);
        putU16(directory, quint16(fileName.size())), putU16(directory, 0), putU16(directory, 0);
        putU16(directory, 0), putU16(directory, 0), putU32(directory, 0), putU32(directory, offset);
        directory.append(fileName);
        ++entries;
    };
    for (qsizetype i = 0; i < members.size(); ++i) {
        const Member &member = members[i];
        const QByteArray fileName = member.name.toUtf8();
        const QByteArray packed = member.deflate ? deflated(member.contents) : member.contents;
        const quint16 method = member.deflate ? 8 : 0;
        // The checksum covers the unpacked contents, also for a deflated member.
        const auto crc
            = quint32(crc32(0, reinterpret_cast<const Bytef *>(member.contents.constData()),
                uInt(member.contents.size())));
        // Taken before the header is appended, so it is the header's first byte. After a stored
        // member with a 1 byte name and 3 bytes of contents it is 30 + 1 + 3 = 34.
        const auto offset = quint32(data.size());
        putU32(data, 0x04034b50);
        putU16(data, 20), putU16(data, 0), putU16(data, method), putU16(data, 0), putU16(data, 0);
        putU32(data, crc), putU32(data, quint32(packed.size()));
        putU32(data, quint32(member.contents.size()));
        putU16(data, quint16(fileName.size())), putU16(data, 0);
        data.append(fileName).append(packed);
        entry(
            fileName, method, crc, quint32(packed.size()), quint32(member.contents.size()), offset);
        // With three further names the directory lists the first member four times, while its data
        // is in the archive once.
        if (i == 0) {
            for (const QString &name : alsoNamed)
                entry(name.toUtf8(), method, crc, quint32(packed.size()),
                    quint32(member.contents.size()), offset);
        }
    }
    // Must be read before the directory is appended, since it marks where the directory starts.
    const auto directoryOffset = quint32(data.size());
    data.append(directory);
    putU32(data, 0x06054b50);
    putU16(data, 0), putU16(data, 0), putU16(data, quint16(entries)),
        putU16(data, quint16(entries));
    putU32(data, quint32(directory.size())), putU32(data, directoryOffset), putU16(data, 0);
    return data;
}

// An archive of stored members.
inline QByteArray zipOf(const QList<std::pair<QString, QByteArray>> &members)
{
    QList<Member> stored;
    for (const auto &[name, contents] : members)
        stored.append({ name, contents });
    return zipArchive(stored);
}

} // namespace ziptest
