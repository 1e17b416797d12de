#pragma once

// Facts about the machine, the running executable and its bundle, and the small text and
// hash helpers the SDK shares. Routines that read the crash context answer "nothing" until
// it is initialised.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>

struct FLGReadonlyContext;

// Host ------------------------------------------------------------------------------------

// Fills the host block; sets the context's install id (and the device id from the machine
// identifier when bit 0 of the identifier-collection set is on).
void FLGHostDataInit(FLGReadonlyContext *context);

// The installation identifier: the user default "com.faultledger.iuuid", created with a new
// random UUID the first time; FLGHostShouldGenerateInstallEvent is true only in the run that
// created it.
QString FLGHostInstallationUUID();
bool FLGHostShouldGenerateInstallEvent();
void FLGHostResetInstallationStateForTesting();

// The machine identifier (/etc/machine-id, else the D-Bus one) as an upper-case UUID text;
// empty when there is none.
QString FLGHostHardwareUUID();
QString FLGHostGetOSVersion(); // "%d.%d.%d" of the kernel release
QString FLGHostGetOSBuild(); // the kernel release
QString FLGHostGetOSVersionNameWithOSVersion();
QString FLGHostGetModel();
// Device-state bits: 2 jailbroken, 4 debugger attached at start, 32 a preloaded library.
uint32_t FLGHostState();
uint32_t FLGHostGetNormalizedOSVersion();
size_t FLGHostGetPageSize();
QString FLGHostAppExtensionPointIdentifier();
bool FLGHostIsAppExtension();
bool FLGIsSignedForDistribution();
bool FLGBetaIsSupported();
// "FaultledgerAPIEndpoint" of the information dictionary, else of the environment.
QString FLGHostCustomEndpoint(const QVariantMap &infoDictionary);
bool FLGHostGetFeatureSwitchValue(const QString &key, const QVariantMap &dictionary);
bool FLGHostConversionTrackingIsEnabled();
uint64_t FLGHostGetiTunesMetadataItemId();

// Process ---------------------------------------------------------------------------------

bool FLGProcessDebuggerAttached();
void FLGProcessDataInit(FLGReadonlyContext *context);
// Replaces the context's list of other running processes with a fresh snapshot.
void FLGProcessUpdateExteralProcesses();

// Executable ------------------------------------------------------------------------------

void FLGExecutableDataInit(FLGReadonlyContext *context);
QString FLGExecutableGetBundleIdentifier();
QString FLGExecutableGetBundleVersion();
QString FLGExecutableGetShortBundleVersion();
QString FLGExecutableGetApplicationName();
// Architecture name to slice UUID text; empty when unknown.
QMap<QString, QString> FLGExecutableGetExecutableSlices();
QString FLGExecutableGetMinimumSDKVersion();
QString FLGExecutableGetBuiltSDKVersion();
// 4 App Store (encrypted), 3 signed for distribution, 1 developer; 0 before the context.
int FLGExecutableGetDeliveryMechansim();
// The running executable's architecture name.
const char *FLGExecutableArchitectureName();

// The hardware address of the first network interface that has one ("aa:bb:..."), else empty.
QString FLGHostNetworkHardwareAddress();

// Binary images ---------------------------------------------------------------------------

// UUID text (32 lower-case hex digits) to header address of every loaded image.
QMap<QString, quint64> FLGBinaryImageMap();
// The path of the loaded image whose ELF header is at `header` ("/proc/self/exe" for the main
// program); empty when no image starts there.
QByteArray FLGLoadedImagePath(quint64 header);
// The symbol covering the byte `offset` bytes past the ELF header of the image file at `path`
// (.symtab, else .dynsym), when the file's build-id matches `uuid` (32 hex digits; empty
// accepts any). `symbolOffset` is the symbol's own distance from the header. Files stay mapped
// for the rest of the process once read.
bool FLGElfSymbolInFile(const QByteArray &path, const QString &uuid, quint64 offset, QString *name,
    quint64 *symbolOffset);

// Text and hash helpers -------------------------------------------------------------------

QString FLGNSDataToNSString(const QByteArray &data);
QString FLGUUIDToNSString(const uint8_t uuid[16]);
QString FLGHashBytes(const QByteArray &bytes);
QString FLGHashNSString(const QString &text);
QString FLGHashSaltedNSString(const QString &salt, const QString &text);
QString FLGGenerateUUIDString();
QString FLGNormalizeUUID(const QString &uuid);
QString FLGSwapCustomEndpointInNSString(const QString &url, const QString &endpoint);
const char *FLGDupQString(const QString &text);
