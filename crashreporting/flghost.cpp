/*
 * Gathers facts about the machine, the process, the executable and the loaded ELF images, and
 * offers the text and hash helpers used to format them. The three DataInit functions fill the
 * read-only context once with duplicated C strings; many of the getters later read from there and
 * return an empty or default value until the context is ready. FLGHostDataInit also settles the
 * installation UUID, whose creation decides whether an install event is due. Image and symbol
 * lookups work from header addresses and build UUIDs, and stand apart from the context.
 */
#include "crashreporting/flghost.h"

#include "crashreporting/flgcontext.h"
#include "crashreporting/flgdebug.h"
#include "crashreporting/flgelf.h"
#include "crashreporting/flgsafe.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <gnu/libc-version.h>
#include <link.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace
{

const char *installationUUIDKey = "com.faultledger.iuuid";
std::atomic<bool> installationCreatedThisRun { false };

// Guards the getters that read the context, so they can be called before setup and then return
// their fallback.
bool contextReady()
{
    return FLGContextIsInitialized() && FLGContextShared.readonly;
}

QString readTrimmedFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// A process that has already exited, or whose entry cannot be read, is reported as "unknown".
QString procName(qint64 pid)
{
    const QString name = readTrimmedFile(QStringLiteral("/proc/%1/comm").arg(pid));
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

QString withoutQuotesAndBackslashes(QString text)
{
    text.remove(QLatin1Char('\\'));
    text.remove(QLatin1Char('"'));
    return text;
}

// Maps a null field to a null QString, so absent facts such as an unreadable model come out as
// empty text.
QString fromContext(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// Host ------------------------------------------------------------------------------------

QString FLGHostInstallationUUID()
{
    static QMutex mutex;
    // The lock spans the lookup and the creation, so two threads asking for the first time cannot
    // store two different UUIDs.
    QMutexLocker locker(&mutex);
    vx::UserDefaults &defaults = vx::UserDefaults::standard();
    QString uuid = defaults.stringForKey(QString::fromLatin1(installationUUIDKey));
    if (uuid.isEmpty()) {
        uuid = FLGGenerateUUIDString();
        defaults.setObject(uuid, QString::fromLatin1(installationUUIDKey));
        defaults.synchronize();
        // Set only when a new UUID was made. It lasts for this process alone, so a later start
        // that finds the stored UUID does not ask for an install event.
        installationCreatedThisRun = true;
    }
    return uuid;
}

bool FLGHostShouldGenerateInstallEvent()
{
    return installationCreatedThisRun;
}

void FLGHostResetInstallationStateForTesting()
{
    installationCreatedThisRun = false;
}

QString FLGHostHardwareUUID()
{
    // The second path is tried when the first is missing or does not hold exactly 32 hex digits.
    // The digits are grouped 8-4-4-4-12 in upper case: 0123456789abcdef0123456789abcdef becomes
    // 01234567-89AB-CDEF-0123-456789ABCDEF.
    for (const char *path : { "/etc/machine-id", "/var/lib/dbus/machine-id" }) {
        const QString id = readTrimmedFile(QString::fromLatin1(path));
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{32}$"));
        if (hex.match(id).hasMatch()) {
            const QString upper = id.toUpper();
            return upper.mid(0, 8) + u'-' + upper.mid(8, 4) + u'-' + upper.mid(12, 4) + u'-'
                + upper.mid(16, 4) + u'-' + upper.mid(20);
        }
    }
    return {};
}

QString FLGHostGetOSVersion()
{
    utsname name;
    if (uname(&name) != 0)
        return {};
    const char *cursor = name.release;
    uint64_t parts[3] = { 0, 0, 0 };
    // Reads up to three dotted numbers and stops at the first other character, leaving the rest at
    // 0: "6.8.0-45-generic" gives 6.8.0 and "6.10-rc1" gives 6.10.0. The result is empty only when
    // uname fails.
    for (int i = 0; i < 3; ++i) {
        if (*cursor < '0' || *cursor > '9')
            break;
        parts[i] = FLGSafeParseUInt64(&cursor);
        if (*cursor != '.')
            break;
        ++cursor;
    }
    return QStringLiteral("%1.%2.%3").arg(parts[0]).arg(parts[1]).arg(parts[2]);
}

QString FLGHostGetOSBuild()
{
    utsname name;
    return uname(&name) == 0 ? QString::fromUtf8(name.release) : QString();
}

QString FLGHostGetOSVersionNameWithOSVersion()
{
    if (!contextReady())
        return {};
    const FLGHostData &host = FLGContextShared.readonly->host;
    return withoutQuotesAndBackslashes(
        fromContext(host.osVersion) + u'/' + fromContext(host.osBuild));
}

QString FLGHostGetModel()
{
    if (!contextReady())
        return {};
    return withoutQuotesAndBackslashes(fromContext(FLGContextShared.readonly->host.model));
}

// Combines independent bits: a debugger and a preloaded library together give 4 + 32 = 36. The
// debugger and preload bits reflect the moment FLGProcessDataInit ran, not the time of this call.
uint32_t FLGHostState()
{
    if (!contextReady())
        return 0;
    const FLGReadonlyContext *context = FLGContextShared.readonly;
    uint32_t state = 0;
    if (context->host.jailbroken)
        state |= 2;
    if (context->process.debugger)
        state |= 4;
    if (context->process.dyldInsert)
        state |= 32;
    return state;
}

uint32_t FLGHostGetNormalizedOSVersion()
{
    const QStringList parts = FLGHostGetOSVersion().split(u'.');
    if (parts.size() < 2 || parts[0].toInt() != 10)
        return 0;
    const int minor = parts[1].toInt();
    // Version 10.7 maps to 1070. A minor number outside 6 to 9, or a major number other than 10,
    // gives 0.
    return minor >= 6 && minor <= 9 ? static_cast<uint32_t>(1000 + minor * 10) : 0;
}

size_t FLGHostGetPageSize()
{
    const long page = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which would turn into a huge size if it were cast.
    if (page <= 0) {
        FLGSafeLogToStderr("sysconf failed while trying to get the page size\n");
        return 4096;
    }
    return static_cast<size_t>(page);
}

QString FLGHostAppExtensionPointIdentifier()
{
    const QVariant extension
        = vx::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("NSExtension"));
    // A missing entry is the ordinary case for an application and returns quietly. An entry of the
    // wrong type is logged, and so is a dictionary without the identifier, because its invalid
    // value is not a string either.
    if (!extension.isValid())
        return {};
    if (extension.typeId() != QMetaType::QVariantMap) {
        FLGDebugLog("[Faultledger] NSExtension Info.plist entry is mal-formed");
        return {};
    }
    const QVariant point = extension.toMap().value(QStringLiteral("NSExtensionPointIdentifier"));
    if (point.typeId() != QMetaType::QString) {
        FLGDebugLog("[Faultledger] NSExtensionPointIdentifier Info.plist entry is mal-formed");
        return {};
    }
    return point.toString();
}

bool FLGHostIsAppExtension()
{
    return !FLGHostAppExtensionPointIdentifier().isEmpty();
}

bool FLGIsSignedForDistribution()
{
    return FLGHostGetFeatureSwitchValue(
        QStringLiteral("FaultledgerSignedForDistribution"), vx::Bundle::main().infoDictionary());
}

// 4 is what FLGExecutableGetDeliveryMechansim returns for an encrypted executable.
bool FLGBetaIsSupported()
{
    return !FLGHostIsAppExtension() && FLGIsSignedForDistribution()
        && FLGExecutableGetDeliveryMechansim() != 4;
}

QString FLGHostCustomEndpoint(const QVariantMap &infoDictionary)
{
    const QVariant value = infoDictionary.value(QStringLiteral("FaultledgerAPIEndpoint"));
    // The information dictionary wins over the environment; an empty string or a value of another
    // type there falls through to the variable.
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
        return value.toString();
    return qEnvironmentVariable("FaultledgerAPIEndpoint");
}

bool FLGHostGetFeatureSwitchValue(const QString &key, const QVariantMap &dictionary)
{
    const QVariant value = dictionary.value(key);
    // Only a real boolean turns a switch on. The text "true" or the number 1 counts as off, as
    // does a missing key.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool FLGHostConversionTrackingIsEnabled()
{
    return contextReady() && FLGContextShared.readonly->conversionTracking;
}

uint64_t FLGHostGetiTunesMetadataItemId()
{
    // Zero doubles as "not known yet": an id that was found is kept for the life of the process,
    // while a failed lookup is repeated on the next call.
    static std::atomic<uint64_t> cached { 0 };
    if (cached)
        return cached;
    // The store's metadata file lies beside the installed application's resources.
    const QString path = QDir(vx::Bundle::main().resourcePath())
                             .filePath(QStringLiteral("../iTunesMetadata.plist"));
    const QVariant metadata = QFile::exists(path) ? vx::PropertyList::readFile(path) : QVariant();
    if (metadata.typeId() == QMetaType::QVariantMap) {
        vx::log("[CT] iTunesMetadata loaded.");
        const QVariant item = metadata.toMap().value(QStringLiteral("itemId"));
        // A string would pass canConvert, so it is excluded separately; only values stored as
        // other types are accepted.
        if (item.canConvert<quint64>() && item.typeId() != QMetaType::QString) {
            vx::log("[CT] itemId %@.", item.toString());
            cached = item.toULongLong();
        }
    } else {
        // The information dictionary is consulted only when the metadata file gave no dictionary
        // at all, not when the dictionary merely lacks an itemId.
        vx::log("[CT] Checking value of %@.", QStringLiteral("FaultledgerConversionId"));
        const QVariant id = vx::Bundle::main().objectForInfoDictionaryKey(
            QStringLiteral("FaultledgerConversionId"));
        if (id.isValid() && id.typeId() != QMetaType::QString)
            cached = id.toULongLong();
    }
    return cached;
}

// Expects storagePath and identifierCollection to be set already if the caller wants to influence
// them: a given path is kept, and the collection flags decide whether the hardware UUID is read.
void FLGHostDataInit(FLGReadonlyContext *context)
{
    FLGHostData &host = context->host;
    // Zeroed first, so that a failing uname leaves an empty machine name instead of stray bytes.
    utsname name {};
    uname(&name);

    QString model = readTrimmedFile(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    host.model = model.isEmpty() ? nullptr : FLGDupQString(model);
    host.machine = FLGDupString(name.machine);
    host.locale = FLGDupQString(QLocale::system().name());
    host.osBuild = FLGDupQString(FLGHostGetOSBuild());
    const QString version = FLGHostGetOSVersion();
    if (version.isEmpty())
        FLGDebugLog("[Faultledger] [Host] Unable to determine OS version");
    host.osVersion = FLGDupQString(version);
    host.platform = FLGDupString("Linux");
    host.platformCode = 5; // LINUX in the report's platform numbers
    // May be 0 when the number of hardware threads cannot be determined.
    host.cores = std::thread::hardware_concurrency();

    QString cpu;
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : cpuinfo.readAll().split('\n')) {
            // The first processor's line stands for the whole machine. Some architectures have no
            // such line, and cpu then ends up null.
            if (line.startsWith("model name")) {
                cpu = QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
                break;
            }
        }
    }
    host.cpu = cpu.isEmpty() ? nullptr : FLGDupQString(cpu);
    host.jailbroken = 0;
    host.vendorInternal = false;
    // Falls back to the home directory when the documents location is unknown or does not exist on
    // disk.
    if (!host.storagePath) {
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documents.isEmpty() || !QDir(documents).exists())
            documents = QDir::homePath();
        host.storagePath = FLGDupQString(documents);
    }
    // Bit 0 of identifierCollection permits the hardware identifier. Without it, neither
    // hardwareUUID nor deviceId is assigned here.
    if (host.identifierCollection & 1) {
        const QString hardware = FLGHostHardwareUUID();
        host.hardwareUUID = hardware.isEmpty() ? nullptr : FLGDupQString(hardware);
        // Both fields share one string, so it must not be released through each of them.
        context->identity.deviceId = host.hardwareUUID;
    }
    // On a first run this creates and stores the UUID, which is what makes
    // FLGHostShouldGenerateInstallEvent return true afterwards.
    context->identity.installId = FLGDupQString(FLGHostInstallationUUID());
}

// Process ---------------------------------------------------------------------------------

bool FLGProcessDebuggerAttached()
{
    char status[4096];
    if (FLGSafeReadSmallFile("/proc/self/status", status, sizeof(status)) < 0) {
        FLGSafeLogToStderr("unable to read the process status while looking for a tracer\n");
        return false;
    }
    // The kernel writes the tracer's process id after this label, with 0 meaning none, so any
    // nonzero number counts as a debugger. A missing label or an unreadable file counts as not
    // attached.
    const char *tracer = strstr(status, "TracerPid:");
    if (!tracer)
        return false;
    tracer += strlen("TracerPid:");
    while (*tracer == ' ' || *tracer == '\t')
        ++tracer;
    return FLGSafeParseUInt64(&tracer) != 0;
}

void FLGProcessDataInit(FLGReadonlyContext *context)
{
    FLGProcessData &process = context->process;
    process.pid = static_cast<uint64_t>(getpid());
    process.name = FLGDupQString(procName(getpid()));
    process.parentPid = static_cast<uint64_t>(getppid());
    process.parentName = FLGDupQString(procName(getppid()));
    process.debugger = FLGProcessDebuggerAttached();
    const char *preload = getenv("LD_PRELOAD");
    // A variable that is set but empty preloads nothing, so it does not count.
    process.dyldInsert = preload && *preload;
}

// Takes a snapshot of the processes listed under /proc and replaces the list held in the writable
// context. If nothing was found or memory runs out, the previous list stays in place.
void FLGProcessUpdateExteralProcesses()
{
    if (!FLGContextShared.writable)
        return;
    QList<FLGExternalProcess> found;
    const QStringList entries
        = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // Entries such as "self" or "sys" are not process ids and are skipped.
        if (!numeric)
            continue;
        FLGExternalProcess process {};
        process.pid = static_cast<uint64_t>(pid);
        const QByteArray name = readTrimmedFile(QStringLiteral("/proc/%1/comm").arg(pid)).toUtf8();
        // The structure was zeroed and the last byte is never written, so a longer name is cut and
        // still ends in a NUL.
        strncpy(process.name, name.constData(), sizeof(process.name) - 1);
        found.append(process);
    }
    // Has to come before the size is computed, which subtracts one from the count.
    if (found.isEmpty())
        return;
    // The list type already has room for one process, so three processes need the list plus two
    // more entries.
    const size_t bytes
        = sizeof(FLGExternalProcessList) + (found.size() - 1) * sizeof(FLGExternalProcess);
    auto *list = static_cast<FLGExternalProcessList *>(malloc(bytes));
    if (!list)
        return;
    list->count = static_cast<size_t>(found.size());
    std::copy(found.cbegin(), found.cend(), list->processes);
    // The list is complete before the exchange, so a reader picks up either the old pointer or the
    // finished new one. The old list goes to free, so every list stored here must come from
    // malloc.
    free(FLGContextShared.writable->externalProcesses.exchange(list));
}

// Executable ------------------------------------------------------------------------------

const char *FLGExecutableArchitectureName()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "i386";
#else
    return "unknown";
#endif
}

// Describes the running program from two sources: size and uuid come from the image mapped in
// memory, while archs, uuids and minimumOSVersion come from the file on disk. If the file cannot
// be read, the two lists stay empty and the minimum stays 0.0.0.
void FLGExecutableDataInit(FLGReadonlyContext *context)
{
    FLGExecutableData &executable = context->executable;
    const QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    executable.path = FLGDupQString(path);
    executable.header = FLGElfMainHeader();
    FLGImageInfo image {};
    if (executable.header && FLGElfSafeInspectImage(executable.header, &image)) {
        executable.size = image.size;
        executable.hasUUID = image.hasUUID;
        memcpy(executable.uuid, image.uuid, sizeof(image.uuid));
    }
    executable.encrypted = false;
    executable.bundleId = FLGDupQString(FLGExecutableGetBundleIdentifier());
    executable.version = FLGDupQString(FLGExecutableGetBundleVersion());
    executable.displayVersion = FLGDupQString(FLGExecutableGetShortBundleVersion());
    executable.applicationName = FLGDupQString(FLGExecutableGetApplicationName());
    executable.architecture = FLGDupString(FLGExecutableArchitectureName());

    // An ELF file holds one slice.
    QString archs, uuids, minimum = QStringLiteral("0.0.0");
    FLGElfFile file;
    if (FLGElfFileInitWithPath(&file, QFile::encodeName(path).constData())) {
        uint8_t uuid[16];
        // Architecture and UUID are set together, which keeps the two lists the same length for
        // FLGExecutableGetExecutableSlices.
        if (FLGElfFileGetUUID(&file, uuid)) {
            archs = QString::fromLatin1(FLGElfArchitectureName(FLGElfFileMachine(&file)));
            uuids = FLGUUIDToNSString(uuid);
        }
        // The version is packed with the major number above bit 16 and one byte each for minor and
        // patch: 0x30200 unpacks to 3.2.0.
        const uint32_t version = FLGElfFileGetMinimumOSVersion(&file);
        minimum = QStringLiteral("%1.%2.%3")
                      .arg(version >> 16)
                      .arg((version >> 8) & 0xff)
                      .arg(version & 0xff);
        FLGElfFileDestroy(&file);
    }
    executable.archs = FLGDupQString(archs);
    executable.uuids = FLGDupQString(uuids);
    executable.minimumOSVersion = FLGDupQString(minimum);
    // The C library the executable was built against.
    executable.builtSDKVersion
        = FLGDupQString(QStringLiteral("%1.%2.0").arg(__GLIBC__).arg(__GLIBC_MINOR__));
}

QString FLGExecutableGetBundleIdentifier()
{
    QString identifier = vx::Bundle::main().identifier();
    // Slashes are replaced so that the identifier can serve as a single path component: a/b
    // becomes a_b.
    identifier.replace(u'/', u'_');
    return identifier;
}

QString FLGExecutableGetBundleVersion()
{
    // The application's own version stands in when the information file has none.
    const QString version = vx::Bundle::main().version();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

QString FLGExecutableGetShortBundleVersion()
{
    const QString version = vx::Bundle::main().shortVersion();
    return version.isEmpty() ? QStringLiteral("0.0") : version;
}

QString FLGExecutableGetApplicationName()
{
    // The first nonempty value wins, so the bundle version serves as the name only when neither
    // name is present.
    for (const char *key : { "CFBundleDisplayName", "CFBundleName", "CFBundleVersion" }) {
        const QString value
            = vx::Bundle::main().objectForInfoDictionaryKey(QString::fromLatin1(key)).toString();
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("0");
}

QMap<QString, QString> FLGExecutableGetExecutableSlices()
{
    if (!contextReady())
        return {};
    const FLGExecutableData &executable = FLGContextShared.readonly->executable;
    // An empty archs has to be caught here, because splitting empty text yields one empty element
    // and would produce a slice without a name.
    if (!executable.archs || !executable.uuids || !*executable.archs)
        return {};
    const QStringList archs = QString::fromUtf8(executable.archs).split(u':');
    const QStringList uuids = QString::fromUtf8(executable.uuids).split(u':');
    // The lists are matched by position, so lists of different length are rejected as a whole.
    if (archs.size() != uuids.size())
        return {};
    QMap<QString, QString> slices;
    for (qsizetype i = 0; i < archs.size(); ++i)
        slices.insert(archs[i], uuids[i]);
    return slices;
}

QString FLGExecutableGetMinimumSDKVersion()
{
    return contextReady() ? fromContext(FLGContextShared.readonly->executable.minimumOSVersion)
                          : QStringLiteral("0.0.0");
}

QString FLGExecutableGetBuiltSDKVersion()
{
    return contextReady() ? fromContext(FLGContextShared.readonly->executable.builtSDKVersion)
                          : QStringLiteral("0.0.0");
}

// Returns 0 before the context is ready, 4 for an encrypted executable, 3 when the distribution
// switch is on and 1 otherwise.
int FLGExecutableGetDeliveryMechansim()
{
    if (!contextReady())
        return 0;
    if (FLGContextShared.readonly->executable.encrypted)
        return 4;
    return FLGIsSignedForDistribution() ? 3 : 1;
}

QString FLGHostNetworkHardwareAddress()
{
    // Returns the first usable address in the order Qt lists the interfaces, so the answer can
    // change when interfaces come and go. Interfaces without a hardware address, or with all
    // zeros, are passed over.
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QString address = interface.hardwareAddress().toLower();
        if (!address.isEmpty() && address != QLatin1String("00:00:00:00:00:00"))
            return address;
    }
    return {};
}

// Binary images ---------------------------------------------------------------------------

namespace
{

// Finds where file offset 0 is mapped, using the first loadable segment. With a load base of
// 0x10000, a segment address of 0x3000 and a file offset of 0x1000, the header lies at 0x12000. An
// image without a loadable segment gives 0.
uintptr_t headerOfLoadedImage(const dl_phdr_info *info)
{
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD)
            return info->dlpi_addr + info->dlpi_phdr[i].p_vaddr - info->dlpi_phdr[i].p_offset;
    return 0;
}

} // namespace

// Maps each build UUID, as 32 lower-case hex digits, to the header address of its image in this
// process. Images without a UUID are left out.
QMap<QString, quint64> FLGBinaryImageMap()
{
    QMap<QString, quint64> map;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            const uintptr_t header = headerOfLoadedImage(info);
            FLGImageInfo image {};
            if (header && FLGElfSafeInspectImage(header, &image) && image.hasUUID)
                static_cast<QMap<QString, quint64> *>(data)->insert(
                    FLGUUIDToNSString(image.uuid), header);
            // Zero tells dl_iterate_phdr to go on to the next image.
            return 0;
        },
        &map);
    return map;
}

// The counterpart of FLGBinaryImageMap: turns one of its header addresses back into a path. The
// result is empty if no loaded image starts there.
QByteArray FLGLoadedImagePath(quint64 header)
{
    struct Search {
        uintptr_t header;
        QByteArray path;
    } search { uintptr_t(header), {} };
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *search = static_cast<Search *>(data);
            if (headerOfLoadedImage(info) != search->header)
                return 0;
            // The main program's entry has no name.
            search->path = info->dlpi_name && *info->dlpi_name ? QByteArray(info->dlpi_name)
                                                               : QByteArray("/proc/self/exe");
            // A nonzero result ends the iteration at the match.
            return 1;
        },
        &search);
    return search.path;
}

// Looks up the symbol covering an offset counted from the image's header. Both outputs are written
// only on success. A nonempty uuid must come without dashes, as FLGNormalizeUUID leaves it, or it
// cannot match the file's.
bool FLGElfSymbolInFile(const QByteArray &path, const QString &uuid, quint64 offset, QString *name,
    quint64 *symbolOffset)
{
    if (path.isEmpty())
        return false;
    static QMutex mutex;
    static QHash<QByteArray, FLGElfFile *> files;
    // Held for the whole lookup, because the opened files are shared between callers and the
    // reference into the hash must not be moved by another insertion.
    const QMutexLocker locker(&mutex);
    FLGElfFile *&file = files[path];
    if (!file) {
        file = new FLGElfFile;
        if (!FLGElfFileInitWithPath(file, path.constData()))
            *file = FLGElfFile {};
    }
    if (!file->bytes)
        return false;
    if (!uuid.isEmpty()) {
        uint8_t fileUUID[16];
        if (!FLGElfFileGetUUID(file, fileUUID) || FLGUUIDToNSString(fileUUID) != uuid.toLower())
            return false; // another build of the file than the one that crashed
    }
    // Converts between offsets from the header and the addresses used in the file's symbols. With
    // the header at 0x400000, offset 0x1234 is looked up as 0x401234, and a symbol starting at
    // 0x401200 is reported as 0x1200.
    const uint64_t headerAddress = FLGElfFileAddressOfHeaderOffset(file, 0);
    const char *found = nullptr;
    uint64_t start = 0;
    if (!FLGElfFileSymbolForAddress(file, headerAddress + offset, &found, &start))
        return false;
    *name = QString::fromUtf8(found);
    *symbolOffset = start - headerAddress;
    return true;
}

// Text and hash helpers -------------------------------------------------------------------

QString FLGNSDataToNSString(const QByteArray &data)
{
    return QString::fromLatin1(data.toHex());
}

QString FLGUUIDToNSString(const uint8_t uuid[16])
{
    return FLGNSDataToNSString(QByteArray(reinterpret_cast<const char *>(uuid), 16));
}

// SHA-1 gives 20 bytes, hence 40 lower-case hex digits.
QString FLGHashBytes(const QByteArray &bytes)
{
    return FLGNSDataToNSString(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1));
}

QString FLGHashNSString(const QString &text)
{
    return FLGHashBytes(text.toUtf8());
}

QString FLGHashSaltedNSString(const QString &salt, const QString &text)
{
    return FLGHashNSString(salt + text);
}

// Gives the dashed upper-case form; FLGNormalizeUUID turns it into the plain lower-case form that
// FLGUUIDToNSString produces.
QString FLGGenerateUUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString FLGNormalizeUUID(const QString &uuid)
{
    QString normalized = uuid;
    normalized.remove(u'-');
    return normalized.toLower();
}

// Replaces the scheme, host and port of a URL with the endpoint, which must therefore bring its
// own scheme. An empty or invalid URL, or one without a host, gives empty text.
QString FLGSwapCustomEndpointInNSString(const QString &url, const QString &endpoint)
{
    if (url.isEmpty())
        return {};
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return {};
    // Everything after the host (and its port) is kept.
    const qsizetype hostStart = url.indexOf(parsed.host(), url.indexOf(QStringLiteral("://")) + 3);
    qsizetype rest = hostStart + parsed.host().size();
    if (parsed.port() != -1)
        rest = url.indexOf(u':', rest) + 1 + QString::number(parsed.port()).size();
    return endpoint + url.mid(rest);
}

const char *FLGDupQString(const QString &text)
{
    // The UTF-8 bytes last only until this statement ends, so the returned pointer has to be
    // FLGDupString's own copy. A null QString arrives there as empty text, not as a null pointer,
    // which is why callers pass nullptr themselves for a missing fact.
    return FLGDupString(text.toUtf8().constData());
}
