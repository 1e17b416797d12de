/*
 * Indexes a zip archive held in memory and expands its members on request. fromData() searches
 * backwards for the end record, walks the central directory it points to and keeps an Entry per
 * name; nothing is expanded at that stage. member() looks the name up, finds the bytes behind the
 * local header, expands them and compares the CRC. Successive reads draw on m_budget, so whether a
 * large member can be read depends on what was read before it, and const calls from several
 * threads need a lock.
 */
#include "src/documents/codecs/ziparchive.h"

#include <QtEndian>

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace
{

constexpr quint32 EndOfCentralDirectorySignature = 0x06054b50;
constexpr quint32 CentralDirectorySignature = 0x02014b50;
constexpr quint32 LocalHeaderSignature = 0x04034b50;
constexpr qint64 EndOfCentralDirectorySize = 22;
constexpr qint64 CentralDirectoryEntrySize = 46;
constexpr qint64 LocalHeaderSize = 30;
constexpr quint16 Stored = 0;
constexpr quint16 Deflated = 8;

// Comparing the length with what remains after the offset, rather than adding the two, means that
// huge values cannot overflow.
bool fits(const QByteArray &data, qint64 offset, qint64 length)
{
    return offset >= 0 && length >= 0 && offset <= data.size() && length <= data.size() - offset;
}

// Neither this nor u32() checks bounds: callers first make sure that the field lies within the
// data.
quint16 u16(const QByteArray &data, qint64 offset)
{
    return qFromLittleEndian<quint16>(data.constData() + offset);
}

quint32 u32(const QByteArray &data, qint64 offset)
{
    return qFromLittleEndian<quint32>(data.constData() + offset);
}

// The buffer has exactly the declared size and inflate() gets one call to finish, so a stream that
// expands to more or to less than that gives nothing.
std::optional<QByteArray> inflateRaw(const char *source, qint64 sourceLength, qint64 size)
{
    QByteArray out(size, Qt::Uninitialized);
    z_stream stream {};
    // Negative window bits select raw deflate data, without the zlib header and checksum, which is
    // how zip members are stored.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(source));
    stream.avail_in = uInt(sourceLength);
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(size);
    const int status = inflate(&stream, Z_FINISH);
    const bool complete = status == Z_STREAM_END && stream.total_out == uLong(size);
    inflateEnd(&stream);
    if (!complete)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<ZipArchive> ZipArchive::fromData(QByteArray data)
{
    if (data.size() < EndOfCentralDirectorySize || data.size() > std::numeric_limits<qint32>::max())
        return std::nullopt;
    // The end record sits at the very end, unless an archive comment (at most 65535 bytes)
    // follows it.
    qint64 end = -1;
    const qint64 earliest = qMax<qint64>(0, data.size() - EndOfCentralDirectorySize - 0xFFFF);
    // Starting 22 bytes from the end keeps every field of the record within the data, so the reads
    // at end + 10 to end + 16 need no further check.
    for (qint64 at = data.size() - EndOfCentralDirectorySize; at >= earliest; --at) {
        if (u32(data, at) == EndOfCentralDirectorySignature) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return std::nullopt;
    const quint16 count = u16(data, end + 10);
    const qint64 directorySize = u32(data, end + 12);
    qint64 offset = u32(data, end + 16);
    if (!fits(data, offset, directorySize))
        return std::nullopt;

    ZipArchive archive;
    for (quint16 i = 0; i < count; ++i) {
        if (!fits(data, offset, CentralDirectoryEntrySize)
            || u32(data, offset) != CentralDirectorySignature)
            return std::nullopt;
        Entry entry;
        entry.method = u16(data, offset + 10);
        entry.crc = u32(data, offset + 16);
        entry.compressedSize = u32(data, offset + 20);
        entry.size = u32(data, offset + 24);
        const quint16 nameLength = u16(data, offset + 28);
        const quint16 extraLength = u16(data, offset + 30);
        const quint16 commentLength = u16(data, offset + 32);
        entry.localHeaderOffset = u32(data, offset + 42);
        if (!fits(data, offset + CentralDirectoryEntrySize, nameLength))
            return std::nullopt;
        const QString name
            = QString::fromUtf8(data.constData() + offset + CentralDirectoryEntrySize, nameLength);
        // A repeated name is listed once, at its first place, while the last entry with that name
        // is the one read.
        if (!archive.m_entries.contains(name))
            archive.m_order.append(name);
        archive.m_entries.insert(name, entry);
        offset += CentralDirectoryEntrySize + nameLength + extraLength + commentLength;
    }
    // Taken before the data is moved away. An archive of 100 KiB gets the 32 MiB minimum, one of 1
    // MiB gets 100 MiB, and one of 5 MiB is capped at 256 MiB.
    archive.m_budget
        = std::clamp(qint64(data.size()) * MaxExpansionRatio, MinExpansionBudget, MaxMemberSize);
    archive.m_data = std::move(data);
    return archive;
}

std::optional<QByteArray> ZipArchive::member(const QString &name, bool *tooLarge) const
{
    if (tooLarge)
        *tooLarge = false;
    const auto it = m_entries.constFind(name);
    if (it == m_entries.constEnd())
        return std::nullopt;
    const Entry &entry = *it;
    // With 32 MiB left, reading a 20 MiB member leaves 12 MiB, so reading the same member again is
    // refused as too large.
    if (entry.size > MaxMemberSize || entry.size > m_budget) {
        if (tooLarge)
            *tooLarge = true;
        return std::nullopt;
    }
    if (!fits(m_data, entry.localHeaderOffset, LocalHeaderSize)
        || u32(m_data, entry.localHeaderOffset) != LocalHeaderSignature)
        return std::nullopt;
    // The name and extra lengths come from the local header, since its extra field may differ in
    // length from the one in the central directory.
    const qint64 start = entry.localHeaderOffset + LocalHeaderSize
        + u16(m_data, entry.localHeaderOffset + 26) + u16(m_data, entry.localHeaderOffset + 28);
    if (!fits(m_data, start, entry.compressedSize))
        return std::nullopt;
    // The work is done whether or not the member turns out whole.
    m_budget -= entry.size;
    const char *source = m_data.constData() + start;
    std::optional<QByteArray> contents;
    // A stored member must have equal sizes; any method other than these two leaves the contents
    // unset.
    if (entry.method == Stored && entry.compressedSize == entry.size)
        contents = QByteArray(source, entry.size);
    else if (entry.method == Deflated)
        contents = inflateRaw(source, entry.compressedSize, entry.size);
    if (!contents)
        return std::nullopt;
    const uLong crc
        = crc32(0L, reinterpret_cast<const Bytef *>(contents->constData()), uInt(contents->size()));
    if (crc != entry.crc)
        return std::nullopt;
    return contents;
}
