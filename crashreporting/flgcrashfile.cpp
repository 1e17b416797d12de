/*
 * Loads a crash record as nested variant maps and turns it into a packed protobuf session report.
 * The constructor parses the record and derives the path of its log; the accessors look values up
 * by section and key and give an empty or zero value for what is missing. symbolicateWithUUIDMap
 * builds the threads and exceptionFrames that FLGReportPacker reads, so it has to run before
 * packedReport or writeFLGFileToPath if the report is to contain stacks. The packer builds its
 * message tree in an Arena, which keeps texts, arrays and messages alive until the bytes have been
 * produced.
 */
#include "crashreporting/flgcrashfile.h"

#include "crashreporting/faultledger.pb-c.h"
#include "crashreporting/flgdebug.h"
#include "crashreporting/flgfile.h"
#include "crashreporting/flghost.h"
#include "crashreporting/flgsafe.h"

#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <cerrno>
#include <deque>
#include <functional>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// isValid accepts a record only if its "file_lines" value equals this number.
constexpr int expectedLines = 21;

// Owns everything a report message points to until it has been packed.
class Arena
{
public:
    Arena() = default;
    // A copy would carry the same release functions and delete each message twice.
    Arena(const Arena &) = delete;
    ~Arena()
    {
        // Messages and arrays go in reverse order of creation. The texts follow when m_bytes
        // itself is destroyed.
        for (auto it = m_release.rbegin(); it != m_release.rend(); ++it)
            (*it)();
    }

    // The pointer leads into a stored, null-terminated copy and is valid as long as the arena. An
    // empty value gives an empty string and not null, so a text field is left out of the report
    // only by not assigning it.
    char *text(const QString &value)
    {
        m_bytes.push_back(value.toUtf8());
        return m_bytes.back().data();
    }
    // The length is explicit and excludes the terminator. The data is the arena's own copy, so a
    // temporary may be passed.
    ProtobufCBinaryData bytes(const QByteArray &value)
    {
        m_bytes.push_back(value);
        return { static_cast<size_t>(value.size()),
            reinterpret_cast<uint8_t *>(m_bytes.back().data()) };
    }
    template <typename T> T *make(void (*init)(T *))
    {
        // new leaves the plain structure unset; init then gives it its descriptor and default
        // values, without which it can't be packed.
        T *message = new T;
        init(message);
        m_release.push_back([message] { delete message; });
        return message;
    }
    template <typename T> T **array(size_t count)
    {
        // At least one slot is allocated, so a count of 0 still gives a valid pointer. The
        // trailing parentheses set each slot to null.
        T **items = new T *[count ? count : 1]();
        m_release.push_back([items] { delete[] items; });
        return items;
    }

private:
    // A deque leaves its elements where they are when it grows at the end, so pointers handed out
    // earlier stay good while more texts are added.
    std::deque<QByteArray> m_bytes;
    std::vector<std::function<void()>> m_release;
};

// A missing value, or one that isn't a number, becomes 0.
quint64 toNumber(const QVariant &value)
{
    return value.toULongLong();
}

} // namespace

// Reverses percent-escaping. It gives nullopt, not a partial text, when an escape is malformed or
// the decoded bytes are not valid UTF-8, and callers choose their own fallback.
std::optional<QString> FLGPercentUnescape(const QString &text)
{
    // Works on bytes because one character may need several escapes: "%C3%A9" decodes to two bytes
    // that together are a single letter.
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decoded.append(bytes[i]);
            continue;
        }
        // mid() returns fewer than two bytes near the end, so "50%" and "%4" are rejected by the
        // size test before a digit is read.
        const QByteArray digits = bytes.mid(i + 1, 2);
        if (digits.size() != 2 || !isxdigit(static_cast<unsigned char>(digits[0]))
            || !isxdigit(static_cast<unsigned char>(digits[1])))
            return std::nullopt;
        const int value = digits.toInt(nullptr, 16);
        decoded.append(static_cast<char>(value));
        // Skips the two digits, and the loop's own increment moves past the percent sign. In
        // "%41b" the index goes from 0 to 2 and then to 3, which gives "Ab".
        i += 2;
    }
    // Well-formed escapes can still produce bad text: "%FF" decodes to a byte that never occurs in
    // UTF-8.
    if (!FLGSafeIsValidUTF8(decoded.constData(), static_cast<size_t>(decoded.size())))
        return std::nullopt;
    return QString::fromUtf8(decoded);
}

QVariantMap FLGCrashFile::parse(const QString &path)
{
    return FLGFileReadRecord(path, 22);
}

FLGCrashFile::FLGCrashFile(const QString &path)
    : crashData(parse(path))
{
    const QFileInfo info(path);
    // Only the last suffix is replaced, so "dir/a.b.crash" leads to "dir/a.b.flglog". The log has
    // to sit beside the record under the same base name.
    logFilePath = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".flglog");
}

// A record without "file_lines" reads as 0 there and is rejected like one with a different count.
bool FLGCrashFile::isValid() const
{
    return !crashData.isEmpty()
        && crashData.value(QStringLiteral("file_lines")).toInt() == expectedLines;
}

// A missing section acts as an empty map and a missing key gives an invalid QVariant. isValid() on
// the result is therefore the way to tell an absent value from an empty or zero one.
QVariant FLGCrashFile::value(const char *section, const char *key) const
{
    return crashData.value(QString::fromLatin1(section)).toMap().value(QString::fromLatin1(key));
}

QString FLGCrashFile::text(const char *section, const char *key) const
{
    return value(section, key).toString();
}

// Zero can mean a stored 0 or no value. Where that matters, callers test value() first, as
// eventDevice does for the storage figures.
quint64 FLGCrashFile::number(const char *section, const char *key) const
{
    return toNumber(value(section, key));
}

bool FLGCrashFile::flag(const char *section, const char *key) const
{
    return value(section, key).toBool();
}

QString FLGCrashFile::identifier() const
{
    return FLGNormalizeUUID(text("identity", "identifier"));
}

QString FLGCrashFile::deviceId() const
{
    return text("identity", "device_id");
}

QString FLGCrashFile::advertisingId() const
{
    return text("identity", "advertising_id");
}

QString FLGCrashFile::fontToken() const
{
    return text("identity", "font_token");
}

QString FLGCrashFile::vendorId() const
{
    return text("identity", "vendor_id");
}

QString FLGCrashFile::bundleVersion() const
{
    return text("executable", "version");
}

QString FLGCrashFile::bundleShortVersionString() const
{
    return text("executable", "display_version");
}

QString FLGCrashFile::OSVersion() const
{
    return text("host", "os_version");
}

QString FLGCrashFile::OSBuildVersion() const
{
    return text("host", "os_build");
}

QString FLGCrashFile::objcSelectorName() const
{
    return text("runtime", "objc_selector");
}

// Lower case, like the UUIDs from lookupUUID and binaryImageUUIDs, so that they can be compared
// directly.
QString FLGCrashFile::mainExecutableUUID() const
{
    return text("executable", "uuid").toLower();
}

// The order is that of the record; no sorting takes place here.
QVariantList FLGCrashFile::sortedBinaryImageData() const
{
    return crashData.value(QStringLiteral("binary_images")).toList();
}

QStringList FLGCrashFile::binaryImageUUIDs() const
{
    QStringList uuids;
    for (const QVariant &image : sortedBinaryImageData())
        uuids.append(image.toMap().value(QStringLiteral("uuid")).toString().toLower());
    return uuids;
}

QVariantList FLGCrashFile::exceptionBacktrace() const
{
    return value("exception", "backtrace").toList();
}

// Keeps a missing end time apart from a stored 0. The packer reads the same value through number()
// and so sends 0 when it is absent.
std::optional<qint64> FLGCrashFile::crashedOnDate() const
{
    const QVariant ended = value("identity", "ended_at");
    if (!ended.isValid())
        return std::nullopt;
    return static_cast<qint64>(toNumber(ended));
}

// An attribute whose value can't be unescaped is dropped together with its key. The keys
// themselves are taken as they are stored.
QMap<QString, QString> FLGCrashFile::customKeys() const
{
    QMap<QString, QString> keys;
    const QVariantMap attributes = crashData.value(QStringLiteral("custom_attributes")).toMap();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        if (const std::optional<QString> unescaped = FLGPercentUnescape(it.value().toString()))
            keys.insert(it.key(), *unescaped);
    }
    return keys;
}

// An unlisted or missing name maps to UNKNOWN. The result describes the main executable, and the
// packer also uses it for the device and for each binary image.
int FLGCrashFile::architecture() const
{
    const QString name = text("executable", "architecture");
    if (name == u"armv6")
        return FAULTLEDGER__ARCHITECTURE__ARMV6;
    if (name == u"armv7")
        return FAULTLEDGER__ARCHITECTURE__ARMV7;
    if (name == u"armv7s")
        return FAULTLEDGER__ARCHITECTURE__ARMV7S;
    if (name == u"x86_64")
        return FAULTLEDGER__ARCHITECTURE__X86_64;
    if (name == u"i386")
        return FAULTLEDGER__ARCHITECTURE__X86_32;
    if (name == u"arm64")
        return FAULTLEDGER__ARCHITECTURE__ARM64;
    return FAULTLEDGER__ARCHITECTURE__UNKNOWN;
}

// Missing entries become an empty text or 0. A symbol already in the record is kept until
// symbolicateFrame finds one to replace it.
FLGStackFrame FLGCrashFile::frameFromDictionary(const QVariantMap &dictionary)
{
    FLGStackFrame frame = FLGStackFrame::stackFrameWithAddress(
        toNumber(dictionary.value(QStringLiteral("address"))));
    frame.fileName = dictionary.value(QStringLiteral("file")).toString();
    frame.symbol = dictionary.value(QStringLiteral("symbol")).toString();
    frame.lineNumber = static_cast<uint32_t>(toNumber(dictionary.value(QStringLiteral("line"))));
    return frame;
}

// Finds the recorded image that contains an address. The outputs are written only on success, so a
// caller must not use them after false.
bool FLGCrashFile::lookupUUID(QString *uuid, quint64 *baseAddress, quint64 address) const
{
    if (!uuid || !baseAddress) {
        FLGDebugLog("[Faultledger] [Symbolication] Invalid arguments to "
                    "lookupUUID:andBaseAddress:forAddress:");
        return false;
    }
    for (const QVariant &entry : sortedBinaryImageData()) {
        const QVariantMap image = entry.toMap();
        const quint64 base = toNumber(image.value(QStringLiteral("address")));
        const quint64 size = toNumber(image.value(QStringLiteral("size")));
        // The first match in record order wins. An image at 0x1000 with size 0x200 takes addresses
        // from 0x1000 to 0x1200, both ends included.
        if (base <= address && address <= base + size) {
            *uuid = image.value(QStringLiteral("uuid")).toString().toLower();
            *baseAddress = base;
            return true;
        }
    }
    return false;
}

// The map leads from an image's lower-case UUID to the address where this process has it loaded.
// The dynamic linker is asked first, then the symbol table of the file, and the closer symbol is
// kept.
void FLGCrashFile::symbolicateFrame(FLGStackFrame &frame, const QMap<QString, quint64> &map) const
{
    QString uuid;
    quint64 base = 0;
    // An address outside each recorded image leaves the frame as the record described it.
    if (!lookupUUID(&uuid, &base, frame.address)) {
        FLGDebugLog("[Faultledger] [Symbolication] Unable to look up binary image info during "
                    "symbolication");
        return;
    }
    // The offset within the image is what the crashed process and this one have in common. A frame
    // at 0x5120 in an image recorded at 0x5000 has offset 0x120; with the image loaded here at
    // 0x9000, the linker is asked about 0x9120.
    const quint64 offset = frame.address - base;
    const auto loaded = map.constFind(uuid);
    QByteArray path;
    quint64 symbolOffset = 0;
    if (loaded != map.cend()) {
        const quint64 address = loaded.value() + offset;
        Dl_info info {};
        if (dladdr(reinterpret_cast<void *>(address), &info) && info.dli_sname) {
            frame.symbol = QString::fromUtf8(info.dli_sname);
            // Also kept relative to the image start, so it can be compared with the file's answer:
            // a symbol at 0x9100 with the image at 0x9000 gives 0x100.
            symbolOffset = reinterpret_cast<quint64>(info.dli_saddr) - loaded.value();
        }
        path = FLGLoadedImagePath(loaded.value());
    } else {
        // An image this process has not loaded (a plugin, another program of the suite): its
        // file on disk still has the symbols when it is the same build.
        for (const QVariant &entry : sortedBinaryImageData()) {
            const QVariantMap image = entry.toMap();
            // The base address from lookupUUID identifies the image again, this time to get its
            // path.
            if (toNumber(image.value(QStringLiteral("address"))) == base) {
                path = QFile::encodeName(image.value(QStringLiteral("path")).toString());
                break;
            }
        }
    }
    // The dynamic linker only knows exported symbols; the file's own table knows the rest.
    QString name;
    quint64 start = 0;
    // The file's symbol wins if there is no name yet, or if it starts at or after the current one
    // and is thus nearer to the address. For offset 0x120, a local symbol at 0x118 replaces an
    // exported one at 0x100. When dladdr found nothing, symbolOffset is 0 and the file's name
    // replaces one that came with the record.
    if (FLGElfSymbolInFile(path, uuid, offset, &name, &start)
        && (frame.symbol.isEmpty() || start >= symbolOffset)) {
        frame.symbol = name;
        symbolOffset = start;
    }
    // The frame's offset counts from the start of its symbol: 0x120 minus 0x118 gives 8. A frame
    // without a name keeps the offset it had.
    if (!frame.symbol.isEmpty())
        frame.offset = offset - symbolOffset;
}

// Rebuilds the threads from the record, looking up each frame through the map, and then does the
// same for the exception's backtrace.
void FLGCrashFile::symbolicateWithUUIDMap(const QMap<QString, quint64> &map)
{
    // processingExecutableUUID is read here but not set, so it must be assigned before this call.
    // The comparison is case-sensitive and the record's side is lower case.
    executablesMatch = processingExecutableUUID == mainExecutableUUID();
    // Makes a repeated call, for example with another map, replace the threads and not append a
    // second set.
    threads.clear();
    const QVariantList recordThreads = crashData.value(QStringLiteral("threads")).toList();
    // The value is an index into the "threads" list, and the two name lists below use the same
    // index.
    const quint64 crashedIndex = toNumber(crashData.value(QStringLiteral("crashed_thread")));
    const QVariantList names = crashData.value(QStringLiteral("thread_names")).toList();
    const QVariantList queues = crashData.value(QStringLiteral("dispatch_queue_names")).toList();
    for (qsizetype i = 0; i < recordThreads.size(); ++i) {
        FLGThread thread;
        const bool crashed = static_cast<quint64>(i) == crashedIndex;
        if (crashed) {
            thread.setCrashed();
            thread.importance = FLGThread::CrashedImportance;
        }
        for (const QVariant &entry : recordThreads[i].toList()) {
            FLGStackFrame frame = frameFromDictionary(entry.toMap());
            symbolicateFrame(frame, map);
            // Importance is set on each frame as well as on the thread, because the report carries
            // it on both.
            if (crashed)
                frame.importance = FLGThread::CrashedImportance;
            thread.frames.append(frame);
        }
        // The name lists may be shorter than the thread list; threads beyond their end stay
        // unnamed.
        if (i < names.size())
            thread.pthreadName = names[i].toString();
        if (i < queues.size())
            thread.dispatchQueueName = queues[i].toString();
        threads.append(thread);
    }

    QList<FLGStackFrame> frames;
    for (const QVariant &entry : exceptionBacktrace()) {
        FLGStackFrame frame = frameFromDictionary(entry.toMap());
        symbolicateFrame(frame, map);
        frames.append(frame);
    }
    // Left untouched without frames, so the optional is assigned only when the record has a
    // backtrace. The packer treats an unset value as an empty list.
    if (!frames.isEmpty())
        exceptionFrames = frames;
}

namespace
{

using Frame = Faultledger__Session__Event__Application__Execution__Thread__Frame;

// Returns one pointer per frame in the same order. The array doesn't carry its length, so the
// caller must set n_frames from the same list.
Frame **populatePbufFrames(Arena &arena, const QList<FLGStackFrame> &frames)
{
    Frame **items = arena.array<Frame>(static_cast<size_t>(frames.size()));
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const FLGStackFrame &source = frames[i];
        Frame *frame = arena.make<Frame>(
            faultledger__session__event__application__execution__thread__frame__init);
        frame->pc = source.address;
        // An empty symbol or file stays null, which keeps the field out of the message.
        if (!source.symbol.isEmpty())
            frame->symbol = arena.text(source.symbol);
        if (!source.fileName.isEmpty())
            frame->file = arena.text(source.fileName);
        frame->has_offset = frame->has_address_offset = true;
        // Both offset fields receive the same value, the distance computed by symbolicateFrame.
        frame->offset = frame->address_offset = source.offset;
        frame->has_importance = true;
        frame->importance = source.importance;
        items[i] = frame;
    }
    return items;
}

} // namespace

// Builds the report message of a crash record, one function per message of it. Every message
// lives in the arena, which outlives the packing.
class FLGReportPacker
{
public:
    // Only references are kept, so the crash file and the arena must both outlive the packer.
    FLGReportPacker(const FLGCrashFile &file, Arena &arena)
        : m_file(file)
        , m_arena(arena)
    {
    }

    QByteArray pack() const
    {
        // The root message lives on the stack and points into the arena. That is enough because
        // the packed bytes are a self-contained copy.
        Faultledger__Session session = FAULTLEDGER__SESSION__INIT;
        const QString generator = m_file.text("identity", "generator");
        session.generator = m_arena.text(generator);
        // The type is derived from the start of the generator text. A generator with none of the
        // four prefixes leaves has_generator_type false, and the field is not sent.
        if (generator.startsWith(u"Faultledger iOS")
            || generator.startsWith(u"Faultledger Enterprise iOS")) {
            session.has_generator_type = true;
            session.generator_type = FAULTLEDGER__GENERATOR_TYPE__IOS_SDK;
        } else if (generator.startsWith(u"Faultledger Mac")
            || generator.startsWith(u"Faultledger Enterprise Mac")) {
            session.has_generator_type = true;
            session.generator_type = FAULTLEDGER__GENERATOR_TYPE__MACOS_SDK;
        }
        session.identifier = m_arena.bytes(m_file.identifier().toUtf8());
        session.started_at = m_file.number("identity", "started_at");
        // protobuf-c writes an optional number only if its has_ flag is set. Setting a value
        // without the flag, here or in the functions below, would silently drop it.
        session.has_ended_at = true;
        session.ended_at = m_file.number("identity", "ended_at");
        session.has_crashed = true;
        session.crashed = true;
        session.user = user();
        session.app = application();
        session.os = operatingSystem();
        session.device = device();
        session.n_events = 1;
        session.events = m_arena.array<Faultledger__Session__Event>(1);
        session.events[0] = event();

        // The buffer gets exactly the size computed for the finished message, so nothing in the
        // tree may change between this call and the packing. It needs no clearing because packing
        // fills it all.
        QByteArray packed(static_cast<qsizetype>(faultledger__session__get_packed_size(&session)),
            Qt::Uninitialized);
        faultledger__session__pack(&session, reinterpret_cast<uint8_t *>(packed.data()));
        return packed;
    }

private:
    using Execution = Faultledger__Session__Event__Application__Execution;
    using BinaryImage = Faultledger__Session__Event__Application__Execution__BinaryImage;
    using Thread = Faultledger__Session__Event__Application__Execution__Thread;

    Faultledger__Session__User *user() const
    {
        auto *user = m_arena.make<Faultledger__Session__User>(faultledger__session__user__init);
        const QVariantMap userSection = m_file.crashData.value(QStringLiteral("user")).toMap();
        const QVariant userId = userSection.value(QStringLiteral("id"));
        // The identifier is always assigned, as an empty text if it is missing or can't be
        // unescaped. Name and email below are left out when missing and empty when malformed.
        user->identifier = m_arena.text(userId.isValid()
                ? FLGPercentUnescape(userId.toString()).value_or(QString())
                : QString());
        if (userSection.contains(QStringLiteral("name")))
            user->name = m_arena.text(
                FLGPercentUnescape(userSection.value(QStringLiteral("name")).toString())
                    .value_or(QString()));
        if (userSection.contains(QStringLiteral("email")))
            user->email = m_arena.text(
                FLGPercentUnescape(userSection.value(QStringLiteral("email")).toString())
                    .value_or(QString()));
        return user;
    }

    Faultledger__Session__Application *application() const
    {
        auto *app = m_arena.make<Faultledger__Session__Application>(
            faultledger__session__application__init);
        app->identifier = m_arena.text(m_file.text("executable", "bundle_id"));
        app->version = m_arena.text(m_file.text("executable", "version"));
        app->display_version = m_arena.text(m_file.text("executable", "display_version"));
        app->has_delivery_mechanism = true;
        // The choice rests on the "encrypted" flag alone; a record without it reads as false and
        // is reported as DEVELOPER.
        app->delivery_mechanism = m_file.flag("executable", "encrypted")
            ? FAULTLEDGER__DELIVERY_MECHANISM__APP_STORE
            : FAULTLEDGER__DELIVERY_MECHANISM__DEVELOPER;
        // Keeps absent and unreadable apart: without a value the field stays null and is left out,
        // while a value with a bad escape is sent as an empty text.
        const auto unescapedWhenPresent = [&](const char *section, const char *key, char **field) {
            const QVariant v = m_file.value(section, key);
            if (v.isValid())
                *field = m_arena.text(FLGPercentUnescape(v.toString()).value_or(QString()));
        };
        unescapedWhenPresent("identity", "install_id", &app->installation_uuid);
        unescapedWhenPresent("executable", "dev_platform", &app->development_platform);
        unescapedWhenPresent(
            "executable", "dev_platform_version", &app->development_platform_version);
        app->process = process();
        app->organization = organization();
        return app;
    }

    Faultledger__Session__Application__Process *process() const
    {
        auto *process = m_arena.make<Faultledger__Session__Application__Process>(
            faultledger__session__application__process__init);
        process->path = m_arena.text(m_file.text("executable", "path"));
        process->name = m_arena.text(m_file.text("process_info", "name"));
        // Process ids are read as 64-bit numbers and narrowed to the 32 bits of the message field.
        process->pid = static_cast<uint32_t>(m_file.number("process_info", "pid"));
        process->has_parent_process_id = true;
        process->parent_process_id
            = static_cast<uint32_t>(m_file.number("process_info", "parent_pid"));
        process->parent_process_name = m_arena.text(m_file.text("process_info", "parent_name"));
        return process;
    }

    Faultledger__Session__Application__Organization *organization() const
    {
        auto *organization = m_arena.make<Faultledger__Session__Application__Organization>(
            faultledger__session__application__organization__init);
        organization->api_key = m_arena.text(m_file.text("identity", "api_key"));
        return organization;
    }

    Faultledger__Session__OperatingSystem *operatingSystem() const
    {
        auto *os = m_arena.make<Faultledger__Session__OperatingSystem>(
            faultledger__session__operating_system__init);
        // The stored number is cast without translation, so the record has to use the numeric
        // values of Faultledger__Platform.
        os->platform = static_cast<Faultledger__Platform>(m_file.number("host", "platform_code"));
        os->version = m_arena.text(m_file.text("host", "os_version"));
        os->build_version = m_arena.text(m_file.text("host", "os_build"));
        return os;
    }

    // The memory the process held: active, inactive and wired.
    quint64 usedMemory() const
    {
        return m_file.number("process_stats", "active") + m_file.number("process_stats", "inactive")
            + m_file.number("process_stats", "wired");
    }

    Faultledger__Session__Device *device() const
    {
        auto *device
            = m_arena.make<Faultledger__Session__Device>(faultledger__session__device__init);
        device->arch = static_cast<Faultledger__Architecture>(m_file.architecture());
        device->model = m_arena.text(m_file.text("host", "model"));
        device->has_cores = true;
        device->cores = static_cast<uint32_t>(m_file.number("host", "cores"));
        device->language = m_arena.text(m_file.text("host", "locale"));
        // Each condition that holds adds its flag with a bitwise or, so several can be reported in
        // one number. A flag missing from the record reads as false.
        uint32_t state = 0;
        const bool simulator = m_file.number("host", "platform_code") == 2;
        if (m_file.flag("host", "vendor_internal"))
            state |= FAULTLEDGER__DEVICE_STATE__VENDOR_INTERNAL;
        if (m_file.flag("host", "jailbroken"))
            state |= FAULTLEDGER__DEVICE_STATE__JAILBROKEN;
        if (simulator)
            state |= FAULTLEDGER__DEVICE_STATE__IS_SIMULATOR;
        if (m_file.flag("process_info", "debugger"))
            state |= FAULTLEDGER__DEVICE_STATE__DEBUGGER_ATTACHED;
        if (m_file.flag("process_info", "dyld_insert"))
            state |= FAULTLEDGER__DEVICE_STATE__COMPROMISED_LIBRARIES;
        device->has_state = true;
        device->state = state;
        device->has_simulator = true;
        device->simulator = simulator;
        device->has_ram = true;
        // The total is not stored but summed up: with 300 active, 100 inactive, 50 wired and 550
        // free, it is 1000.
        device->ram = usedMemory() + m_file.number("process_stats", "freeMem");
        device->has_disk_space = true;
        device->disk_space = m_file.number("storage", "total");
        const QString apiKey = m_file.text("identity", "api_key");
        // Without a device id both fields are left out. Otherwise udid carries the id itself,
        // while identifier carries what FLGHashSaltedNSString makes of it and the API key.
        if (!m_file.deviceId().isEmpty()) {
            device->has_identifier = device->has_udid = true;
            device->identifier
                = m_arena.bytes(FLGHashSaltedNSString(apiKey, m_file.deviceId()).toUtf8());
            device->udid = m_arena.bytes(m_file.deviceId().toUtf8());
        }
        setDeviceIdentifiers(device);
        return device;
    }

    void setDeviceIdentifiers(Faultledger__Session__Device *device) const
    {
        const QVariantMap identity = m_file.crashData.value(QStringLiteral("identity")).toMap();
        // Serves as both filter and translation: a key of the identity section that isn't listed,
        // such as "api_key", doesn't become an identifier.
        const QMap<QString, Faultledger__DeviceIdentifierType> identifierKinds = {
            { QStringLiteral("device_id"), FAULTLEDGER__DEVICE_IDENTIFIER_TYPE__IOS_UDID },
            { QStringLiteral("vendor_id"),
                FAULTLEDGER__DEVICE_IDENTIFIER_TYPE__IOS_VENDOR_IDENTIFIER },
            { QStringLiteral("advertising_id"),
                FAULTLEDGER__DEVICE_IDENTIFIER_TYPE__IOS_ADVERTISING_IDENTIFIER },
            { QStringLiteral("font_token"),
                FAULTLEDGER__DEVICE_IDENTIFIER_TYPE__TESTER_DEVICE_TOKEN },
        };
        QList<Faultledger__Session__Device__Identifier *> identifiers;
        // QVariantMap iterates in key order, so the entries come out as advertising_id, device_id,
        // font_token and vendor_id. A key that is present with an empty text still gets an entry.
        for (auto it = identity.cbegin(); it != identity.cend(); ++it) {
            if (!identifierKinds.contains(it.key()))
                continue;
            auto *entry = m_arena.make<Faultledger__Session__Device__Identifier>(
                faultledger__session__device__identifier__init);
            entry->key = identifierKinds.value(it.key());
            entry->value = m_arena.text(it.value().toString());
            identifiers.append(entry);
        }
        // The number of matches is known only after the filtering, which is why the entries are
        // gathered in a list before the array is allocated.
        device->n_identifiers = static_cast<size_t>(identifiers.size());
        device->identifiers
            = m_arena.array<Faultledger__Session__Device__Identifier>(device->n_identifiers);
        std::copy(identifiers.cbegin(), identifiers.cend(), device->identifiers);
    }

    Faultledger__Session__Event *event() const
    {
        auto *event = m_arena.make<Faultledger__Session__Event>(faultledger__session__event__init);
        // The event has the same time as the end of the session, since the crash is what ended it.
        event->timestamp = m_file.number("identity", "ended_at");
        event->type = m_arena.text(QStringLiteral("crash"));
        event->device = eventDevice();
        event->os = eventOperatingSystem();
        // May be null, which leaves the log out of the event.
        event->log = eventLog();
        event->app = eventApplication();
        return event;
    }

    Faultledger__Session__Event__Device *eventDevice() const
    {
        auto *eventDevice = m_arena.make<Faultledger__Session__Event__Device>(
            faultledger__session__event__device__init);
        eventDevice->has_battery_level = true;
        // The level is read as text; a missing or non-numeric one becomes 0.
        eventDevice->battery_level = m_file.text("host", "battery_level").toFloat();
        eventDevice->has_battery_velocity = true;
        eventDevice->battery_velocity
            = static_cast<int32_t>(m_file.number("host", "charging_state"));
        eventDevice->has_orientation = true;
        eventDevice->orientation
            = static_cast<uint32_t>(m_file.number("host", "device_orientation"));
        eventDevice->has_proximity_on = true;
        eventDevice->proximity_on = m_file.flag("host", "proximity_on");
        eventDevice->has_ram_used = true;
        eventDevice->ram_used = usedMemory();
        // Without this test a record lacking storage figures would report 0 bytes used. With a
        // total of 500 and 120 free, 380 is sent.
        if (m_file.value("storage", "total").isValid()) {
            eventDevice->has_disk_used = true;
            eventDevice->disk_used
                = m_file.number("storage", "total") - m_file.number("storage", "free");
        }
        return eventDevice;
    }

    Faultledger__Session__Event__OperatingSystem *eventOperatingSystem() const
    {
        auto *eventOS = m_arena.make<Faultledger__Session__Event__OperatingSystem>(
            faultledger__session__event__operating_system__init);
        const QVariantList external
            = m_file.crashData.value(QStringLiteral("external_process_info")).toList();
        // A record without this section gives an empty list, so the count is 0 and the loop
        // doesn't run.
        eventOS->n_processes = static_cast<size_t>(external.size());
        eventOS->processes
            = m_arena.array<Faultledger__Session__Application__Process>(eventOS->n_processes);
        for (qsizetype i = 0; i < external.size(); ++i) {
            const QVariantMap entry = external[i].toMap();
            auto *other = m_arena.make<Faultledger__Session__Application__Process>(
                faultledger__session__application__process__init);
            other->name = m_arena.text(entry.value(QStringLiteral("name")).toString());
            other->pid = static_cast<uint32_t>(toNumber(entry.value(QStringLiteral("pid"))));
            eventOS->processes[i] = other;
        }
        return eventOS;
    }

    // The log is a ring: the oldest bytes start at the last write offset. Null without a log.
    Faultledger__Session__Event__Log *eventLog() const
    {
        // Both the offset from the record and the log file are needed. Without the offset, the
        // point where the ring wraps is unknown.
        const QVariant lastOffset = m_file.value("log", "last_offset");
        QFile log(m_file.logFilePath);
        if (!lastOffset.isValid() || !log.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray bytes = log.readAll();
        // Limited to the file size. With an offset at or past the end the first part is empty, and
        // the whole file is taken in its stored order.
        const qsizetype offset
            = static_cast<qsizetype>(qMin<quint64>(toNumber(lastOffset), quint64(bytes.size())));
        auto *eventLog = m_arena.make<Faultledger__Session__Event__Log>(
            faultledger__session__event__log__init);
        // Puts the older part first: the bytes "EFCD" with offset 2 become "CD" followed by "EF".
        // The parts are joined before decoding, so a character whose bytes are split between the
        // end and the start of the file becomes whole again.
        eventLog->content = m_arena.text(QString::fromUtf8(bytes.mid(offset) + bytes.left(offset)));
        return eventLog;
    }

    Faultledger__Session__Event__Application *eventApplication() const
    {
        auto *eventApp = m_arena.make<Faultledger__Session__Event__Application>(
            faultledger__session__event__application__init);
        eventApp->has_background = true;
        eventApp->background = m_file.flag("host", "is_backgrounded");
        eventApp->has_ui_orientation = true;
        eventApp->ui_orientation = static_cast<uint32_t>(m_file.number("host", "ui_orientation"));
        const QMap<QString, QString> keys = m_file.customKeys();
        // Counts the attributes that customKeys could decode, so the count, the array and the loop
        // below agree even if some were dropped.
        eventApp->n_custom_attributes = static_cast<size_t>(keys.size());
        eventApp->custom_attributes
            = m_arena.array<Faultledger__CustomAttribute>(eventApp->n_custom_attributes);
        size_t attributeIndex = 0;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            auto *attribute
                = m_arena.make<Faultledger__CustomAttribute>(faultledger__custom_attribute__init);
            attribute->key = m_arena.text(it.key());
            attribute->value = m_arena.text(it.value());
            eventApp->custom_attributes[attributeIndex++] = attribute;
        }
        eventApp->execution = execution();
        return eventApp;
    }

    Execution *execution() const
    {
        auto *execution
            = m_arena.make<Execution>(faultledger__session__event__application__execution__init);
        execution->signal = signal();
        const QVariantList images = m_file.sortedBinaryImageData();
        execution->n_binaries = static_cast<size_t>(images.size());
        execution->binaries = m_arena.array<BinaryImage>(execution->n_binaries);
        // Looked up once, since the record's architecture applies to the whole process and is the
        // same for each image.
        const int arch = m_file.architecture();
        for (qsizetype i = 0; i < images.size(); ++i)
            execution->binaries[i] = binaryImage(images[i].toMap(), arch);
        // These are the threads built by symbolicateWithUUIDMap, not the raw ones of the record.
        // Until that has run, the list is empty.
        execution->n_threads = static_cast<size_t>(m_file.threads.size());
        execution->threads = m_arena.array<Thread>(execution->n_threads);
        const QString selector = m_file.objcSelectorName();
        for (qsizetype i = 0; i < m_file.threads.size(); ++i)
            execution->threads[i] = thread(m_file.threads[i], selector);
        execution->exception = exception();
        return execution;
    }

    Faultledger__Session__Event__Application__Execution__Signal *signal() const
    {
        auto *signal = m_arena.make<Faultledger__Session__Event__Application__Execution__Signal>(
            faultledger__session__event__application__execution__signal__init);
        // The "signal" section takes precedence when it has a name; otherwise "mach_exception"
        // fills the same three fields.
        if (m_file.value("signal", "name").isValid()) {
            signal->name = m_arena.text(m_file.text("signal", "name"));
            signal->code = m_arena.text(m_file.text("signal", "code_name"));
            signal->address = m_file.number("signal", "address");
        } else {
            signal->name = m_arena.text(m_file.text("mach_exception", "name"));
            const QVariant codeName = m_file.value("mach_exception", "code_name");
            // Without a code name the numeric code is sent as decimal text, so code 1 becomes "1".
            // If the record has neither section, the name is empty, the code "0" and the address
            // 0.
            signal->code = m_arena.text(codeName.isValid()
                    ? codeName.toString()
                    : QString::number(m_file.number("mach_exception", "code")));
            signal->address = m_file.number("mach_exception", "subcode");
        }
        return signal;
    }

    BinaryImage *binaryImage(const QVariantMap &image, int arch) const
    {
        auto *binary = m_arena.make<BinaryImage>(
            faultledger__session__event__application__execution__binary_image__init);
        binary->base_address = toNumber(image.value(QStringLiteral("address")));
        binary->size = toNumber(image.value(QStringLiteral("size")));
        binary->name = m_arena.text(image.value(QStringLiteral("path")).toString());
        binary->has_uuid = true;
        // The UUID is sent as the bytes of its lower-case text, not as 16 binary bytes.
        binary->uuid
            = m_arena.bytes(image.value(QStringLiteral("uuid")).toString().toLower().toUtf8());
        binary->has_arch = true;
        binary->arch = static_cast<Faultledger__Architecture>(arch);
        return binary;
    }

    // The crashed thread names the selector that was being sent, when the record has one.
    Thread *thread(const FLGThread &source, const QString &selector) const
    {
        Thread *thread = m_arena.make<Thread>(
            faultledger__session__event__application__execution__thread__init);
        // Empty names stay null, so an unnamed thread carries no name field at all.
        if (!source.pthreadName.isEmpty())
            thread->name = m_arena.text(source.pthreadName);
        if (!source.dispatchQueueName.isEmpty())
            thread->alternate_name = m_arena.text(source.dispatchQueueName);
        thread->importance = source.importance;
        if (source.crashed() && !selector.isEmpty())
            thread->objc_selector_name = m_arena.text(selector);
        // Taken from the same list as the array on the next line; the two must stay in step.
        thread->n_frames = static_cast<size_t>(source.frames.size());
        thread->frames = populatePbufFrames(m_arena, source.frames);
        return thread;
    }

    // Always present; filled only when an exception was recorded with a name.
    Faultledger__Session__Event__Application__Execution__Exception *exception() const
    {
        auto *exception
            = m_arena.make<Faultledger__Session__Event__Application__Execution__Exception>(
                faultledger__session__event__application__execution__exception__init);
        if (m_file.value("exception", "name").isValid()) {
            exception->type = m_arena.text(m_file.text("exception", "name"));
            // FLGExceptionHandler stores the reason percent-escaped. One that can't be decoded is
            // sent as stored, since a raw reason tells more than an empty one.
            exception->reason = m_arena.text(FLGPercentUnescape(m_file.text("exception", "reason"))
                                                 .value_or(m_file.text("exception", "reason")));
            // The optional is unset if no symbolication has run or the backtrace was empty; the
            // report then has an exception without frames.
            const QList<FLGStackFrame> frames
                = m_file.exceptionFrames.value_or(QList<FLGStackFrame>());
            exception->n_frames = static_cast<size_t>(frames.size());
            exception->frames = populatePbufFrames(m_arena, frames);
        }
        return exception;
    }

    const FLGCrashFile &m_file;
    Arena &m_arena;
};

QByteArray FLGCrashFile::packedReport() const
{
    // An empty array stands for "no report", and writeFLGFileToPath tests for it.
    if (!isValid())
        return {};
    // Declared before the packer and destroyed after the return value is built, so the whole tree
    // is alive during packing.
    Arena arena;
    return FLGReportPacker(*this, arena).pack();
}

// Replaces the file at the path with the packed report. True means that each byte was accepted by
// write().
bool FLGCrashFile::writeFLGFileToPath(const QString &path) const
{
    if (!isValid())
        return false;
    const QByteArray packed = packedReport();
    if (packed.isEmpty()) {
        FLGDebugLog(
            "[Faultledger] [CrashFile] Unable to allocate buffer to seralize protobuf file");
        return false;
    }
    // An existing file is emptied first, so remains of a longer, older report can't follow the new
    // bytes. The mode 0644 is further limited by the process umask.
    const int fd
        = open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed open also ends up as -1, so the one comparison below covers it together with a
    // failed write.
    const ssize_t written
        = fd >= 0 ? write(fd, packed.constData(), static_cast<size_t>(packed.size())) : -1;
    // Read before close(), which may set errno itself and hide the cause that is logged below.
    const int error = errno;
    if (fd >= 0)
        close(fd);
    // A short write counts as a failure as well: 100 of 300 bytes would not parse as a report.
    if (written != packed.size()) {
        FLGDebugLog("[Faultledger] Protobuf write failed.  Wrote %zd/%zd (%d)", qint64(written),
            qint64(packed.size()), error);
        return false;
    }
    return true;
}
