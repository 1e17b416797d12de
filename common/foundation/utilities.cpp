/*
 * Collects independent helpers for geometry, property lists, folders, running tools, range lists,
 * version numbers, paths and day numbers. The one piece of state they share is the authorization
 * program's name, which a mutex guards. The version functions all work from the number
 * RQUtil_PackedVersion() builds, and the day functions leave the day arithmetic to DateUtilities.
 */
#include "common/foundation/utilities.h"

#include "common/foundation/dateutilities.h"
#include "common/foundation/stringutilities.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QMutex>
#include <QProcess>
#include <QSysInfo>
#include <QTimeZone>

#include <ctime>

#include <pwd.h>

namespace
{

const char *const NoAppleScript = "AppleScript is not available on this system";

QMutex &programMutex()
{
    static QMutex mutex;
    return mutex;
}

// Hands out a reference to the shared name, so callers hold programMutex() for as long as they use
// it.
QString &authorizationProgram()
{
    static QString program = QStringLiteral("pkexec");
    return program;
}

// Two BCD digits of a number below 100.
quint32 bcd(int value)
{
    // 47 gives 4 << 4 | 7, which is 0x47.
    return quint32((value / 10) << 4 | (value % 10));
}

} // namespace

QRectF Utilities::rq_CenterRect(const QRectF &a, const QRectF &withinRect)
{
    // A rectangle larger than withinRect is centred too and sticks out equally on opposite sides.
    const QPointF origin(withinRect.x() + withinRect.width() / 2 - a.width() / 2,
        withinRect.y() + withinRect.height() / 2 - a.height() / 2);
    return QRectF(origin, a.size());
}

QByteArray Utilities::makeNSDataFromAEDesc(const QVariant &descriptor)
{
    switch (descriptor.typeId()) {
    case QMetaType::QByteArray:
        return descriptor.toByteArray();
    case QMetaType::QString:
        return descriptor.toString().toUtf8();
    default:
        return {};
    }
}

QVariant Utilities::propertyListFromData(const QByteArray &data)
{
    return vx::PropertyList::read(data);
}

QByteArray Utilities::dataFromPropertyList(const QVariant &propertyList)
{
    return vx::PropertyList::write(propertyList, vx::PropertyList::Format::Xml);
}

bool Utilities::createFoldersInPath(const QString &path)
{
    // mkpath() also succeeds when the folder already exists, so that case is not logged. A caller
    // that needs the outcome can use QFCreateFolderPath(), which returns it.
    if (path.isEmpty() || !QDir().mkpath(path))
        vx::log("Error while trying to create folder: %@", path);
    return true;
}

bool Utilities::doAppleScript(const QString &script)
{
    Q_UNUSED(script)
    vx::log(NoAppleScript);
    return false;
}

bool Utilities::runAppleScriptFile(const QString &path)
{
    return runAppleScriptFile(path, {});
}

bool Utilities::runAppleScriptFile(const QString &path, const QStringList &additionalArguments)
{
    QVariantList arguments { path };
    for (const QString &argument : additionalArguments)
        arguments.append(argument);
    vx::log("arguments: %@", QVariant(arguments));
    vx::log(NoAppleScript);
    vx::log("runAppleScriptFile failed.");
    return false;
}

void Utilities::setAuthorizationProgram(const QString &program)
{
    QMutexLocker lock(&programMutex());
    authorizationProgram() = program;
}

bool Utilities::runAuthorizedTool(const QString &toolPath, const QStringList &arguments)
{
    QString program;
    {
        // The name is copied out so that the lock is not held while the tool runs. A change made
        // meanwhile applies from the next run on.
        QMutexLocker lock(&programMutex());
        program = authorizationProgram();
    }
    // The tool and each argument stay one argument each: nothing is joined or quoted, and no
    // shell runs with administrator rights.
    QProcess process;
    process.setProgram(program);
    // The authorization program takes the tool's path as its first argument, followed by the
    // tool's own arguments.
    process.setArguments(QStringList { toolPath } + arguments);
    // The tool's output goes straight to this process's standard output and error.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    // A timeout of -1 means no limit, here and for the end of the run, so the calling thread
    // blocks until the tool is done.
    if (!process.waitForStarted(-1)) {
        vx::log("runAuthorizedTool: cannot start %@: %@", program, process.errorString());
        return false;
    }
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // An exit code means nothing after a crash, so a crash is logged as -1.
        vx::log("runAuthorizedTool: %@ %@ failed (status %ld)", program, toolPath,
            qint64(process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1));
        return false;
    }
    return true;
}

void Utilities::PrintStringContents(const QString &string)
{
    for (qsizetype i = 0; i < string.size(); ++i) {
        const char16_t ch = string[i].unicode();
        // Control characters are logged as hex, so a line break in the string cannot split its log
        // line.
        if (ch < 32)
            vx::log("i=%ld\tch=[%x]\t(ch)=%x", qint64(i), quint64(ch), quint64(ch));
        else
            vx::log("i=%ld\tch=%c\t(ch)=%x", qint64(i), QChar(ch), quint64(ch));
    }
}

QVariantList Utilities::dictionaryArrayFromStringArray(
    const QStringList &strings, const QString &key)
{
    QVariantList dictionaries;
    for (const QString &s : strings)
        dictionaries.append(QVariantMap { { key, s } });
    return dictionaries;
}

QStringList Utilities::stringArrayFromDictionaryArray(
    const QVariantList &dictionaries, const QString &key)
{
    QStringList strings;
    // An entry that is not a dictionary also yields an empty string, so the result keeps the
    // length and positions of the input.
    for (const QVariant &d : dictionaries)
        strings.append(d.toMap().value(key).toString());
    return strings;
}

QString Utilities::stringWithRepeating(const QString &string, qsizetype count)
{
    return StringUtilities::stringByRepeating(string, count);
}

QList<vx::Range> Utilities::invertedRangeArray(
    const QList<vx::Range> &ranges, qsizetype forStringLength)
{
    QList<vx::Range> gaps;
    // Everything before position is already covered or reported as a gap. With length 10 and
    // ranges 2..5 and 7..8, the gaps are 0..2, 5..7 and 8..10.
    qsizetype position = 0;
    for (const vx::Range &range : ranges) {
        // Out-of-order or overlapping ranges never make a gap run backwards or past the end.
        const qsizetype start = std::min(range.location, forStringLength);
        if (start > position)
            gaps.append(vx::Range::fromBounds(position, start));
        // Taking the maximum keeps position from moving back for a range nested in an earlier one:
        // after 0..8, the range 2..4 leaves it at 8.
        position = std::max(position, std::min(range.end(), forStringLength));
    }
    if (position < forStringLength)
        gaps.append(vx::Range::fromBounds(position, forStringLength));
    return gaps;
}

void RQUtil_CopyDescFromNSString(QVariant *descriptor, const QString &string)
{
    if (descriptor)
        *descriptor = QVariant(string);
}

QString RQUtil_NSStringFromAEDesc(const QVariant &descriptor)
{
    switch (descriptor.typeId()) {
    case QMetaType::QString:
        return descriptor.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(descriptor.toByteArray());
    default:
        return {};
    }
}

quint32 RQUtil_PackedVersion(const QString &version)
{
    // major[.minor[.bugfix]][stage revision], the stage one of d, a, b, fc / f.
    qsizetype i = 0;
    // Reads decimal digits at the shared cursor i and fails when there are none or the value
    // exceeds the maximum. Checking after each digit also keeps a long run of digits from
    // overflowing the int. Digits of other scripts are refused, since subtracting '0' works for
    // ASCII alone.
    const auto number = [&](int maximum, int *out) {
        const qsizetype start = i;
        int value = 0;
        while (i < version.size() && version[i].isDigit() && version[i].unicode() < 0x80) {
            value = value * 10 + (version[i].unicode() - u'0');
            if (value > maximum)
                return false;
            ++i;
        }
        *out = value;
        return i > start;
    };
    int major = 0, minor = 0, bugfix = 0, revision = 0;
    // The limits match the packed fields: two decimal digits for the major version, one each for
    // minor and bugfix.
    if (!number(99, &major))
        return 0;
    if (i < version.size() && version[i] == u'.') {
        ++i;
        if (!number(9, &minor))
            return 0;
        if (i < version.size() && version[i] == u'.') {
            ++i;
            if (!number(9, &bugfix))
                return 0;
        }
    }
    // A version without a stage counts as final with revision 0, so "7.0.1" packs as 0x07018000.
    quint32 stage = 0x80;
    if (i < version.size()) {
        const QStringView rest = QStringView(version).mid(i);
        // Both "fc" and "f" keep the final stage byte. The longer form is tested first; otherwise
        // the "c" would be left where the revision number must start.
        qsizetype letters = 1;
        if (rest.startsWith(u'd'))
            stage = 0x20;
        else if (rest.startsWith(u'a'))
            stage = 0x40;
        else if (rest.startsWith(u'b'))
            stage = 0x60;
        else if (rest.startsWith(u"fc"))
            letters = 2;
        else if (!rest.startsWith(u'f'))
            return 0;
        i += letters;
        // A stage letter needs a revision, and nothing may follow it: "1.0b" and "1.0b3x" both
        // give 0.
        if (!number(255, &revision) || i != version.size())
            return 0;
    }
    // "12.3.4fc5" becomes 0x12000000 | 0x300000 | 0x40000 | 0x8000 | 5, which is 0x12348005.
    return bcd(major) << 24 | quint32(minor) << 20 | quint32(bugfix) << 16 | stage << 8
        | quint32(revision);
}

quint32 RQUtil_GetAppVersionValue()
{
    return RQUtil_PackedVersion(vx::Bundle::main().version());
}

QString RQUtil_GetAppVersionValueAsString()
{
    return vx::format("%4x", RQUtil_GetAppVersionValue());
}

quint32 RQUtil_CurrentSeries()
{
    // 0x07016003 gives 0x60. A version that cannot be read gives 0, which is none of the stage
    // bytes.
    return (RQUtil_GetAppVersionValue() >> 8) & 0xFF;
}

bool RQUtil_IsLionOrLater()
{
    return true;
}

bool RQUtil_IsMtnLionOrLater()
{
    return true;
}

bool RQUtil_IsMavericksOrLater()
{
    return true;
}

bool RQUtil_IsYosemiteOrLater()
{
    return true;
}

bool RQUtil_IsBigEndian()
{
    return QSysInfo::ByteOrder == QSysInfo::BigEndian;
}

bool RQUtil_IsLittleEndian()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian;
}

QString QFExpandedPath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    // For "~bob/x" the slash is at 4, so user is "bob" and rest is "/x". Without a slash, the
    // length -1 takes everything after the tilde.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    // The entry lives in storage owned by the C library that a later lookup may overwrite, so the
    // directory is copied into a QString right away.
    const struct passwd *entry = ::getpwnam(user.toLocal8Bit().constData());
    if (!entry || !entry->pw_dir)
        return path; // an unknown user: nothing to expand
    return QString::fromLocal8Bit(entry->pw_dir) + rest;
}

bool QFCreateFolderPath(const QString &path)
{
    const QString expanded = QFExpandedPath(path);
    return !expanded.isEmpty() && QDir().mkpath(expanded);
}

qint64 util_Today()
{
    return DateUtilities::rq_todayAsInteger();
}

std::optional<qint64> util_DateForDateString(const QString &string)
{
    const char *format = string.size() < 12 ? "%Y-%m-%d" : "%Y-%m-%d %H:%M:%S";
    const QByteArray text = string.toUtf8();
    // strptime() sets just the fields its format names, so the zeroed time fields make a bare date
    // mean midnight.
    struct tm parts = {};
    if (!::strptime(text.constData(), format, &parts))
        return std::nullopt;
    // Read in UTC: the text names the same day wherever it is read.
    const QDateTime date(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
        QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), QTimeZone::utc());
    // strptime() accepts day 31 in any month, so a text like "2001-02-31" gets this far and is
    // turned down here.
    if (!date.isValid())
        return std::nullopt;
    return DateUtilities::rq_DaysInteger(date);
}

QString util_StringForDays(qint64 day)
{
    // Midnight of the day in UTC, written in UTC: the day never slips to its neighbour. The
    // month is abbreviated in English whatever the user's language, as stored texts expect.
    return QLocale::c().toString(
        DateUtilities::rq_dateFromInteger(day).toUTC(), QStringLiteral("MMM dd, yyyy"));
}

// Needs no conversion of its own, as util_StringForDays() already writes the day in UTC.
QString util_StringForDaysUniversal(qint64 day)
{
    return util_StringForDays(day);
}
