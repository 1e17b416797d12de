/*
 * Takes a recorded crash from its text record to the packed protobuf report and checks the result
 * field by field. The path is the same throughout: a record and the log of the same base name lie
 * in one folder, FLGCrashFile reads them, symbolicateWithUUIDMap resolves the frames, and
 * packedReport yields bytes that the unpack helper turns back into a message tree. The processor
 * tests run that path over a whole folder and look at which file ends up where. The last test
 * leaves records out and packs a hand-built message to check the schema alone. Tests work on
 * copies in temporary folders, so the shared fixture stays unchanged.
 */
#include "crashreporting/faultledger.pb-c.h"
#include "crashreporting/flgcrashfile.h"
#include "crashreporting/flghost.h"
#include "crashreporting/flgrecordprocessor.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

namespace
{

QString fixture(const QString &name)
{
    return QDir(qEnvironmentVariable("VERMILOX_TEST_FIXTURES"))
        .filePath(QStringLiteral("crashreporting/") + name);
}

using vxtest::readFile;

using vxtest::writeFile;

// The fixture record without its process statistics line: 20 lines.
QByteArray twentyLines()
{
    // Splitting keeps an empty last element when the text ends in a newline, and join puts that
    // newline back. So "a\nb\n" becomes "a", "b", "" and returns to the same text, and the dropped
    // line is the one difference from the fixture.
    QList<QByteArray> lines = readFile(fixture("complete.flgrecord")).split('\n');
    lines.removeIf([](const QByteArray &line) { return line.startsWith("{\"process_stats\""); });
    return lines.join('\n');
}

using Session = std::unique_ptr<Faultledger__Session, void (*)(Faultledger__Session *)>;

// Returns an empty pointer when the bytes do not parse, so callers check the result before they
// follow it. On success the pointer owns the whole message tree, and the submessages taken from it
// live as long as it does.
Session unpack(const QByteArray &bytes)
{
    // The null allocator selects protobuf-c's default one. The deleter has to pass the same choice
    // when it frees the tree.
    return Session(faultledger__session__unpack(nullptr, static_cast<size_t>(bytes.size()),
                       reinterpret_cast<const uint8_t *>(bytes.constData())),
        [](Faultledger__Session *s) {
            if (s)
                faultledger__session__free_unpacked(s, nullptr);
        });
}

// Copies by the stored length, because a protobuf bytes field has no terminator and may hold zero
// bytes. The copy stays usable after the message is freed.
QByteArray bytesOf(const ProtobufCBinaryData &data)
{
    return QByteArray(reinterpret_cast<const char *>(data.data), static_cast<qsizetype>(data.len));
}

// GoogleTest builds a new object for each test, so each one gets its own folder with an unedited
// record and may rewrite it freely.
class CrashFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The base name matters: the log below carries it too, which ties the two files together,
        // and the report's session identifier is expected to be the same 32 characters.
        m_record = m_dir.filePath("5f5e100002a700015678a1b2c3d4e5f6.flgrecord");
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // record that was not copied.
        ASSERT_TRUE(QFile::copy(fixture("complete.flgrecord"), m_record));
        // Ten different digits make the position of each byte visible, so a wrong split of the log
        // ring shows in the text.
        writeFile(m_dir.filePath("5f5e100002a700015678a1b2c3d4e5f6.flglog"), "0123456789");
    }

    QTemporaryDir m_dir;
    QString m_record;
};

TEST_F(CrashFileTest, ConvertsTheRecordIntoTheReport)
{
    // The order of calls counts: the executable's UUID is set before symbolication, and the match
    // flag and the packed report are read after it. The empty map offers no loaded image to
    // resolve frames against.
    FLGCrashFile file(m_record);
    ASSERT_TRUE(file.isValid());
    file.processingExecutableUUID = QStringLiteral("00000000000000000000000000000000");
    file.symbolicateWithUUIDMap({});
    EXPECT_FALSE(file.executablesMatch); // a record of another build still converts

    // All the pointers taken below (app, device, event, execution) point into this message and
    // must not outlive it.
    const Session session = unpack(file.packedReport());
    ASSERT_TRUE(session);
    EXPECT_STREQ(session->generator, "Faultledger Mac SDK/2.2.5");
    // An optional number that is absent reads as its default, so the has_ flag is what tells "not
    // sent" from a sent zero.
    EXPECT_TRUE(session->has_generator_type);
    EXPECT_EQ(session->generator_type, FAULTLEDGER__GENERATOR_TYPE__MACOS_SDK);
    EXPECT_EQ(bytesOf(session->identifier), "5f5e100002a700015678a1b2c3d4e5f6");
    EXPECT_EQ(session->started_at, 1600000000u);
    EXPECT_EQ(session->ended_at, 1600000100u);
    EXPECT_TRUE(session->crashed);

    EXPECT_STREQ(session->user->identifier, "u-1");
    EXPECT_STREQ(session->user->name, "Ann A");
    // This is the six-character text "(null)", not a null pointer: a user field without a value
    // still travels as a string.
    EXPECT_STREQ(session->user->email, "(null)");

    const Faultledger__Session__Application *app = session->app;
    EXPECT_STREQ(app->identifier, "com.quillfen.vermilox7");
    EXPECT_STREQ(app->version, "702");
    EXPECT_STREQ(app->display_version, "7.0.2");
    EXPECT_EQ(app->delivery_mechanism, FAULTLEDGER__DELIVERY_MECHANISM__DEVELOPER);
    EXPECT_STREQ(app->installation_uuid, "982E937D-5D71");
    EXPECT_STREQ(app->process->path, "/usr/bin/vermilox7");
    EXPECT_STREQ(app->process->name, "vermilox7");
    EXPECT_EQ(app->process->pid, 4242u);
    EXPECT_EQ(app->process->parent_process_id, 1u);
    EXPECT_STREQ(app->process->parent_process_name, "systemd");
    EXPECT_STREQ(app->organization->api_key, "4ec08d7b1261194268a838b3de37f1c1aefda314");

    EXPECT_EQ(session->os->platform, FAULTLEDGER__PLATFORM__LINUX);
    EXPECT_STREQ(session->os->version, "6.1.0");
    EXPECT_STREQ(session->os->build_version, "6.1.0-18-amd64");

    const Faultledger__Session__Device *device = session->device;
    EXPECT_EQ(device->arch, FAULTLEDGER__ARCHITECTURE__X86_64);
    EXPECT_STREQ(device->model, "ThinkPad");
    EXPECT_EQ(device->cores, 8u);
    EXPECT_STREQ(device->language, "de_DE");
    // The state is a set of bits. Comparing with the exact combination also fails when a further
    // bit is set.
    EXPECT_EQ(device->state,
        uint32_t(FAULTLEDGER__DEVICE_STATE__DEBUGGER_ATTACHED
            | FAULTLEDGER__DEVICE_STATE__COMPROMISED_LIBRARIES));
    EXPECT_FALSE(device->simulator);
    EXPECT_EQ(device->ram, 1000u);
    EXPECT_EQ(device->disk_space, 5000u);
    // The expected value is the hash of the API key followed directly by the device's UDID, with
    // no separator. It is computed with FLGHashNSString itself, so this pins what goes into the
    // hash, not the hash algorithm.
    EXPECT_EQ(bytesOf(device->identifier),
        FLGHashNSString(
            QStringLiteral(
                "4ec08d7b1261194268a838b3de37f1c1aefda3143D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4"))
            .toUtf8());
    EXPECT_EQ(bytesOf(device->udid), "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4");
    // Counts are asserted fatally before the elements are used, here and below, since an index
    // beyond the count would read outside the array.
    ASSERT_EQ(device->n_identifiers, 2u);
    EXPECT_EQ(device->identifiers[0]->key, FAULTLEDGER__DEVICE_IDENTIFIER_TYPE__IOS_UDID);
    EXPECT_EQ(
        device->identifiers[1]->key, FAULTLEDGER__DEVICE_IDENTIFIER_TYPE__TESTER_DEVICE_TOKEN);
    EXPECT_STREQ(device->identifiers[1]->value, "token");

    ASSERT_EQ(session->n_events, 1u);
    const Faultledger__Session__Event *event = session->events[0];
    // The crash event carries the time at which the session ended, 100 seconds after the start.
    EXPECT_EQ(event->timestamp, 1600000100u);
    EXPECT_STREQ(event->type, "crash");
    EXPECT_FLOAT_EQ(event->device->battery_level, 0.5f);
    EXPECT_EQ(event->device->battery_velocity, 2);
    EXPECT_EQ(event->device->orientation, 1u);
    EXPECT_EQ(event->device->ram_used, 600u);
    EXPECT_TRUE(event->device->has_disk_used);
    // Used space is derived: the record gives 5000 in total and 1000 free, which leaves 4000.
    EXPECT_EQ(event->device->disk_used, 4000u);
    ASSERT_EQ(event->os->n_processes, 1u);
    EXPECT_STREQ(event->os->processes[0]->name, "other");
    EXPECT_EQ(event->os->processes[0]->pid, 7u);
    EXPECT_TRUE(event->app->background);
    EXPECT_EQ(event->app->ui_orientation, 3u);
    // The attribute whose value cannot be unescaped is dropped.
    ASSERT_EQ(event->app->n_custom_attributes, 2u);
    EXPECT_STREQ(event->app->custom_attributes[0]->key, "Build-Type");
    EXPECT_STREQ(event->app->custom_attributes[1]->key, "note");
    EXPECT_STREQ(event->app->custom_attributes[1]->value, "a b");
    // The log ring starts at the last offset.
    ASSERT_TRUE(event->log);
    // The log is a ring of ten bytes with last offset 4. Bytes 4 to 9 ("456789") are the older
    // part and come first, then bytes 0 to 3 ("0123").
    EXPECT_STREQ(event->log->content, "4567890123");
    // The content is already in reading order, and the report is expected to carry no offset
    // beside it.
    EXPECT_FALSE(event->log->has_last_offset);

    const Faultledger__Session__Event__Application__Execution *execution = event->app->execution;
    EXPECT_STREQ(execution->signal->name, "SIGSEGV");
    EXPECT_STREQ(execution->signal->code, "SEGV_MAPERR");
    EXPECT_EQ(execution->signal->address, 16u);
    ASSERT_EQ(execution->n_binaries, 2u);
    EXPECT_EQ(execution->binaries[0]->base_address, 4096u);
    EXPECT_EQ(execution->binaries[0]->size, 8192u);
    EXPECT_STREQ(execution->binaries[0]->name, "/usr/bin/vermilox7");
    // The UUID goes into the bytes field as its 32 hexadecimal characters, not as 16 raw bytes.
    EXPECT_EQ(bytesOf(execution->binaries[0]->uuid), "aabbccddeeff00112233445566778899");
    EXPECT_EQ(execution->binaries[1]->arch, FAULTLEDGER__ARCHITECTURE__X86_64);

    ASSERT_EQ(execution->n_threads, 2u);
    EXPECT_STREQ(execution->threads[0]->name, "main");
    EXPECT_EQ(execution->threads[0]->importance, 0u);
    // A name that was not recorded stays a null pointer rather than an empty string. The two
    // threads cover both cases: one has just a name, the other just an alternate name.
    EXPECT_EQ(execution->threads[0]->alternate_name, nullptr);
    EXPECT_EQ(execution->threads[1]->name, nullptr);
    EXPECT_STREQ(execution->threads[1]->alternate_name, "worker queue");
    EXPECT_EQ(execution->threads[1]->importance, 4u);
    ASSERT_EQ(execution->threads[1]->n_frames, 2u);
    // Address 5000 lies in the first image, which spans 4096 to 12288.
    EXPECT_EQ(execution->threads[1]->frames[0]->pc, 5000u);
    EXPECT_EQ(execution->threads[1]->frames[0]->importance, 4u);
    EXPECT_EQ(execution->threads[1]->n_registers, 0u);

    ASSERT_TRUE(execution->exception);
    EXPECT_STREQ(execution->exception->type, "std::runtime_error");
    // Strings are percent-encoded in the record: bad%20%22state%22 there becomes this text with a
    // space and two quotes.
    EXPECT_STREQ(execution->exception->reason, "bad \"state\"");
    ASSERT_EQ(execution->exception->n_frames, 2u);
    // 65636 is 100 bytes into the image based at 65536.
    EXPECT_EQ(execution->exception->frames[1]->pc, 65636u);
}

TEST_F(CrashFileTest, FramesBelongToTheImageThatHoldsThem)
{
    // The lookup is made on a const object straight after construction, so the image ranges must
    // be there without a call to symbolicateWithUUIDMap.
    const FLGCrashFile file(m_record);
    QString uuid;
    quint64 base = 0;
    // Both ends of an image count as inside it.
    EXPECT_TRUE(file.lookupUUID(&uuid, &base, 4096 + 8192));
    // The address asked for was 4096 + 8192 = 12288, one past the last byte of the image, and it
    // still counts as belonging to it.
    EXPECT_EQ(uuid, "aabbccddeeff00112233445566778899");
    EXPECT_EQ(base, 4096u);
    EXPECT_TRUE(file.lookupUUID(&uuid, &base, 65536));
    EXPECT_EQ(base, 65536u);
    // An address outside the images gives false. So does a null UUID pointer, although 5000 lies
    // within the first image.
    EXPECT_FALSE(file.lookupUUID(&uuid, &base, 99999999));
    EXPECT_FALSE(file.lookupUUID(nullptr, &base, 5000));
}

TEST_F(CrashFileTest, SymbolicatesAgainstTheRunningProcess)
{
    // A record whose frame lies in the C library of this process, in a known function (an
    // executable's own functions have no dynamic symbols to find).
    const QMap<QString, quint64> images = FLGBinaryImageMap();
    const auto function = reinterpret_cast<quint64>(&getpid);
    QString ownUUID;
    quint64 ownBase = 0;
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        // The map gives load addresses without sizes, so the owner is the image with the highest
        // base that is not above the function. With bases 1000 and 5000 and a function at 6000,
        // 5000 wins.
        if (it.value() <= function && it.value() > ownBase) {
            ownUUID = it.key();
            ownBase = it.value();
        }
    }
    ASSERT_FALSE(ownUUID.isEmpty());

    FLGCrashFile file(m_record);
    // This image claims to have been loaded at 1000000 in the recorded process but has the UUID of
    // the live library, and that UUID links the two. If the function lies 1280 bytes into the
    // library, the frame is recorded at 1001284 and the image ends at 1001344, so the frame falls
    // inside.
    QVariantMap image { { "path", "self" }, { "uuid", ownUUID }, { "address", 1000000 },
        { "size", function - ownBase + 64 } };
    // Inserting under an existing key replaces the parsed value. This has to happen before
    // symbolication, which works from these entries.
    file.crashData.insert("binary_images", QVariantList { image });
    // The nesting is a list of threads, each a list of frames, each a map. One thread with one
    // frame is left.
    file.crashData.insert("threads",
        QVariantList {
            QVariantList { QVariantMap { { "address", 1000000 + (function - ownBase) + 4 } } } });
    // With one thread left, 0 is the one index in range.
    file.crashData.insert("crashed_thread", 0);
    file.symbolicateWithUUIDMap(images);
    ASSERT_EQ(file.threads.size(), 1);
    // value(0) gives a default frame when the list is empty, so the checks below fail instead of
    // the access going out of bounds.
    const FLGStackFrame frame = file.threads[0].frames.value(0);
    // The C library exports the function under more than one name, such as __getpid, so the check
    // accepts a symbol that contains the name.
    EXPECT_TRUE(frame.symbol.contains(QStringLiteral("getpid"))) << frame.symbol.toStdString();
    // The frame was recorded 4 bytes past the function's start, and the offset counts from the
    // symbol, not from the image.
    EXPECT_EQ(frame.offset, 4u);
    EXPECT_EQ(frame.address, 1000000 + (function - ownBase) + 4); // the recorded address stays
}

TEST_F(CrashFileTest, EdgeCasesOfTheReport)
{
    // An exception without a name still gives an (empty) exception; a log shorter than the
    // offset gives its whole content.
    QByteArray record = readFile(m_record);
    // Replacing bytes that do not occur does nothing and reports nothing, so these texts must
    // match the fixture exactly. The replacement ends in the comma that joins it to the rest of
    // the entry, which stays as it was.
    record.replace(
        "{\"exception\":{\"name\":\"std::runtime_error\",\"reason\":\"bad%20%22state%22\",",
        "{\"exception\":{\"reason\":\"x\",");
    // 400 is far beyond the ten bytes of the log, so there is no point at which to split it.
    record.replace("{\"log\":{\"last_offset\":4}}", "{\"log\":{\"last_offset\":400}}");
    record.replace("{\"storage\":{\"free\":1000,\"total\":5000}}", "{\"storage\":{}}");
    writeFile(m_record, record);
    FLGCrashFile file(m_record);
    ASSERT_TRUE(file.isValid());
    file.symbolicateWithUUIDMap({});
    const Session session = unpack(file.packedReport());
    ASSERT_TRUE(session);
    const Faultledger__Session__Event *event = session->events[0];
    ASSERT_TRUE(event->app->execution->exception);
    EXPECT_EQ(event->app->execution->exception->type, nullptr);
    // Without a name the exception carries no frames either, though the edit leaves the rest of
    // its entry in place.
    EXPECT_EQ(event->app->execution->exception->n_frames, 0u);
    EXPECT_STREQ(event->log->content, "0123456789");
    // With neither free nor total space known, the used space is left out instead of being
    // reported as 0.
    EXPECT_FALSE(event->device->has_disk_used);
}

TEST_F(CrashFileTest, IncompleteRecordIsInvalid)
{
    writeFile(m_record, twentyLines());
    const FLGCrashFile file(m_record);
    // The lines are counted even for a record that is refused. This one is a single line short of
    // the complete fixture.
    EXPECT_EQ(file.crashData.value("file_lines").toInt(), 20);
    EXPECT_FALSE(file.isValid());
    // Writing an invalid record has to fail without leaving a file behind, or a later step could
    // take it for a finished report.
    EXPECT_FALSE(file.writeFLGFileToPath(m_dir.filePath("out.flg")));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("out.flg")));
}

TEST(RecordProcessor, MovesRecordsThroughTheFolders)
{
    QTemporaryDir cache;
    FLGRecordProcessor processor(cache.path());
    ASSERT_TRUE(processor.setup());
    // The hook stands in for the symbolicateWithUUIDMap call that the tests above make themselves
    // before packing.
    processor.willProcessFile = [](FLGCrashFile &file) { file.symbolicateWithUUIDMap({}); };

    const QString good = cache.filePath("aaaa.flgrecord");
    const QString bad = cache.filePath("bbbb.flgrecord");
    ASSERT_TRUE(QFile::copy(fixture("complete.flgrecord"), good));
    // Split at byte 4 this gives "log " and "of a". The second half is the older one, hence "of
    // alog " in the report.
    writeFile(cache.filePath("aaaa.flglog"), "log of a");
    writeFile(bad, twentyLines());
    writeFile(cache.filePath("bbbb.flglog"), "log of b");
    // This log has no record beside it, unlike the two above, and so must not be moved.
    writeFile(cache.filePath("session.flglog"), "live");
    // A file already in the processing folder stands for a run that was cut short. The next run
    // has to clear it out as well.
    writeFile(processor.processingDirectory() + "/left.flgrecord", "interrupted");

    ASSERT_TRUE(processor.processExistingRecords());

    // The log has no file of its own here, because its text has become part of the report.
    EXPECT_EQ(
        QDir(processor.preparedDirectory()).entryList(QDir::Files), QStringList { "aaaa.flg" });
    // A refused record keeps its log next to it. entryList sorts by name, so the expected list is
    // in that order, and the outer parentheses keep the macro from splitting it at the commas.
    EXPECT_EQ(QDir(processor.invalidDirectory()).entryList(QDir::Files),
        (QStringList { "bbbb.flglog", "bbbb.flgrecord", "left.flgrecord" }));
    EXPECT_TRUE(QDir(processor.processingDirectory()).entryList(QDir::Files).isEmpty());
    // The live log stays; the converted record and its log are gone.
    EXPECT_EQ(QDir(cache.path()).entryList(QDir::Files), QStringList { "session.flglog" });

    const Session session = unpack(readFile(processor.preparedDirectory() + "/aaaa.flg"));
    ASSERT_TRUE(session);
    // The fixture's last offset (4) is where the oldest bytes of the ring start.
    EXPECT_STREQ(session->events[0]->log->content, "of alog ");
}

// A crash while the run looks for earlier records: the dying session's record, opened but not
// yet written, is not taken (it would be reported as broken instead of as the crash).
TEST(RecordProcessor, LeavesTheRunningSessionsRecordAndLog)
{
    QTemporaryDir cache;
    FLGRecordProcessor processor(cache.path());
    ASSERT_TRUE(processor.setup());
    processor.willProcessFile = [](FLGCrashFile &file) { file.symbolicateWithUUIDMap({}); };
    // The session is named by the base name of its files and must be set before the run, which
    // otherwise would treat cccc like other records.
    processor.setRunningSession("cccc");
    // An ordinary finished record beside it shows that the run still does its work and does not
    // merely skip everything.
    ASSERT_TRUE(QFile::copy(fixture("complete.flgrecord"), cache.filePath("aaaa.flgrecord")));
    writeFile(cache.filePath("cccc.flgrecord"), "");
    writeFile(cache.filePath("cccc.flglog"), "log of the running session");

    ASSERT_TRUE(processor.processExistingRecords());
    // Even when called with 0, pruning must spare both cccc files. The prepared report stays too.
    processor.pruneRecords(0);

    EXPECT_EQ(
        QDir(processor.preparedDirectory()).entryList(QDir::Files), QStringList { "aaaa.flg" });
    EXPECT_TRUE(QDir(processor.invalidDirectory()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QDir(cache.path()).entryList(QDir::Files),
        (QStringList { "cccc.flglog", "cccc.flgrecord" }));
}

TEST(RecordProcessor, ReplacesFilesThatAreTooLarge)
{
    QTemporaryDir dir;
    FLGRecordProcessor processor(dir.path());
    const QString atLimit = dir.filePath("limit");
    const QString tooLarge = dir.filePath("large");
    // 1048576 bytes is 1024 * 1024, the largest size that is left alone. One byte more gets the
    // content replaced.
    writeFile(atLimit, QByteArray(1048576, 'x'));
    writeFile(tooLarge, QByteArray(1048577, 'x'));
    EXPECT_TRUE(processor.ensureReasonableFileAtPath(atLimit));
    EXPECT_EQ(QFile(atLimit).size(), 1048576);
    // True means that a file of acceptable size is now there, not that it was left untouched. Its
    // content has given way to a note of the old size.
    EXPECT_TRUE(processor.ensureReasonableFileAtPath(tooLarge));
    EXPECT_EQ(readFile(tooLarge), "Original file size: 1048577\n");
    EXPECT_FALSE(processor.ensureReasonableFileAtPath(dir.filePath("missing")));
}

TEST(ReportSchema, RequiredFieldsRoundTrip)
{
    // The INIT macros set the message descriptor that packing depends on, along with the defaults.
    // Plain zeroed structs could not be packed.
    Faultledger__Session session = FAULTLEDGER__SESSION__INIT;
    Faultledger__Session__Application app = FAULTLEDGER__SESSION__APPLICATION__INIT;
    Faultledger__Session__Event event = FAULTLEDGER__SESSION__EVENT__INIT;
    Faultledger__Session__Event__Application eventApp
        = FAULTLEDGER__SESSION__EVENT__APPLICATION__INIT;
    Faultledger__Session__Event__Application__Execution execution
        = FAULTLEDGER__SESSION__EVENT__APPLICATION__EXECUTION__INIT;
    Faultledger__Session__Event__Application__Execution__Signal signal
        = FAULTLEDGER__SESSION__EVENT__APPLICATION__EXECUTION__SIGNAL__INIT;
    Faultledger__Session__Event__Application__Execution__Thread thread
        = FAULTLEDGER__SESSION__EVENT__APPLICATION__EXECUTION__THREAD__INIT;
    Faultledger__Session__Event__Application__Execution__Thread__Frame frame
        = FAULTLEDGER__SESSION__EVENT__APPLICATION__EXECUTION__THREAD__FRAME__INIT;
    Faultledger__Session__Event__Application__Execution__BinaryImage image
        = FAULTLEDGER__SESSION__EVENT__APPLICATION__EXECUTION__BINARY_IMAGE__INIT;

    // protobuf-c string fields are non-const char pointers, so the texts are arrays rather than
    // literals. Everything in this message lives on the stack and must not be passed to
    // free_unpacked.
    char generator[] = "gen", appId[] = "app", version[] = "1", type[] = "crash",
         name[] = "SIGSEGV", code[] = "SEGV", path[] = "/bin/x";
    uint8_t id[] = { 1, 2, 3 };
    session.generator = generator;
    session.identifier = { sizeof(id), id };
    // The largest value needs all 64 bits, so a narrower field or cast on the way would change it.
    session.started_at = UINT64_MAX;
    app.identifier = appId;
    app.version = version;
    session.app = &app;
    signal.name = name;
    signal.code = code;
    signal.address = 0xdeadbeef;
    frame.pc = 42;
    // A repeated message field is an array of pointers plus a separate count. Packing goes by the
    // count, so both must be set together.
    Faultledger__Session__Event__Application__Execution__Thread__Frame *frames[] = { &frame };
    thread.importance = 4;
    thread.n_frames = 1;
    thread.frames = frames;
    Faultledger__Session__Event__Application__Execution__Thread *threads[] = { &thread };
    image.base_address = 4096;
    image.size = 10;
    image.name = path;
    Faultledger__Session__Event__Application__Execution__BinaryImage *images[] = { &image };
    execution.signal = &signal;
    execution.n_threads = 1;
    execution.threads = threads;
    execution.n_binaries = 1;
    execution.binaries = images;
    eventApp.execution = &execution;
    event.timestamp = 7;
    event.type = type;
    event.app = &eventApp;
    Faultledger__Session__Event *events[] = { &event };
    session.n_events = 1;
    session.events = events;

    // Packing does no bounds check and relies on the buffer having the size computed here. It
    // fills all of it, so the bytes need no initial value.
    QByteArray packed(
        static_cast<qsizetype>(faultledger__session__get_packed_size(&session)), Qt::Uninitialized);
    faultledger__session__pack(&session, reinterpret_cast<uint8_t *>(packed.data()));
    // The packed bytes stay in use after this: the last check cuts three off the end and expects
    // parsing to fail.
    const Session back = unpack(packed);
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->generator, "gen");
    // The literal is read up to its terminator, which works because none of the three bytes is
    // zero.
    EXPECT_EQ(bytesOf(back->identifier), QByteArray("\x01\x02\x03"));
    EXPECT_EQ(back->started_at, UINT64_MAX);
    EXPECT_STREQ(back->app->identifier, "app");
    EXPECT_STREQ(back->app->version, "1");
    const auto *backEvent = back->events[0];
    EXPECT_EQ(backEvent->timestamp, 7u);
    EXPECT_STREQ(backEvent->type, "crash");
    EXPECT_STREQ(backEvent->app->execution->signal->name, "SIGSEGV");
    EXPECT_STREQ(backEvent->app->execution->signal->code, "SEGV");
    EXPECT_EQ(backEvent->app->execution->signal->address, 0xdeadbeefu);
    EXPECT_EQ(backEvent->app->execution->threads[0]->importance, 4u);
    EXPECT_EQ(backEvent->app->execution->threads[0]->frames[0]->pc, 42u);
    EXPECT_EQ(backEvent->app->execution->binaries[0]->base_address, 4096u);
    EXPECT_STREQ(backEvent->app->execution->binaries[0]->name, "/bin/x");

    // Malformed input gives no message.
    EXPECT_FALSE(unpack(packed.left(packed.size() - 3)));
}

} // namespace
