/*
 * Builds a complete compound file in memory from named streams collected beforehand. Names are
 * checked first, then small streams are packed into the mini stream, and each chain gets
 * consecutive sectors by growing one table, the FAT, whose slots hold the number of the next
 * sector. The directory is laid out after the streams because its entries record their start
 * sectors. The FAT and DIFAT are sized last, since they must cover everything before them as well
 * as themselves. Bytes are emitted only at the end, in the order the sectors were handed out.
 */
#include "src/documents/wordexport/compoundfile.h"

#include "src/documents/wordexport/bytewriter.h"

#include <algorithm>
#include <functional>

namespace WordExport
{

namespace
{

    constexpr quint32 FreeSector = 0xFFFFFFFF;
    constexpr quint32 EndOfChain = 0xFFFFFFFE;
    constexpr quint32 FatSector = 0xFFFFFFFD;
    constexpr quint32 DifatSector = 0xFFFFFFFC;
    constexpr quint32 NoStream = 0xFFFFFFFF;
    // Sector numbers from here up are reserved for markers such as the ones above, so a file must
    // have fewer sectors than this.
    constexpr quint32 LargestSector = 0xFFFFFFFA;
    constexpr int EntriesPerSector = CompoundFileWriter::SectorSize / 4;
    // The header's other fields take 76 bytes, and 109 four-byte entries fill the remaining 436 of
    // its 512.
    constexpr int HeaderDifatEntries = 109;
    constexpr int DirectoryEntrySize = 128;

    enum EntryType : quint8 { StreamEntry = 2, RootEntry = 5 };
    enum EntryColor : quint8 { Red = 0, Black = 1 };

    qsizetype sectorsFor(qsizetype bytes, qsizetype unit)
    {
        // Rounds up: 513 bytes in units of 512 need 2 sectors, and 0 bytes need none.
        return (bytes + unit - 1) / unit;
    }

    // Directory order: shorter names first, then by their upper-case UTF-16 units.
    bool entryLess(const QString &a, const QString &b)
    {
        // Length decides before spelling, so "ZZ" comes before "AAA". Readers search the tree by
        // this order and would miss entries sorted otherwise.
        if (a.size() != b.size())
            return a.size() < b.size();
        return a.toUpper() < b.toUpper();
    }

    struct Entry {
        QString name;
        quint8 type = StreamEntry;
        quint8 color = Black;
        quint32 left = NoStream;
        quint32 right = NoStream;
        quint32 child = NoStream;
        // An empty stream keeps this start together with size 0, as it owns no sector.
        quint32 start = EndOfChain;
        quint64 size = 0;
    };

    // Links the entries first..last (sorted) into a balanced tree and answers its root. The
    // levels above the deepest are full, so colouring that level red and the rest black makes
    // every path from the root hold the same number of black entries.
    quint32 linkTree(std::vector<Entry> &entries, const std::vector<quint32> &sorted,
        qsizetype first, qsizetype last, int depth, int fullLevels)
    {
        if (first > last)
            return NoStream;
        const qsizetype middle = first + (last - first) / 2;
        Entry &entry = entries[sorted[middle]];
        // With five entries and two full levels, sorted positions 2, 0 and 3 become black, and 1
        // and 4, at depth 2, become red.
        entry.color = depth >= fullLevels ? Red : Black;
        const quint32 left = linkTree(entries, sorted, first, middle - 1, depth + 1, fullLevels);
        const quint32 right = linkTree(entries, sorted, middle + 1, last, depth + 1, fullLevels);
        entries[sorted[middle]].left = left;
        entries[sorted[middle]].right = right;
        return sorted[middle];
    }

    void writeEntry(ByteWriter &out, const Entry &entry, const QByteArray &classId)
    {
        const qsizetype start = out.size();
        for (QChar c : entry.name)
            out.u16(c.unicode());
        // The name field is 64 bytes. A name of at most 31 units takes 62, which leaves room for
        // the terminating zero.
        out.zeros(64 - (out.size() - start));
        // The length is in bytes and counts the terminator, so "Root Entry" gives 22; an unused
        // entry gives 0.
        out.u16(entry.name.isEmpty() ? 0 : (entry.name.size() + 1) * 2);
        out.u8(entry.type);
        out.u8(entry.color);
        out.u32(entry.left);
        out.u32(entry.right);
        out.u32(entry.child);
        out.bytes(classId);
        out.zeros(4 + 8 + 8); // state bits, creation and modification times
        out.u32(entry.start);
        out.u32(quint32(entry.size));
        out.u32(0); // sizes above 4 GiB are for 4096-byte sectors only
    }

} // namespace

void CompoundFileWriter::setRootClassId(const QByteArray &classId)
{
    // Pads a short identifier with zeros and cuts a long one, because any other length than 16
    // would shift the fields behind it in the 128-byte entry.
    m_rootClassId = classId.leftJustified(16, '\0', true);
}

void CompoundFileWriter::addStream(const QString &name, const QByteArray &data)
{
    // Names are not checked here; an unusable or repeated one makes write() return nothing.
    m_streams.push_back({ name, data });
}

std::optional<QByteArray> CompoundFileWriter::write() const
{
    // Every name must fit an entry and differ from the others.
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const QString &name = m_streams[i].name;
        if (name.isEmpty() || name.size() > 31 || name.contains(u'/') || name.contains(u'\\')
            || name.contains(u':') || name.contains(u'!'))
            return std::nullopt;
        for (size_t j = 0; j < i; ++j)
            if (m_streams[j].name.compare(name, Qt::CaseInsensitive) == 0)
                return std::nullopt;
    }

    // Entry 0 is the root and stream i is entry i + 1, a mapping the code below relies on.
    std::vector<Entry> entries(1 + m_streams.size());
    entries[0].name = QStringLiteral("Root Entry");
    entries[0].type = RootEntry;

    // The mini stream and its allocation table.
    QByteArray miniStream;
    std::vector<quint32> miniFat;
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const QByteArray &data = m_streams[i].data;
        Entry &entry = entries[i + 1];
        entry.name = m_streams[i].name;
        entry.size = quint64(data.size());
        // Large streams get ordinary sectors further down, and empty ones need no storage at all.
        if (data.size() >= MiniStreamCutoff || data.isEmpty())
            continue;
        const quint32 first = quint32(miniFat.size());
        const qsizetype count = sectorsFor(data.size(), MiniSectorSize);
        for (qsizetype s = 0; s < count; ++s)
            miniFat.push_back(s + 1 < count ? first + quint32(s) + 1 : EndOfChain);
        entry.start = first;
        miniStream.append(data);
        // Fills the last mini sector so that the next stream starts at its number times 64. A
        // stream of 100 bytes takes 2 mini sectors, with 28 zeros at the end.
        miniStream.append(count * MiniSectorSize - data.size(), '\0');
    }

    // Sectors in file order: the large streams, the mini stream, the mini FAT, the directory,
    // then the FAT and DIFAT sectors that describe them all.
    std::vector<quint32> fat;
    std::vector<const QByteArray *> contents; // one per chain, in order
    // Appends one chain to the FAT and returns its first sector. With 4 sectors in use, 1025 bytes
    // get sectors 4, 5 and 6, whose slots hold 5, 6 and EndOfChain. The order of the calls fixes
    // each chain's place in the file.
    auto allocate = [&](qsizetype bytes) -> quint32 {
        const qsizetype count = sectorsFor(bytes, SectorSize);
        if (count == 0)
            return EndOfChain;
        const quint32 first = quint32(fat.size());
        for (qsizetype s = 0; s < count; ++s)
            fat.push_back(s + 1 < count ? first + quint32(s) + 1 : EndOfChain);
        return first;
    };
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const QByteArray &data = m_streams[i].data;
        if (data.size() >= MiniStreamCutoff) {
            entries[i + 1].start = allocate(data.size());
            contents.push_back(&data);
        }
    }
    // The root entry's start and size describe the mini stream, which is how readers find the
    // small streams.
    entries[0].start = allocate(miniStream.size());
    entries[0].size = quint64(miniStream.size());
    ByteWriter miniFatBytes;
    for (quint32 next : miniFat)
        miniFatBytes.u32(next);
    // Unused slots need the free marker, since a zero would read as a link to mini sector 0.
    while (miniFatBytes.size() % SectorSize)
        miniFatBytes.u32(FreeSector);
    const quint32 miniFatStart = allocate(miniFatBytes.size());

    // The root's children as one tree.
    std::vector<quint32> sorted;
    for (quint32 i = 1; i < entries.size(); ++i)
        sorted.push_back(i);
    // Sorts indices and leaves the entries in place, so entry i + 1 still belongs to stream i.
    std::sort(sorted.begin(), sorted.end(),
        [&](quint32 a, quint32 b) { return entryLess(entries[a].name, entries[b].name); });
    int fullLevels = 0;
    // Counts the levels that can be filled completely: five streams fill levels of 1 and 2 entries
    // but not the next 4, giving 2.
    while ((qsizetype(1) << (fullLevels + 1)) - 1 <= qsizetype(sorted.size()))
        ++fullLevels;
    entries[0].child = linkTree(entries, sorted, 0, qsizetype(sorted.size()) - 1, 0, fullLevels);
    ByteWriter directory;
    for (const Entry &entry : entries)
        writeEntry(directory, entry, &entry == &entries[0] ? m_rootClassId : QByteArray(16, '\0'));
    // Four entries make a sector, so a root with four streams is followed by three unused entries
    // of type 0.
    while (directory.size() % SectorSize)
        writeEntry(directory, Entry { QString(), 0, Red, NoStream, NoStream, NoStream, 0, 0 },
            QByteArray(16, '\0'));
    const quint32 directoryStart = allocate(directory.size());

    // The FAT describes itself and the DIFAT sectors too: grow both until they agree.
    qsizetype fatSectors = 0;
    qsizetype difatSectors = 0;
    // Neither count shrinks as the total grows, so the loop settles. For 128 content sectors the
    // FAT needs 1 sector, then 2 because the total is now 129, and stays at 2 for a total of 130.
    for (;;) {
        const qsizetype total = qsizetype(fat.size()) + fatSectors + difatSectors;
        const qsizetype neededFat = sectorsFor(total, EntriesPerSector);
        // Each DIFAT sector gives up its last slot to the link to the next one, leaving 127; a
        // 110th FAT sector is the first to need one.
        const qsizetype neededDifat = neededFat > HeaderDifatEntries
            ? sectorsFor(neededFat - HeaderDifatEntries, EntriesPerSector - 1)
            : 0;
        if (neededFat == fatSectors && neededDifat == difatSectors)
            break;
        fatSectors = neededFat;
        difatSectors = neededDifat;
    }
    const qsizetype totalSectors = qsizetype(fat.size()) + fatSectors + difatSectors;
    if (totalSectors >= qsizetype(LargestSector))
        return std::nullopt;
    const quint32 fatStart = quint32(fat.size());
    for (qsizetype s = 0; s < fatSectors; ++s)
        fat.push_back(FatSector);
    const quint32 difatStart = quint32(fat.size());
    for (qsizetype s = 0; s < difatSectors; ++s)
        fat.push_back(DifatSector);
    while (fat.size() % EntriesPerSector)
        fat.push_back(FreeSector);

    // The header occupies 512 bytes ahead of sector 0, so sector n starts at byte (n + 1) * 512.
    ByteWriter out;
    out.bytes(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    out.zeros(16); // class identifier
    out.u16(0x003E); // minor version
    out.u16(0x0003); // major version: 512-byte sectors
    out.u16(0xFFFE); // little-endian
    out.u16(9); // sector shift: 512
    out.u16(6); // mini sector shift: 64
    out.zeros(6);
    out.u32(0); // directory sectors: not counted in version 3
    out.u32(quint32(fatSectors));
    out.u32(directoryStart);
    out.u32(0); // transaction signature
    out.u32(MiniStreamCutoff);
    out.u32(miniFat.empty() ? EndOfChain : miniFatStart);
    out.u32(quint32(miniFatBytes.size() / SectorSize));
    out.u32(difatSectors ? difatStart : EndOfChain);
    out.u32(quint32(difatSectors));
    for (int i = 0; i < HeaderDifatEntries; ++i)
        out.u32(i < fatSectors ? fatStart + quint32(i) : FreeSector);

    auto sectorData = [&out](const QByteArray &data) {
        out.bytes(data);
        // Pads by the size of the whole output, which works because the header and each earlier
        // part end on a sector boundary.
        out.padTo(SectorSize);
    };
    // These writes must follow the order of the allocate calls, or the start sectors already
    // recorded would point at the wrong data.
    for (const QByteArray *data : contents)
        sectorData(*data);
    sectorData(miniStream);
    sectorData(miniFatBytes.data());
    sectorData(directory.data());
    for (quint32 next : fat)
        out.u32(next);
    // Each DIFAT sector lists 127 more FAT sectors and then the next DIFAT sector.
    qsizetype listed = HeaderDifatEntries;
    // Continues after the 109 sectors listed in the header. With 110 FAT sectors, the single DIFAT
    // sector lists one, marks 126 slots free and ends the chain.
    for (qsizetype d = 0; d < difatSectors; ++d) {
        for (int i = 0; i < EntriesPerSector - 1; ++i, ++listed)
            out.u32(listed < fatSectors ? fatStart + quint32(listed) : FreeSector);
        out.u32(d + 1 < difatSectors ? difatStart + quint32(d) + 1 : EndOfChain);
    }
    return out.take();
}

} // namespace WordExport
