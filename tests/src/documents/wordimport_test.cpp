#include "documents_test_support.h"

#include "src/documents/codecs/wordcodec.h"
#include "src/documents/document/document.h"
#include "src/documents/document/documentprefetch.h"
#include "src/documents/wordimport/processbounds.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <map>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace wordimport_cases
{

namespace
{

    using namespace documents_test;

    quint32 u32(const QByteArray &data, qsizetype at)
    {
        return qFromLittleEndian<quint32>(data.constData() + at);
    }

    // Where each byte of each stream of a compound file lies in the file: through the sector
    // chains of the large streams, and the mini stream's for streams under 4096 bytes.
    std::map<QString, std::vector<qsizetype>> streamPlaces(const QByteArray &file)
    {
        std::map<QString, std::vector<qsizetype>> places;
        const auto sectorAt = [](quint32 sector) { return 512 + qsizetype(sector) * 512; };
        std::vector<quint32> fat;
        for (quint32 i = 0; i < qMin<quint32>(u32(file, 44), 109); ++i)
            for (int k = 0; k < 128; ++k)
                fat.push_back(u32(file, sectorAt(u32(file, 76 + 4 * i)) + 4 * k));
        const auto chain = [&](quint32 start, int sectorSize) {
            std::vector<qsizetype> bytes;
            for (; start < fat.size(); start = fat[start])
                for (int k = 0; k < sectorSize; ++k)
                    bytes.push_back(sectorAt(start) + k);
            return bytes;
        };
        const std::vector<qsizetype> directory = chain(u32(file, 48), 512);
        const auto entry = [&](qsizetype index, qsizetype at) {
            return u32(QByteArray(file.constData() + directory[index * 128 + at], 4), 0);
        };
        const std::vector<qsizetype> miniStream = chain(entry(0, 116), 512);
        const std::vector<qsizetype> miniFatBytes = chain(u32(file, 60), 512);
        const auto miniFat = [&](quint32 m) {
            return u32(QByteArray(file.constData() + miniFatBytes[4 * m], 4), 0);
        };
        for (qsizetype index = 1; index * 128 < qsizetype(directory.size()); ++index) {
            if (file[directory[index * 128 + 66]] != 2)
                continue;
            const quint32 size = entry(index, 120);
            QString name;
            for (int k = 0; k < int(entry(index, 64) & 0xFFFF) - 2; k += 2)
                name += QChar(quint8(file[directory[index * 128 + k]]));
            std::vector<qsizetype> bytes;
            if (size < 4096) {
                for (quint32 m = entry(index, 116); m < 0xFFFFFFFA && bytes.size() < size;
                     m = miniFat(m))
                    for (int k = 0; k < 64; ++k)
                        bytes.push_back(miniStream[qsizetype(m) * 64 + k]);
            } else {
                bytes = chain(entry(index, 116), 512);
            }
            bytes.resize(size);
            places[name] = std::move(bytes);
        }
        return places;
    }

    // How the helper ended, as the program that started it sees it.
    struct Ending {
        bool bySignal = false;
        int status = -1; // the exit status, or the signal
        QString reason; // the text of its "reason: " line
        qint64 peakBytes = 0;
    };

    // Runs the real helper on the file and waits for it, with its peak memory.
    Ending runHelper(const QString &file, const QString &errors)
    {
        const QByteArray program = WordCodec::importerPath().toLocal8Bit();
        const QByteArray argument = file.toLocal8Bit();
        const QByteArray errorPath = errors.toLocal8Bit();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(
            &actions, 2, errorPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char *arguments[] = { const_cast<char *>(program.constData()),
            const_cast<char *>(argument.constData()), nullptr };
        pid_t child = 0;
        Ending ending;
        const int spawned
            = posix_spawn(&child, program.constData(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return ending;
        int status = 0;
        rusage usage {};
        while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) { }
        ending.bySignal = WIFSIGNALED(status);
        ending.status = ending.bySignal ? WTERMSIG(status) : WEXITSTATUS(status);
        ending.peakBytes = qint64(usage.ru_maxrss) * 1024;
        for (const QByteArray &line : readFile(errors).split('\n'))
            if (line.startsWith("reason: "))
                ending.reason = QString::fromUtf8(line.mid(8));
        return ending;
    }

    constexpr const char *DamagedReason = "The Word document is damaged.";

    class WordImportHelper : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (WordCodec::importerPath().isEmpty())
                GTEST_SKIP() << "vxwordimport is not built";
            ASSERT_TRUE(folder.isValid());
        }

        // A document of our own Word 97 writer: formatted paragraphs and a picture.
        QByteArray suiteDocument() const
        {
            vx::AttributedString text(QStringLiteral("A first paragraph, partly "),
                fontAttributes(QStringLiteral("Arial"), 12));
            text.append(vx::AttributedString(
                QStringLiteral("bold.\n"), fontAttributes(QStringLiteral("Arial"), 12, true)));
            vx::ParagraphStyle centred;
            centred.alignment = vx::TextAlignment::Center;
            vx::Attributes centredAttributes = fontAttributes(QStringLiteral("Courier New"), 14);
            centredAttributes.insert(
                QString::fromLatin1(vx::ParagraphStyleAttributeName), QVariant::fromValue(centred));
            text.append(
                vx::AttributedString(QStringLiteral("A centred one.\n"), centredAttributes));
            text.append(vx::AttributedString(QString(QChar(vx::AttachmentCharacter)),
                { { QString::fromLatin1(vx::AttachmentAttributeName),
                    QVariant::fromValue(vx::TextAttachment { QStringLiteral("p.png"),
                        QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAA"
                                               "EElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5E"
                                               "rkJggg=="),
                        36.0, 36.0 }) } }));
            text.append(vx::AttributedString(
                QStringLiteral("\nThe last one."), fontAttributes(QStringLiteral("Arial"), 12)));
            return WordCodec::write(text).value_or(QByteArray());
        }

        QTemporaryDir folder;
    };

    // One byte changed at a time in the file information block's places of the tables the
    // reader uses, and across the table stream: the helper answers each with its text or with a
    // reason, never by a signal, and within its memory bound. A table placed outside the
    // stream is refused by name before the Word reader sees it.
    TEST_F(WordImportHelper, EndsWithAReasonNeverASignalOnEveryDamagedByte)
    {
        const QByteArray original = suiteDocument();
        ASSERT_FALSE(original.isEmpty());
        const std::map<QString, std::vector<qsizetype>> places = streamPlaces(original);
        ASSERT_TRUE(places.count(QStringLiteral("WordDocument")));
        ASSERT_TRUE(places.count(QStringLiteral("1Table")));
        const std::vector<qsizetype> &document = places.at(QStringLiteral("WordDocument"));
        const std::vector<qsizetype> &table = places.at(QStringLiteral("1Table"));
        const auto streamBytes = [&](const std::vector<qsizetype> &at, qsizetype from, int count) {
            QByteArray bytes;
            for (int k = 0; k < count; ++k)
                bytes += original[at[from + k]];
            return bytes;
        };
        ASSERT_EQ(streamBytes(document, 0, 2), QByteArray("\xEC\xA5", 2)) << "no Word 97 block";

        struct Variant {
            QString name;
            qsizetype at; // in the file
            char byte;
            bool placedOutside; // a table placed past the table stream's end
        };
        std::vector<Variant> variants;
        // The pairs (offset, length) of the tables read, by their index in the block.
        const std::pair<const char *, int> pairs[]
            = { { "StshfOrig", 0 }, { "Stshf", 1 }, { "Plcfsed", 6 }, { "PlcfbteChpx", 12 },
                  { "PlcfbtePapx", 13 }, { "Sttbfffn", 15 }, { "Dop", 31 }, { "Clx", 33 } };
        for (const auto &[name, index] : pairs) {
            const qsizetype pair = 0x9A + 8 * qsizetype(index);
            const quint32 offset = u32(streamBytes(document, pair, 4), 0);
            const quint32 length = u32(streamBytes(document, pair + 4, 4), 0);
            // The high byte set (gigabytes), or a bit pattern across the second byte.
            for (const auto &[field, fieldAt] :
                { std::pair { "fc", qsizetype(0) }, std::pair { "lcb", qsizetype(4) } }) {
                for (const int byte : { 3, 1 }) {
                    const qsizetype at = document[pair + fieldAt + byte];
                    const char changed = byte == 3 ? char(0x7F) : char(original[at] ^ 0x55);
                    quint32 value = fieldAt == 0 ? offset : length;
                    value = (value & ~(0xFFu << (8 * byte)))
                        | (quint32(quint8(changed)) << (8 * byte));
                    const quint64 newOffset = fieldAt == 0 ? value : offset;
                    const quint64 newLength = fieldAt == 0 ? length : value;
                    variants.push_back({ QStringLiteral("%1.%2[%3]").arg(name, field).arg(byte), at,
                        changed, newLength != 0 && newOffset + newLength > quint64(table.size()) });
                }
            }
        }
        // Every byte across the table stream, evenly spread, inverted.
        constexpr int TableBytes = 18;
        for (int k = 0; k < TableBytes; ++k) {
            const qsizetype at = table[qsizetype(k) * qsizetype(table.size()) / TableBytes];
            variants.push_back(
                { QStringLiteral("table@%1").arg(k), at, char(~original[at]), false });
        }
        ASSERT_EQ(variants.size(), 50u);

        const qint64 bound = qint64(ProcessBounds::memoryBound(quint64(original.size())));
        int refusedByTheCheck = 0;
        for (const Variant &variant : variants) {
            SCOPED_TRACE(variant.name.toStdString());
            QByteArray damaged = original;
            damaged[variant.at] = variant.byte;
            const QString path = folder.filePath(QStringLiteral("damaged.doc"));
            writeFile(path, damaged);
            const Ending ending = runHelper(path, folder.filePath(QStringLiteral("errors.txt")));
            ASSERT_FALSE(ending.bySignal) << "ended by signal " << ending.status;
            EXPECT_TRUE(ending.status == 0 || ending.status == 1) << ending.status;
            EXPECT_EQ(ending.status == 1, !ending.reason.isEmpty()) << ending.status;
            EXPECT_LT(ending.peakBytes, bound);
            if (variant.placedOutside) {
                EXPECT_EQ(ending.reason, QLatin1String(DamagedReason));
                ++refusedByTheCheck;
            }
        }
        EXPECT_GE(refusedByTheCheck, 16) << "too few variants place a table outside";

        const QString sound = folder.filePath(QStringLiteral("sound.doc"));
        writeFile(sound, original);
        const Ending ending = runHelper(sound, folder.filePath(QStringLiteral("errors.txt")));
        EXPECT_FALSE(ending.bySignal);
        EXPECT_EQ(ending.status, 0) << ending.reason.toStdString();
    }

    // Damaged files as the documents read them: refused with the helper's reason, in the Word
    // documents' own error domain, whether the reader's check or a fault inside it found them.
    TEST_F(WordImportHelper, DamagedFilesAreRefusedWithTheReason)
    {
        const struct {
            const char *name;
            const char *reason;
        } cases[] = {
            { "damaged-bin-table-length.doc", DamagedReason },
            { "damaged-bin-table-offset.doc", DamagedReason },
            { "damaged-piece-table-offset.doc", DamagedReason },
            { "damaged-bin-table-entries.doc", DamagedReason },
            { "damaged-piece-table-length.doc", ProcessBounds::ReaderFailedReason },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const QString path = fixture(QString::fromLatin1(c.name));
            ASSERT_TRUE(QFileInfo::exists(path));
            const Ending ending = runHelper(path, folder.filePath(QStringLiteral("errors.txt")));
            EXPECT_FALSE(ending.bySignal);
            EXPECT_EQ(ending.status, 1);
            EXPECT_EQ(ending.reason, QLatin1String(c.reason));

            vx::Error error;
            EXPECT_FALSE(WordCodec::read(path, &error));
            EXPECT_EQ(error.domain, QLatin1String(WordCodec::ErrorDomain));
            EXPECT_EQ(error.code, WordCodec::ReadError);
            EXPECT_EQ(error.localizedDescription(),
                QStringLiteral("The document \u201c%1\u201d could not be opened. %2")
                    .arg(QLatin1String(c.name), QLatin1String(c.reason)));
        }
    }

    // Every Word file the codec cannot read is told in the Word documents' own error domain,
    // whatever its format, with the file's name and the reason.
    TEST(WordCodecErrors, AreInTheirOwnDomain)
    {
        QTemporaryDir folder;
        const struct {
            const char *name;
            QByteArray bytes;
        } cases[] = {
            { "broken.docx", QByteArray("PK\x03\x04 not a zip at all") },
            { "junk.doc", QByteArray("neither Word nor RTF") },
            { "broken.rtf.doc", QByteArray("{\\rtf1 {{{") },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const QString path = folder.filePath(QString::fromLatin1(c.name));
            writeFile(path, c.bytes);
            vx::Error error;
            EXPECT_FALSE(WordCodec::read(path, &error));
            EXPECT_EQ(error.domain, QLatin1String(WordCodec::ErrorDomain));
            EXPECT_EQ(error.code, WordCodec::ReadError);
            EXPECT_TRUE(error.localizedDescription().startsWith(
                QStringLiteral("The document \u201c%1\u201d could not be opened. ")
                    .arg(QLatin1String(c.name))))
                << error.localizedDescription().toStdString();
        }
    }

    // A file that failed on the worker is not read again on the thread that takes the
    // reading, the window's: the worker's error stands, even were the file readable now.
    TEST_F(WordImportHelper, AFileThatFailedOnTheWorkerIsNotReadAgain)
    {
        const QString path = folder.filePath(QStringLiteral("letter.doc"));
        QFile::copy(fixture(QStringLiteral("damaged-bin-table-length.doc")), path);
        QObject context;
        bool ready = false;
        DocumentPrefetch::start(path, {}, true, &context, [&] { ready = true; });
        ASSERT_TRUE(waitFor([&] { return ready; }));
        writeFile(path, suiteDocument());

        Document document;
        vx::Error error;
        EXPECT_FALSE(document.readFromFile(path, Document::typeForFile(path), &error));
        EXPECT_EQ(error.domain, QLatin1String(WordCodec::ErrorDomain));
        EXPECT_TRUE(error.localizedDescription().endsWith(QLatin1String(DamagedReason)))
            << error.localizedDescription().toStdString();
        // Asked again, without a reading ahead, the file is read where it is asked.
        EXPECT_TRUE(document.readFromFile(path, Document::typeForFile(path), &error))
            << error.localizedDescription().toStdString();
    }

} // namespace

} // namespace wordimport_cases
