#pragma once

#include "platform/core/range.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

// Small helpers shared by the suite's applications. Failures are written to the system log;
// none is reported to the caller beyond the results listed.
//
// There is no AppleScript engine on this system: doAppleScript() and runAppleScriptFile()
// log "AppleScript is not available on this system" and answer their failure result.
class Utilities
{
public:
    // A rectangle of a's size centred on b's centre.
    static QRectF rq_CenterRect(const QRectF &a, const QRectF &withinRect);

    // The bytes an event parameter carries: data as it is, text as UTF-8; empty otherwise.
    static QByteArray makeNSDataFromAEDesc(const QVariant &descriptor);

    // A property list read from XML or binary data; a null QVariant when it is none.
    static QVariant propertyListFromData(const QByteArray &data);
    // The property list as XML property-list data; empty for a value that is not one.
    static QByteArray dataFromPropertyList(const QVariant &propertyList);

    // Creates the folder with all missing parents; a failure is logged. Always true.
    static bool createFoldersInPath(const QString &path);

    // False, after the log lines of a script that did not run.
    static bool doAppleScript(const QString &script);
    static bool runAppleScriptFile(const QString &path);
    static bool runAppleScriptFile(const QString &path, const QStringList &additionalArguments);

    // Runs the tool with administrator rights through the system's authorization program
    // ("pkexec"), as an argument vector: no shell ever sees the tool or its arguments. True
    // when the tool ran and exited with status 0; waits for it to end.
    static bool runAuthorizedTool(const QString &toolPath, const QStringList &arguments);
    // The authorization program runAuthorizedTool() runs (by default "pkexec").
    static void setAuthorizationProgram(const QString &program);

    // One log line per UTF-16 unit: index, character and its hex value.
    static void PrintStringContents(const QString &string);

    // One dictionary {key = string} per string, in order.
    static QVariantList dictionaryArrayFromStringArray(
        const QStringList &strings, const QString &key = QStringLiteral("entry"));
    // The value under the key of each dictionary, in order (an empty string for a dictionary
    // without it).
    static QStringList stringArrayFromDictionaryArray(
        const QVariantList &dictionaries, const QString &key = QStringLiteral("entry"));

    // The string repeated count times; a count below 1 gives the string itself.
    static QString stringWithRepeating(const QString &string, qsizetype count);

    // The gaps between ascending, non-overlapping ranges within 0..length.
    static QList<vx::Range> invertedRangeArray(
        const QList<vx::Range> &ranges, qsizetype forStringLength);
};

// Event parameters: a text parameter holds the string; a text is read from a string or
// from UTF-8 data.
void RQUtil_CopyDescFromNSString(QVariant *descriptor, const QString &string);
QString RQUtil_NSStringFromAEDesc(const QVariant &descriptor);

// The running bundle's version packed as the platform packs it: major version in two BCD
// digits (bits 24-31), minor and bug-fix version in one BCD digit each (bits 20-23, 16-19),
// release stage (bits 8-15: 0x20 development, 0x40 alpha, 0x60 beta, 0x80 final) and the
// pre-release revision (bits 0-7). "7.0.1b3" packs as 0x07016003. 0 when the version cannot
// be read.
quint32 RQUtil_GetAppVersionValue();
QString RQUtil_GetAppVersionValueAsString(); // "%4x"
// The release-stage byte of the packed version.
quint32 RQUtil_CurrentSeries();
// The same packing for any version text; 0 when it is not of that form.
quint32 RQUtil_PackedVersion(const QString &version);

// Tests of the platform's release. Every feature they guard exists on this system, so they
// hold here.
bool RQUtil_IsLionOrLater();
bool RQUtil_IsMtnLionOrLater();
bool RQUtil_IsMavericksOrLater();
bool RQUtil_IsYosemiteOrLater();

bool RQUtil_IsBigEndian();
bool RQUtil_IsLittleEndian();

// The path with a leading "~" or "~user" expanded.
QString QFExpandedPath(const QString &path);
// Expands the tilde and creates the folder with all missing parents; true on success.
bool QFCreateFolderPath(const QString &path);

// Day numbers count whole days since 1 January 2000 (see NSDate's day numbers).
qint64 util_Today();
// The day of a date written "%Y-%m-%d %H:%M:%S", or "%Y-%m-%d" when the text is shorter than
// 12 characters, read in UTC so the day is the same in every time zone; nothing when the text
// is not such a date.
std::optional<qint64> util_DateForDateString(const QString &string);
// The day written "%b %d, %Y" ("Jan 05, 2001"). The day is formatted in UTC, so it prints as
// itself in every time zone.
QString util_StringForDays(qint64 day);
QString util_StringForDaysUniversal(qint64 day);
