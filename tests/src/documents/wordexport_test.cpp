/*
 * Writes compound files and Word 97 documents, then takes the bytes apart again to check them. The
 * first helper turns a file into named streams and reports any broken structure as text; the
 * second looks up text and formatting inside those streams by offset. The container tests need
 * only the first, and the tests of the document writer build on both. A last group passes written
 * files through the separate import program and compares text and attributes. The problem string
 * has to be found empty before the streams mean anything, since reading stops at the first fault.
 */
#include "documents_test_support.h"

#include "src/documents/codecs/wordcodec.h"
#include "src/documents/wordexport/compoundfile.h"
#include "src/documents/wordexport/worddocumentwriter.h"

#include "platform/core/color.h"
#include "platform/core/rtfreader.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <map>
#include <optional>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace wordexport_cases
{

namespace
{

    using namespace documents_test;
    using WordExport::CompoundFileWriter;
    using WordExport::WordDocumentWriter;

    // Reads a little-endian number at a byte offset, whatever the host's byte order and alignment.
    // It does not check the length, so the caller must know that four bytes are there.
    quint32 u32(const QByteArray &data, qsizetype at)
    {
        return qFromLittleEndian<quint32>(data.constData() + at);
    }

    // The two-byte counterpart, under the same condition.
    quint16 u16(const QByteArray &data, qsizetype at)
    {
        return qFromLittleEndian<quint16>(data.constData() + at);
    }

    // A compound file read the way the format describes it, apart from the writer: the sector
    // tables through the header's and the extra DIFAT sectors, the directory as a tree of the
    // root's children, and streams through their chains in the file or the mini stream.
    struct CompoundFile {
        // The 16 bytes as they are stored in the root entry.
        QByteArray rootClassId;
        std::map<QString, QByteArray> streams;
        // The names as an in-order walk of the tree meets them, which should be the directory's
        // sorted order.
        QStringList inTreeOrder;
        QString problem; // empty when the file is sound
    };

    // Works from the header inwards: the list of FAT sectors, the FAT, the directory, the mini
    // stream and at last the streams. Each stage uses the one before, so the first fault ends the
    // reading. The result then carries the reason and whatever had been gathered so far.
    CompoundFile readCompoundFile(const QByteArray &file)
    {
        CompoundFile out;
        // Stores the reason and returns the result, so that each check can leave the function in
        // one statement.
        auto fail = [&out](const QString &why) {
            out.problem = why;
            return out;
        };
        // A file that begins with the signature and has a length divisible by 512 holds at least
        // the whole header, so the fixed header offsets below lie inside it.
        if (!file.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")) || file.size() % 512)
            return fail(QStringLiteral("not a compound file of whole sectors"));
        // The fields hold the major version, the sector size as a power of two (2^9 = 512), the
        // mini sector size likewise (2^6 = 64), and the size from which a stream no longer goes
        // into the mini stream.
        if (u16(file, 26) != 3 || u16(file, 30) != 9 || u16(file, 32) != 6 || u32(file, 56) != 4096)
            return fail(QStringLiteral("not version 3 with 512-byte sectors"));
        // The header fills the first 512 bytes and is not counted as a sector: a file of 5120
        // bytes has nine.
        const qsizetype sectorCount = file.size() / 512 - 1;
        // Sector 0 starts right after the header, at byte 512. A number past the end yields an
        // empty array, because mid() does not read beyond its data.
        auto sector = [&](quint32 s) { return file.mid(512 + qsizetype(s) * 512, 512); };
        std::vector<quint32> fatSectors;
        // The header has room for the first 109 FAT sector numbers, from offset 76. The total at
        // offset 44 stops the loop earlier in small files.
        for (int i = 0; i < 109 && fatSectors.size() < u32(file, 44); ++i)
            fatSectors.push_back(u32(file, 76 + 4 * i));
        // Further numbers come from a chain of extra sectors. Each one holds 127 numbers and, in
        // its last four bytes at 508, the number of the next such sector.
        for (quint32 d = u32(file, 68), n = 0; n < u32(file, 72); ++n) {
            const QByteArray difat = sector(d);
            for (int i = 0; i < 127 && fatSectors.size() < u32(file, 44); ++i)
                fatSectors.push_back(u32(difat, 4 * i));
            d = u32(difat, 508);
        }
        // Joined together, the FAT sectors form one table in which the entry at index n names the
        // sector that follows sector n. Each of them adds 512 / 4 = 128 entries.
        std::vector<quint32> fat;
        for (quint32 s : fatSectors) {
            const QByteArray bytes = sector(s);
            for (int i = 0; i < 128; ++i)
                fat.push_back(u32(bytes, 4 * i));
        }
        // Needed by the chain walk below, which checks a sector number against the file's sector
        // count and then uses it as an index into this table.
        if (qsizetype(fat.size()) < sectorCount)
            return fail(QStringLiteral("the FAT does not cover the file"));
        // The FAT describes its own sectors too and marks them with a special value, so that they
        // are not taken for free or for part of a stream.
        for (quint32 s : fatSectors)
            if (fat[s] != 0xFFFFFFFD)
                return fail(QStringLiteral("a FAT sector is not marked as one"));
        // Appends the sectors of a chain until the end mark 0xFFFFFFFE. A number outside the file,
        // or more steps than there are sectors, means the chain is broken or runs in a circle. A
        // start that is already the end mark succeeds and appends nothing.
        auto chain = [&](quint32 start, QByteArray *into) {
            for (qsizetype steps = 0; start != 0xFFFFFFFE; ++steps) {
                if (start >= quint32(sectorCount) || steps > sectorCount)
                    return false;
                into->append(sector(start));
                start = fat[start];
            }
            return true;
        };
        QByteArray directory;
        if (!chain(u32(file, 48), &directory))
            return fail(QStringLiteral("broken directory chain"));
        // The fields of a directory entry that the checks need. The left, right and child fields
        // are indices into the list of entries, not offsets.
        struct Entry {
            QString name;
            int type, color;
            quint32 left, right, child, start, size;
        };
        std::vector<Entry> entries;
        // Each entry takes 128 bytes, so a sector holds four.
        for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
            // The length is in bytes and includes the closing null: "Data" is stored as 10, and 10
            // / 2 - 1 gives its four characters. An unused entry has length 0, which would give -1
            // without the lower bound.
            const int nameBytes = u16(directory, at + 64);
            entries.push_back(
                { QString::fromUtf16(reinterpret_cast<const char16_t *>(directory.constData() + at),
                      qMax(0, nameBytes / 2 - 1)),
                    quint8(directory[at + 66]), quint8(directory[at + 67]), u32(directory, at + 68),
                    u32(directory, at + 72), u32(directory, at + 76), u32(directory, at + 116),
                    u32(directory, at + 120) });
        }
        // The root must be the first entry and have type 5; its child field leads to the tree of
        // streams.
        if (entries.empty() || entries[0].type != 5)
            return fail(QStringLiteral("no root entry"));
        // The root is entry 0, so the class id at offset 80 of an entry is at offset 80 of the
        // directory as well.
        out.rootClassId = directory.mid(80, 16);
        // The root entry's own chain holds the mini stream, a container for the small streams, and
        // the mini FAT links its 64-byte pieces. Both are followed only when the file says they
        // exist, because without content their start fields lead nowhere.
        QByteArray miniStream;
        QByteArray miniFatBytes;
        if ((entries[0].size && !chain(entries[0].start, &miniStream))
            || (u32(file, 64) && !chain(u32(file, 60), &miniFatBytes)))
            return fail(QStringLiteral("broken mini stream or mini FAT chain"));
        // Walks the tree in order; answers its black height, or -1 when it is no red-black tree.
        std::function<int(quint32, bool)> walk = [&](quint32 id, bool parentRed) -> int {
            // The mark for a missing child. It ends the branch with a black height of 0.
            if (id == 0xFFFFFFFF)
                return 0;
            // An index beyond the directory counts as a broken tree and is caught before it is
            // used.
            if (id >= entries.size())
                return -1;
            const Entry &e = entries[id];
            const bool red = e.color == 0;
            // A red entry, stored as colour 0, must not have a red parent.
            if (red && parentRed)
                return -1;
            // Left branch, own name, right branch: this order makes the collected names come out
            // sorted when the tree is built correctly.
            const int left = walk(e.left, red);
            out.inTreeOrder.append(e.name);
            const int right = walk(e.right, red);
            // Both branches must contain the same number of black entries on the way down. Two red
            // leaves under a black entry give 0 and 0, and that entry then answers 1.
            if (left < 0 || right < 0 || left != right)
                return -1;
            return left + (red ? 0 : 1);
        };
        if (walk(entries[0].child, false) < 0)
            return fail(QStringLiteral("the directory is not a red-black tree"));
        // Type 2 marks a stream; the root and unused entries are passed over.
        for (const Entry &e : entries) {
            if (e.type != 2)
                continue;
            QByteArray data;
            // Small streams are read from the mini stream in pieces of 64 bytes, so piece 3 covers
            // bytes 192 to 255. The test on the size keeps an empty stream from following its
            // start field.
            if (e.size < 4096) {
                for (quint32 m = e.start, steps = 0; m != 0xFFFFFFFE && e.size;
                     m = u32(miniFatBytes, 4 * m)) {
                    // Both the piece and its link must lie inside what was read, and the step
                    // limit ends a chain that runs in a circle.
                    if (qsizetype(m) * 64 + 64 > miniStream.size()
                        || 4 * qsizetype(m) >= miniFatBytes.size() || ++steps > 1'000'000)
                        return fail(QStringLiteral("broken mini chain of ") + e.name);
                    data.append(miniStream.mid(qsizetype(m) * 64, 64));
                }
            } else if (!chain(e.start, &data)) {
                return fail(QStringLiteral("broken chain of ") + e.name);
            }
            // A chain may be longer than the stream but not shorter.
            if (data.size() < qsizetype(e.size))
                return fail(QStringLiteral("short stream ") + e.name);
            // Cuts off the padding of the last sector. A stream of 4097 bytes takes nine sectors,
            // or 4608 bytes, and the 511 left over are dropped.
            out.streams[e.name] = data.left(e.size);
        }
        return out;
    }

    // Writes groups of streams and expects names, contents, class id and tree order back
    // unchanged.
    TEST(CompoundFileWriter, StreamsReadBackWhateverTheirSize)
    {
        // Sizes around the mini sector, the mini stream cutoff and the sector, and enough streams
        // for a directory tree of several levels.
        const std::vector<std::vector<qsizetype>> cases = {
            { 1 },
            { 63, 64, 65 },
            { 4095, 4096, 4097 },
            { 511, 512, 513, 100000 },
            { 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4, 6, 2, 6, 4 },
        };
        for (const std::vector<qsizetype> &sizes : cases) {
            CompoundFileWriter writer;
            std::map<QString, QByteArray> streams;
            for (size_t i = 0; i < sizes.size(); ++i) {
                // The content depends on the position and on the stream's number. Multiplying by 7
                // makes the values repeat only after 256 bytes, so pieces of 64 bytes that trade
                // places with their neighbours are noticed.
                QByteArray data(sizes[i], '\0');
                for (qsizetype b = 0; b < data.size(); ++b)
                    data[b] = char((b * 7 + qsizetype(i)) & 0xFF);
                // The names differ in length as well as in number: stream 0 is "Streamx0" and
                // stream 7 "Streamxxx7". Sorting by length and sorting by letters therefore give
                // different orders.
                const QString name
                    = QStringLiteral("Stream%1").arg(QString(int(i % 5) + 1, QChar(u'x')))
                    + QString::number(i);
                writer.addStream(name, data);
                streams[name] = data;
            }
            writer.setRootClassId(QByteArray::fromHex("0609020000000000C000000000000046"));
            const std::optional<QByteArray> file = writer.write();
            ASSERT_TRUE(file);
            const CompoundFile read = readCompoundFile(*file);
            // Has to come before the comparisons, since a reading that stopped early holds only
            // some of the streams.
            ASSERT_TRUE(read.problem.isEmpty())
                << read.problem.toStdString() << " with " << sizes.size() << " streams";
            // The maps must match as a whole, so an extra or missing stream fails too.
            EXPECT_EQ(read.streams, streams);
            EXPECT_EQ(read.rootClassId.toHex(), QByteArray("0609020000000000c000000000000046"));
            // The tree keeps the directory's order: shorter names first, then by upper case.
            QStringList sorted = read.inTreeOrder;
            // Length decides first, and upper-case letters break the tie. Plain alphabetical
            // sorting would put "Streamxx1" before "Streamx5".
            std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
                return a.size() != b.size() ? a.size() < b.size() : a.toUpper() < b.toUpper();
            });
            EXPECT_EQ(read.inTreeOrder, sorted);
        }
    }

    TEST(CompoundFileWriter, LargeFilesListTheirFatInExtraSectors)
    {
        // More than 109 FAT sectors (about 7 MB) need DIFAT sectors.
        QByteArray big(8 * 1024 * 1024 + 3, '\0');
        // Marks each block of 4096 bytes with its number, modulo 256, so a block that ends up next
        // to the wrong neighbour shows.
        for (qsizetype i = 0; i < big.size(); i += 4096)
            big[i] = char(i / 4096);
        CompoundFileWriter writer;
        writer.addStream(QStringLiteral("WordDocument"), big);
        writer.addStream(QStringLiteral("1Table"), QByteArray("table"));
        const std::optional<QByteArray> file = writer.write();
        ASSERT_TRUE(file);
        // Offset 72 counts the extra sectors. Without this check the test could pass on a file
        // that does not use them.
        EXPECT_GT(u32(*file, 72), 0u) << "no DIFAT sector";
        const CompoundFile read = readCompoundFile(*file);
        ASSERT_TRUE(read.problem.isEmpty()) << read.problem.toStdString();
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
        EXPECT_TRUE(read.streams.at(QStringLiteral("WordDocument")) == big);
        EXPECT_EQ(read.streams.at(QStringLiteral("1Table")), QByteArray("table"));
    }

    TEST(CompoundFileWriter, RefusesNamesItCannotStore)
    {
        // A name field has 64 bytes including the closing null, so 31 characters are the limit and
        // 32 are one too many. The other cases are two names that differ only in case, which the
        // directory's order treats as equal, an empty name, and one with a slash.
        for (const QStringList &names : { QStringList { QString(32, u'n') },
                 QStringList { QStringLiteral("Data"), QStringLiteral("DATA") },
                 QStringList { QString() }, QStringList { QStringLiteral("a/b") } }) {
            CompoundFileWriter writer;
            for (const QString &name : names)
                writer.addStream(name, QByteArray("x"));
            // The refusal comes from write() as an empty optional; adding the stream reports
            // nothing here.
            EXPECT_FALSE(writer.write()) << names.join(u',').toStdString();
        }
    }

    // The streams of a written Word document, with the places of its structures.
    struct WordFile {
        // Filled before the constructor's body runs. Tests look at its problem string first,
        // because the two streams below are simply empty when the file could not be read.
        CompoundFile file;
        QByteArray document;
        QByteArray table;

        explicit WordFile(const QByteArray &bytes)
            : file(readCompoundFile(bytes))
        {
            document = file.streams[QStringLiteral("WordDocument")];
            table = file.streams[QStringLiteral("1Table")];
        }
        // The offset and size pair at a place of the information block's array.
        std::pair<quint32, quint32> pair(int index) const
        {
            // The array starts at byte 154 with eight bytes to a pair, so pair 33 has its offset
            // at 154 + 264 = 418 and its size at 422. The offsets count from the start of the
            // table stream.
            return { u32(document, 154 + 8 * index), u32(document, 158 + 8 * index) };
        }
        // The fourth 32-bit value after the count at 62, so byte 76. It counts characters, the
        // closing paragraph mark included.
        quint32 textLength() const { return u32(document, 64 + 4 * 3); }
        // The writer puts the text at byte 0x400 of the document stream as UTF-16, two bytes to a
        // unit.
        QString text() const
        {
            return QString::fromUtf16(
                reinterpret_cast<const char16_t *>(document.constData() + 0x400), textLength());
        }
        // The properties stored for the character (or paragraph) at a character position,
        // found through the bin table and the page as a reader finds them.
        QByteArray propertiesAt(qsizetype cp, bool paragraph) const
        {
            // The tables are keyed by byte offset and not by character: character 9 is at 0x400 +
            // 18 = 1042.
            const quint32 fc = 0x400 + quint32(cp) * 2;
            // Pair 12 leads to the pages of character formatting, pair 13 to those of paragraphs.
            const auto [at, size] = pair(paragraph ? 13 : 12);
            // For n pages the table has n + 1 offsets followed by n page numbers, four bytes each.
            // That is 8n + 4 bytes: a size of 12 means one page and 20 means two.
            const int pages = int((size - 4) / 8);
            for (int p = 0; p < pages; ++p) {
                // A page covers the offsets from its own up to, but not including, the next one.
                if (fc < u32(table, at + 4 * p) || fc >= u32(table, at + 4 * (p + 1)))
                    continue;
                // The page numbers come after the offsets and count blocks of 512 bytes from the
                // start of the document stream.
                const QByteArray page
                    = document.mid(qsizetype(u32(table, at + 4 * (pages + 1) + 4 * p)) * 512, 512);
                // The last byte of a page holds its number of runs, whose offsets stand at the
                // front, one more than there are runs.
                const int runs = quint8(page[511]);
                for (int r = 0; r < runs; ++r) {
                    if (fc < u32(page, 4 * r) || fc >= u32(page, 4 * (r + 1)))
                        continue;
                    // The entries follow the runs + 1 offsets. A character run has one byte here
                    // and a paragraph 13, the first of which is the one needed.
                    const int entry = 4 * (runs + 1) + r * (paragraph ? 13 : 1);
                    // The place is stored in units of two bytes so that one byte can reach the
                    // whole page. Zero means the run has no properties of its own.
                    const int offset = quint8(page[entry]) * 2;
                    if (offset == 0)
                        return {};
                    // Character properties begin with their length in bytes.
                    if (!paragraph)
                        return page.mid(offset + 1, quint8(page[offset]));
                    // A paragraph's length is counted in words and has two forms. A first byte of
                    // n other than zero gives 2n - 1 bytes after it; a zero is followed by a
                    // second byte n that gives 2n bytes. The result starts with the two-byte style
                    // number, which callers skip with mid(2) before they search for modifiers.
                    const int words = quint8(page[offset]);
                    return words ? page.mid(offset + 1, words * 2 - 1)
                                 : page.mid(offset + 2, quint8(page[offset + 1]) * 2);
                }
            }
            // The function returns a value, so an assertion cannot be used here. The failure is
            // recorded and the caller goes on with an empty list.
            ADD_FAILURE() << "no properties for character " << cp;
            return {};
        }
    };

    // The operand of a modifier in a list of them; nothing when absent.
    std::optional<QByteArray> operand(const QByteArray &list, quint16 sprm)
    {
        // The list has no index, so each modifier must be stepped over by its exact size; one
        // wrong size would misread what follows.
        for (qsizetype at = 0; at + 2 <= list.size();) {
            const quint16 code = u16(list, at);
            int size = 0;
            // The top three bits of the code give the size of the operand. 0x0835 falls in group 0
            // with one byte, 0x4A43 in group 2 with two, 0x6870 in group 3 with four.
            switch (code >> 13) {
            case 0:
            case 1:
                size = 1;
                break;
            case 2:
            case 4:
            case 5:
                size = 2;
                break;
            case 3:
                size = 4;
                break;
            case 7:
                size = 3;
                break;
            default:
                // Group 6, such as 0xC60D, has a length byte in front. It is counted in the size,
                // so it is also part of the operand returned.
                size = 1 + quint8(list[at + 2]);
                break;
            }
            if (code == sprm)
                return list.mid(at + 2, size);
            at += 2 + size;
        }
        return std::nullopt;
    }

    // The one family string serves for both names in the font, and the last flag stays false.
    vx::Attributes fontAttributes(
        const QString &family, double size, bool bold = false, bool italic = false)
    {
        return { { QString::fromLatin1(vx::FontAttributeName),
            QVariant::fromValue(vx::Font { family, family, size, bold, italic, false }) } };
    }

    // Takes the attributes by value, so the caller's own set stays without the paragraph style.
    vx::Attributes withParagraph(vx::Attributes attributes, const vx::ParagraphStyle &style)
    {
        attributes.insert(
            QString::fromLatin1(vx::ParagraphStyleAttributeName), QVariant::fromValue(style));
        return attributes;
    }

    TEST(WordDocumentWriter, TextBecomesWordCharacters)
    {
        const QByteArray png = QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AAR"
            "AwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==");
        // An input and the exact characters expected in the document stream.
        struct Case {
            const char *what;
            vx::AttributedString text;
            QString word;
        };
        // An attachment is one placeholder character whose attribute carries the file's bytes.
        auto attachment = [](const QByteArray &data) {
            return vx::AttributedString(QString(QChar(vx::AttachmentCharacter)),
                { { QString::fromLatin1(vx::AttachmentAttributeName),
                    QVariant::fromValue(vx::TextAttachment { QStringLiteral("f"), data }) } });
        };
        // Has two attachments, one a PNG and one plain text. Only the PNG may leave a character in
        // the result.
        vx::AttributedString withPicture(QStringLiteral("a"));
        withPicture.append(attachment(png));
        withPicture.append(attachment("not a picture"));
        // Each paragraph ends in a carriage return, so even an empty text has one, and a final
        // newline adds no empty paragraph. A line separator becomes 0x0B, the non-breaking hyphen
        // 0x1E and the soft hyphen 0x1F. Control characters with a meaning of their own in Word
        // are dropped. The literal with the controls is split before the "b" because the letter
        // would otherwise be read as part of the hexadecimal escape.
        const std::vector<Case> cases = {
            { "empty", vx::AttributedString(), QStringLiteral("\r") },
            { "paragraphs", vx::AttributedString(QStringLiteral("a\nb")),
                QStringLiteral("a\rb\r") },
            { "a final break ends the last paragraph", vx::AttributedString(QStringLiteral("a\n")),
                QStringLiteral("a\r") },
            { "an empty last paragraph", vx::AttributedString(QStringLiteral("a\n\n")),
                QStringLiteral("a\r\r") },
            { "CRLF and CR", vx::AttributedString(QStringLiteral("a\r\nb\rc")),
                QStringLiteral("a\rb\rc\r") },
            { "line and paragraph separators",
                vx::AttributedString(QStringLiteral("x\u2028y\u2029z")),
                QStringLiteral("x\x0By\rz\r") },
            { "tabs, page breaks, hyphens",
                vx::AttributedString(QStringLiteral("\t\f\u2011\u00AD\u00E9\U0001F600")),
                QStringLiteral("\t\f\x1E\x1F\u00E9\U0001F600\r") },
            { "controls Word reads as fields or objects",
                vx::AttributedString(QStringLiteral("a\x01\x07\x13\x14\x15"
                                                    "b")),
                QStringLiteral("ab\r") },
            { "pictures, and files that are not", withPicture, QStringLiteral("a\x01\r") },
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            const std::optional<QByteArray> bytes = WordDocumentWriter::write(c.text);
            ASSERT_TRUE(bytes);
            const WordFile word(*bytes);
            ASSERT_TRUE(word.file.problem.isEmpty()) << word.file.problem.toStdString();
            EXPECT_EQ(word.text(), c.word);
            // One piece of Unicode text covers the whole text, and one section.
            const auto [clx, clxSize] = word.pair(33);
            // One piece takes a marker byte, a four-byte length, two character positions and an
            // eight-byte description: 1 + 4 + 8 + 8 = 21.
            ASSERT_EQ(clxSize, 21u);
            EXPECT_EQ(quint8(word.table[clx]), 2);
            // The second position, where the piece ends, must equal the length of the text.
            EXPECT_EQ(u32(word.table, clx + 9), quint32(c.word.size()));
            // The byte offset of the text, inside the piece's description. The flag for eight-bit
            // text is not set in it, so readers take two bytes to a character.
            EXPECT_EQ(u32(word.table, clx + 15), 0x400u);
            const auto [sections, sectionsSize] = word.pair(6);
            // Two positions and a 12-byte description make 20 bytes for one section.
            ASSERT_EQ(sectionsSize, 20u);
            EXPECT_EQ(u32(word.table, sections + 4), quint32(c.word.size()));
            // The section's properties are kept in the document stream, so their offset must lie
            // inside it.
            EXPECT_LT(u32(word.table, sections + 10), quint32(word.document.size()));
        }
    }

    // Checks the fixed fields at the start of the document stream, and then that the tables they
    // point to exist.
    TEST(WordDocumentWriter, InformationBlockDescribesTheFile)
    {
        const std::optional<QByteArray> bytes
            = WordDocumentWriter::write(vx::AttributedString(QStringLiteral("Hello")));
        ASSERT_TRUE(bytes);
        const WordFile word(*bytes);
        ASSERT_TRUE(word.file.problem.isEmpty()) << word.file.problem.toStdString();
        // A text without pictures gets no stream for them.
        EXPECT_EQ(word.file.streams.count(QStringLiteral("Data")), 0u);
        const QByteArray &fib = word.document;
        EXPECT_EQ(u16(fib, 0), 0xA5ECu);
        EXPECT_EQ(u16(fib, 2), 0x00C1u);
        // This bit tells a reader which of two possible table streams to open; set, it means the
        // one the reader here uses.
        EXPECT_TRUE(u16(fib, 10) & 0x0200) << "the table stream is not 1Table";
        EXPECT_FALSE(u16(fib, 10) & 0x0100) << "encrypted";
        // The block is made of arrays with their counts in front, and each count fixes where the
        // next one lies. 14 values of two bytes from 34 end at 62, 22 of four bytes from 64 end at
        // 152, and 93 pairs of eight bytes from 154 end at 898, where a further count of zero
        // follows.
        EXPECT_EQ(u16(fib, 32), 14u);
        EXPECT_EQ(u16(fib, 62), 22u);
        EXPECT_EQ(u32(fib, 64), quint32(fib.size())) << "the end of the document stream";
        EXPECT_EQ(u16(fib, 152), 93u);
        EXPECT_EQ(u16(fib, 154 + 93 * 8), 0u);
        // Every structure named lies inside the table stream, and those a reader needs are there.
        for (int i = 0; i < 93; ++i) {
            // The sum is made in the wider type, so a large offset cannot wrap around and seem to
            // fit.
            const auto [at, size] = word.pair(i);
            EXPECT_LE(qsizetype(at) + size, word.table.size()) << "pair " << i;
        }
        for (int needed : { 1, 6, 12, 13, 15, 31, 33 })
            EXPECT_GT(word.pair(needed).second, 0u) << "pair " << needed;
        // The style sheet has its fixed slots, Normal first.
        const auto [styles, stylesSize] = word.pair(1);
        // The sheet begins with the length of its header, 18 bytes, and then the header itself,
        // whose first value is the number of style slots, 15.
        EXPECT_EQ(u16(word.table, styles), 18u);
        EXPECT_EQ(u16(word.table, styles + 2), 15u);
        // The first style follows the length field and the header, at 2 + 18 = 20. The 2 added to
        // its size keeps its own length field in the extract, so the offsets below count from
        // there.
        const QByteArray normal = word.table.mid(styles + 20, u16(word.table, styles + 20) + 2);
        EXPECT_EQ(QString::fromUtf16(
                      reinterpret_cast<const char16_t *>(normal.constData() + 14), u16(normal, 12)),
            QStringLiteral("Normal"));
        // The first two bytes of a paragraph's properties are the style number, and 0 is the first
        // slot.
        EXPECT_EQ(word.propertiesAt(0, true).left(2), QByteArray(2, '\0'))
            << "paragraphs use Normal";
    }

    // Builds a text in which each run or paragraph changes something different, and looks for the
    // matching modifiers with their exact operands.
    TEST(WordDocumentWriter, RunsAndParagraphsCarryTheirFormatting)
    {
        vx::AttributedString text;
        text.append(vx::AttributedString(
            QStringLiteral("plain "), fontAttributes(QStringLiteral("Arial"), 12)));
        text.append(vx::AttributedString(
            QStringLiteral("bold "), fontAttributes(QStringLiteral("Arial"), 12, true)));
        text.append(vx::AttributedString(
            QStringLiteral("italic "), fontAttributes(QStringLiteral("Arial"), 12, false, true)));
        vx::Attributes big = fontAttributes(QStringLiteral("Courier New"), 18);
        big.insert(
            QString::fromLatin1(vx::UnderlineStyleAttributeName), int(vx::UnderlineStyleDouble));
        big.insert(QString::fromLatin1(vx::StrikethroughStyleAttributeName),
            int(vx::UnderlineStyleSingle));
        // The components become bytes: 0.25 * 255 is 63.75 and rounds to 64, or 0x40.
        big.insert(QString::fromLatin1(vx::ForegroundColorAttributeName),
            QVariant::fromValue(vx::Color::calibratedRgb(0.0, 0.25, 1.0)));
        big.insert(QString::fromLatin1(vx::SuperscriptAttributeName), 1);
        text.append(vx::AttributedString(QStringLiteral("big\n"), big));
        // A negative value lowers the text; the writer has to turn the sign into one of two
        // different codes.
        vx::Attributes below = fontAttributes(QStringLiteral("Arial"), 12);
        below.insert(QString::fromLatin1(vx::SuperscriptAttributeName), -1);
        // Word measures in twentieths of a point: 6 points before become 120 (0x78) and 12 after
        // become 240 (0xF0).
        vx::ParagraphStyle centred;
        centred.alignment = vx::TextAlignment::Center;
        centred.paragraphSpacingBefore = 6;
        centred.paragraphSpacing = 12;
        centred.lineHeightMultiple = 1.5;
        text.append(vx::AttributedString(QStringLiteral("below\n"), withParagraph(below, centred)));
        // In Word the first line is measured from the left indent, so 18 against 36 points gives
        // -18 points, or -360. The negative tail indent of 72 points is a distance from the right
        // edge and becomes 1440.
        vx::ParagraphStyle indented;
        indented.headIndent = 36;
        indented.firstLineHeadIndent = 18;
        indented.tailIndent = -72;
        // Given out of order on purpose, since the file must list the stops from left to right.
        indented.tabStops = { { vx::TextAlignment::Right, 200 }, { vx::TextAlignment::Left, 100 } };
        text.append(vx::AttributedString(QStringLiteral("a\tb"),
            withParagraph(fontAttributes(QStringLiteral("Arial"), 12), indented)));

        const std::optional<QByteArray> bytes = WordDocumentWriter::write(text);
        ASSERT_TRUE(bytes);
        const WordFile word(*bytes);
        ASSERT_TRUE(word.file.problem.isEmpty()) << word.file.problem.toStdString();
        const QString string = word.text();
        // Finds a word's first occurrence; the words in this text are chosen so that each lookup
        // lands in its own run.
        auto at = [&](const char *what) { return string.indexOf(QLatin1String(what)); };

        // The first font is the default: its runs name no font; another font is added.
        EXPECT_EQ(word.propertiesAt(at("plain"), false), QByteArray());
        EXPECT_EQ(operand(word.propertiesAt(at("bold"), false), 0x0835), QByteArray("\x01"));
        // A property that is off has no modifier at all, not one with the value 0.
        EXPECT_FALSE(operand(word.propertiesAt(at("bold"), false), 0x0836));
        EXPECT_EQ(operand(word.propertiesAt(at("italic"), false), 0x0836), QByteArray("\x01"));
        // The run called "big" has the most formatting. Its size is stored in half points, so 18
        // points are 36, or 0x24.
        const QByteArray bigProperties = word.propertiesAt(at("big"), false);
        EXPECT_EQ(operand(bigProperties, 0x4A4F), QByteArray("\x01\x00", 2)) << "font 1";
        EXPECT_EQ(operand(bigProperties, 0x4A43), QByteArray("\x24\x00", 2)) << "18 points";
        EXPECT_EQ(operand(bigProperties, 0x2A3E), QByteArray("\x03")) << "double underline";
        EXPECT_EQ(operand(bigProperties, 0x0837), QByteArray("\x01")) << "strikethrough";
        // Red, green and blue come first, followed by a byte that stays 0. The same colour is
        // written a second time as an index, checked next, for readers that know the fixed palette
        // alone.
        EXPECT_EQ(operand(bigProperties, 0x6870), QByteArray("\x00\x40\xFF\x00", 4)) << "colour";
        EXPECT_EQ(operand(bigProperties, 0x2A42), QByteArray("\x02"))
            << "nearest indexed colour: blue";
        EXPECT_EQ(operand(bigProperties, 0x2A48), QByteArray("\x01")) << "superscript";
        // Code 2 for lowered text, against 1 for raised text above.
        EXPECT_EQ(operand(word.propertiesAt(at("below"), false), 0x2A48), QByteArray("\x02"))
            << "subscript";
        // The paragraph mark takes its line's formatting.
        EXPECT_EQ(word.propertiesAt(at("big") + 3, false), bigProperties);

        const auto [fonts, fontsSize] = word.pair(15);
        EXPECT_EQ(u16(word.table, fonts), 2u);
        // The length of the first font entry, without the length byte itself. It is needed to find
        // the second entry.
        const int first = quint8(word.table[fonts + 4]);
        // The table starts with four bytes, and each entry has a length byte and 39 further bytes
        // before the name.
        EXPECT_EQ(
            QString::fromUtf16(
                reinterpret_cast<const char16_t *>(word.table.constData() + fonts + 5 + 39), 5),
            QStringLiteral("Arial"));
        EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(
                                         word.table.constData() + fonts + 5 + first + 1 + 39),
                      11),
            QStringLiteral("Courier New"));

        EXPECT_FALSE(operand(word.propertiesAt(at("plain"), true), 0x2403))
            << "left is the default";
        // The style number is cut off, because the search for modifiers has to begin at a
        // modifier.
        const QByteArray centredProperties = word.propertiesAt(at("below"), true).mid(2);
        EXPECT_EQ(operand(centredProperties, 0x2403), QByteArray("\x01"));
        EXPECT_EQ(operand(centredProperties, 0xA413), QByteArray("\x78\x00", 2));
        EXPECT_EQ(operand(centredProperties, 0xA414), QByteArray("\xF0\x00", 2));
        // A line is 240 units, so one and a half are 360, or 0x168. The second half of the
        // operand, 1, says that the value is a multiple and not a fixed height.
        EXPECT_EQ(operand(centredProperties, 0x6412), QByteArray("\x68\x01\x01\x00", 4))
            << "one and a half lines";
        const QByteArray indentedProperties = word.propertiesAt(at("a\tb"), true).mid(2);
        EXPECT_EQ(operand(indentedProperties, 0x840F), QByteArray("\xD0\x02", 2)) << "left indent";
        // -360 as a signed 16-bit number is 0xFE98, stored with its low byte first.
        EXPECT_EQ(operand(indentedProperties, 0x8411), QByteArray("\x98\xFE", 2))
            << "first line 18 points out";
        EXPECT_EQ(operand(indentedProperties, 0x840E), QByteArray("\xA0\x05", 2)) << "right indent";
        // Tab stops in order of place: none deleted, two added, then their kinds.
        EXPECT_EQ(operand(indentedProperties, 0xC60D),
            QByteArray::fromHex("08"
                                "00"
                                "02"
                                "d007"
                                "a00f"
                                "00"
                                "02"));
    }

    // A page has 512 bytes, so this many runs must spread over several, and a lookup has to pick
    // the right page before it picks the run.
    TEST(WordDocumentWriter, ManyRunsFillSeveralPages)
    {
        vx::AttributedString text;
        // The size changes from one word to the next, so neighbours cannot be joined into one run.
        for (int i = 0; i < 1500; ++i)
            text.append(vx::AttributedString(QStringLiteral("w%1 ").arg(i),
                fontAttributes(QStringLiteral("Arial"), 10 + i % 7, i % 2)));
        for (int i = 0; i < 400; ++i) {
            vx::ParagraphStyle style;
            // The indent changes with each paragraph as well and returns to zero at every
            // fiftieth.
            style.headIndent = i % 50;
            text.append(vx::AttributedString(QStringLiteral("p%1\n").arg(i),
                withParagraph(fontAttributes(QStringLiteral("Arial"), 12), style)));
        }
        const std::optional<QByteArray> bytes = WordDocumentWriter::write(text);
        ASSERT_TRUE(bytes);
        const WordFile word(*bytes);
        ASSERT_TRUE(word.file.problem.isEmpty()) << word.file.problem.toStdString();
        // A table for one page has exactly 12 bytes; anything larger proves there is a second
        // page.
        EXPECT_GT(word.pair(12).second, 12u) << "one page of character runs";
        EXPECT_GT(word.pair(13).second, 12u) << "one page of paragraphs";
        const QString string = word.text();
        for (int i = 0; i < 1500; ++i) {
            // The space in the search text matters: without it "w1" could also match the start of
            // "w10".
            const QByteArray properties
                = word.propertiesAt(string.indexOf(QStringLiteral("w%1 ").arg(i)), false);
            ASSERT_EQ(bool(operand(properties, 0x0835)), bool(i % 2)) << "word " << i;
            // Twelve points, 24 half points, are the default size and are not stored. That happens
            // for i % 7 == 2; the other sizes fit in one byte with a zero after it.
            const int halfPoints = 2 * (10 + i % 7);
            ASSERT_EQ(halfPoints == 24
                    ? std::nullopt
                    : std::optional<QByteArray>(QByteArray(1, char(halfPoints)) + '\0'),
                operand(properties, 0x4A43))
                << "word " << i;
        }
        for (int i = 0; i < 400; ++i) {
            const QByteArray properties
                = word.propertiesAt(string.indexOf(QStringLiteral("p%1\r").arg(i)), true).mid(2);
            // Twenty units to a point: an indent of 49 points is 980, or 0x03D4, stored as D4 03.
            // An indent of zero leaves no modifier.
            const int twips = (i % 50) * 20;
            ASSERT_EQ(twips ? std::optional<QByteArray>(
                          QByteArray(1, char(twips & 0xFF)) + char(twips >> 8))
                            : std::nullopt,
                operand(properties, 0x840F))
                << "paragraph " << i;
        }
    }

    // Follows a picture from its character in the text to the PNG bytes in the data stream.
    TEST(WordDocumentWriter, PicturesAreInlineInTheDataStream)
    {
        QByteArray png
            = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQV"
                                     "R4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==");
        vx::AttributedString text(QStringLiteral("Picture: "));
        text.append(vx::AttributedString(QString(QChar(vx::AttachmentCharacter)),
            { { QString::fromLatin1(vx::AttachmentAttributeName),
                QVariant::fromValue(vx::TextAttachment { QStringLiteral("p.png"), png }) } }));
        const std::optional<QByteArray> bytes = WordDocumentWriter::write(text);
        ASSERT_TRUE(bytes);
        const WordFile word(*bytes);
        ASSERT_TRUE(word.file.problem.isEmpty()) << word.file.problem.toStdString();
        // A flag in the information block announces that the file has pictures.
        EXPECT_TRUE(u16(word.document, 10) & 0x0008) << "the file does not say it has pictures";
        // "Picture: " has nine characters, so the picture's own character is at position 9.
        const QByteArray properties = word.propertiesAt(9, false);
        // Marks the character as standing for an object, so that 0x01 is not shown as text.
        EXPECT_EQ(operand(properties, 0x0855), QByteArray("\x01"));
        // The operand is the picture's byte offset in the data stream.
        const std::optional<QByteArray> location = operand(properties, 0x6A03);
        ASSERT_TRUE(location);
        const QByteArray data = word.file.streams.at(QStringLiteral("Data"));
        const quint32 at = u32(*location, 0);
        // The fixed header of 68 bytes has to fit before its fields are read.
        ASSERT_LT(at + 68, quint32(data.size()));
        // There is a single picture, so its size reaches exactly to the end of the stream.
        EXPECT_EQ(u32(data, at), quint32(data.size()) - at) << "the picture's size";
        EXPECT_EQ(u16(data, at + 4), 0x44u);
        EXPECT_EQ(u16(data, at + 6), 0x64u) << "a picture of drawing records";
        // Two pixels become 40 units of a twentieth of a point, so one pixel counts as one point.
        EXPECT_EQ(u16(data, at + 28), 40u) << "2 pixels wide as twips";
        EXPECT_EQ(u16(data, at + 30), 40u);
        // The picture frame, then the store entry with the PNG inside.
        EXPECT_EQ(u16(data, at + 68 + 2), 0xF004u);
        // A drawing record has an eight-byte header with its type at 2 and the length of its
        // content at 4. Adding both to the first record's place leads to the next record.
        const qsizetype store = at + 68 + 8 + u32(data, at + 68 + 4);
        EXPECT_EQ(u16(data, store + 2), 0xF007u);
        EXPECT_EQ(quint8(data[store + 8]), 6) << "PNG";
        // The store entry has 36 bytes of its own after its header, and the picture record is
        // nested behind them.
        EXPECT_EQ(u16(data, store + 8 + 36 + 2), 0xF01Eu);
        // After that record's header come 16 bytes of identifier and one marker byte, 17 in all.
        // The extract runs to the end of the stream, so nothing may follow the PNG.
        EXPECT_EQ(data.mid(store + 8 + 36 + 8 + 17), png);
    }

    // Our own reader of Word 97 files, which runs as a program of its own.
    class WordReadBack : public ::testing::Test
    {
    protected:
        // Without the import program the tests are skipped and not failed; a skip in SetUp also
        // keeps the test body from running.
        void SetUp() override
        {
            if (WordCodec::importerPath().isEmpty())
                GTEST_SKIP() << "vxwordimport is not built";
            ASSERT_TRUE(folder.isValid());
        }

        // Writes a text to a file and reads it again. It returns a value, so it cannot use
        // assertions: a failure is recorded and an empty text returned, which the caller's
        // comparison then rejects. Each call overwrites the same file.
        vx::AttributedString readBack(const vx::AttributedString &text)
        {
            const std::optional<QByteArray> bytes = WordCodec::write(text);
            EXPECT_TRUE(bytes);
            const QString path = folder.filePath(QStringLiteral("out.doc"));
            writeFile(path, bytes.value_or(QByteArray()));
            vx::Error error;
            const std::optional<vx::AttributedString> read = WordCodec::read(path, &error);
            EXPECT_TRUE(read) << error.localizedDescription().toStdString();
            return read.value_or(vx::AttributedString());
        }

        QTemporaryDir folder;
    };

    // Gives the font at a position. Where none is set, value() yields a default-built font, so a
    // missing attribute shows as a wrong family.
    vx::Font fontAt(const vx::AttributedString &text, qsizetype at)
    {
        return text.attributeAt(QString::fromLatin1(vx::FontAttributeName), at).value<vx::Font>();
    }

    TEST_F(WordReadBack, OurReaderReadsTheTextAndItsFormatting)
    {
        vx::AttributedString text;
        text.append(vx::AttributedString(
            QStringLiteral("Plain "), fontAttributes(QStringLiteral("Arial"), 12)));
        text.append(vx::AttributedString(
            QStringLiteral("bold"), fontAttributes(QStringLiteral("Arial"), 12, true)));
        vx::Attributes red = fontAttributes(QStringLiteral("Courier New"), 18, false, true);
        red.insert(QString::fromLatin1(vx::ForegroundColorAttributeName),
            QVariant::fromValue(vx::Color::calibratedRgb(1, 0, 0)));
        red.insert(
            QString::fromLatin1(vx::UnderlineStyleAttributeName), int(vx::UnderlineStyleSingle));
        // Has an accented letter, the euro sign, a tab and a Chinese character in one run, so text
        // outside Latin-1 makes the trip too.
        text.append(vx::AttributedString(QStringLiteral(" red\u00E9\u20AC\t\u4E2D\n"), red));
        vx::ParagraphStyle centred;
        centred.alignment = vx::TextAlignment::Center;
        text.append(vx::AttributedString(QStringLiteral("Centred\n"),
            withParagraph(fontAttributes(QStringLiteral("Arial"), 12), centred)));
        vx::Attributes struck = fontAttributes(QStringLiteral("Arial"), 12);
        struck.insert(QString::fromLatin1(vx::StrikethroughStyleAttributeName), 1);
        struck.insert(QString::fromLatin1(vx::SuperscriptAttributeName), 1);
        text.append(vx::AttributedString(QStringLiteral("up"), struck));

        const vx::AttributedString read = readBack(text);
        // The last paragraph was given without a break. The mark that the writer must add at the
        // end does not come back as a newline.
        EXPECT_EQ(read.string(), QStringLiteral("Plain bold red\u00E9\u20AC\t\u4E2D\nCentred\nup"));
        const QString &s = read.string();
        EXPECT_EQ(fontAt(read, 0).family, QStringLiteral("Arial"));
        EXPECT_FALSE(fontAt(read, 0).bold);
        EXPECT_TRUE(fontAt(read, s.indexOf(u"bold")).bold);
        // The first match is the word in the second font, since "Centred" comes later in the text.
        const qsizetype r = s.indexOf(u"red");
        EXPECT_EQ(fontAt(read, r).family, QStringLiteral("Courier New"));
        EXPECT_DOUBLE_EQ(fontAt(read, r).pointSize, 18.0);
        EXPECT_TRUE(fontAt(read, r).italic);
        EXPECT_EQ(read.attributeAt(QString::fromLatin1(vx::UnderlineStyleAttributeName), r).toInt(),
            int(vx::UnderlineStyleSingle));
        const vx::Color color
            = read.attributeAt(QString::fromLatin1(vx::ForegroundColorAttributeName), r)
                  .value<vx::Color>();
        // Compared with a tolerance, because a colour component is stored in one byte.
        EXPECT_NEAR(color.red(), 1.0, 0.01);
        EXPECT_NEAR(color.green(), 0.0, 0.01);
        const QVariant style = read.attributeAt(
            QString::fromLatin1(vx::ParagraphStyleAttributeName), s.indexOf(u"Centred"));
        EXPECT_EQ(style.value<vx::ParagraphStyle>().alignment, vx::TextAlignment::Center);
        const qsizetype up = s.indexOf(u"up");
        // Only the presence of a line is checked, not its style, and for the raised text only the
        // sign.
        EXPECT_NE(
            read.attributeAt(QString::fromLatin1(vx::StrikethroughStyleAttributeName), up).toInt(),
            0);
        EXPECT_GT(
            read.attributeAt(QString::fromLatin1(vx::SuperscriptAttributeName), up).toInt(), 0);
    }

    // What a Word file is said to lose is what it had and the text lacks: nothing for our own
    // file with a picture, nor for other writers' files whose picture is read; their header
    // where they have one.
    TEST_F(WordReadBack, LeftOutListsOnlyWhatTheFileHad)
    {
        vx::AttributedString text(
            QStringLiteral("A picture: "), fontAttributes(QStringLiteral("Arial"), 12));
        // The picture is given a display size of 36 by 36 points, apart from its size in pixels.
        text.append(vx::AttributedString(QString(QChar(vx::AttachmentCharacter)),
            { { QString::fromLatin1(vx::AttachmentAttributeName),
                QVariant::fromValue(vx::TextAttachment { QStringLiteral("p.png"),
                    QByteArray::fromBase64(
                        "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4"
                        "nGP4z8AAR"
                        "AwQCgAf7gP9i18U1AAAAABJRU5ErkJggg=="),
                    36.0, 36.0 }) } }));
        const QString ours = folder.filePath(QStringLiteral("ours.doc"));
        writeFile(ours, WordCodec::write(text).value_or(QByteArray()));
        // Each file with what its reading should report. The header cases come as .doc and .docx,
        // so both formats have to give the same words.
        const struct {
            QString path;
            QStringList leftOut;
        } cases[] = {
            { ours, {} },
            { fixture(QStringLiteral("picture.doc")), {} },
            { fixture(QStringLiteral("picture.docx")), {} },
            { fixture(QStringLiteral("header.doc")), { QStringLiteral("headers and footers") } },
            { fixture(QStringLiteral("header.docx")), { QStringLiteral("headers and footers") } },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(QFileInfo(c.path).fileName().toStdString());
            // Starts with an entry that does not belong there, to show that reading clears the
            // list and does not just add to it.
            QStringList leftOut { QStringLiteral("not cleared") };
            vx::Error error;
            ASSERT_TRUE(WordCodec::read(c.path, &error, &leftOut))
                << error.localizedDescription().toStdString();
            EXPECT_EQ(leftOut, c.leftOut);
        }
    }

    // Takes one source text, writes it, and compares the result with another program's file of the
    // same text. Both files pass through the same reader, so its own habits cancel out.
    TEST_F(WordReadBack, ReadsLikeLibreOfficesOwnWordFileOfTheSameText)
    {
        // wordexport.doc is LibreOffice's Word 97 file of wordexport-source.rtf.
        vx::Error error;
        const std::optional<vx::RichTextDocument> source = vx::RtfReader().read(
            readFile(fixture(QStringLiteral("wordexport-source.rtf"))), &error);
        ASSERT_TRUE(source) << error.localizedDescription().toStdString();
        const std::optional<vx::AttributedString> theirs
            = WordCodec::read(fixture(QStringLiteral("wordexport.doc")), &error);
        ASSERT_TRUE(theirs) << error.localizedDescription().toStdString();
        const vx::AttributedString ours = readBack(source->text);
        // The strings come first, because the loop below compares by position and means little
        // when they differ.
        EXPECT_EQ(ours.string(), theirs->string());
        // The font of a paragraph's mark, and of a picture, is each writer's own choice; the
        // picture is the same, at the same size.
        const QString attachmentKey = QString::fromLatin1(vx::AttachmentAttributeName);
        theirs->enumerateAttributes(vx::Range(0, theirs->length()),
            [&](const vx::Attributes &attributes, vx::Range range, bool *) {
                // Goes character by character, since the two files may split the same formatting
                // into runs at different places. The second bound keeps the index inside our text
                // when it is shorter.
                for (qsizetype i = range.location;
                     i < range.location + range.length && i < ours.length(); ++i) {
                    const QChar c = theirs->string()[i];
                    if (c == u'\n')
                        continue;
                    // For a picture the attachment alone is compared, and the other attributes of
                    // its character are passed over.
                    if (c == QChar(vx::AttachmentCharacter)) {
                        ASSERT_EQ(ours.attributeAt(attachmentKey, i).value<vx::TextAttachment>(),
                            attributes.value(attachmentKey).value<vx::TextAttachment>());
                        continue;
                    }
                    // A failed assertion leaves the callback for this range only, so further
                    // ranges may still report their own differences.
                    ASSERT_EQ(ours.attributesAt(i), attributes)
                        << "at " << i << " in \""
                        << theirs->string().mid(range.location, range.length).toStdString() << '"';
                }
            });
    }

} // namespace

} // namespace wordexport_cases
