/*
 * Reads and writes cleaners as property list files, and checks the structure of what it reads
 * before a cleaner is built from it. A read passes from readWhole, which limits the size, through
 * readPropertyList, which parses, to problemWithDictionary, which descends into sub-routines and
 * their steps. The checking functions return a sentence fragment naming the first problem, or an
 * empty string when there is none. Only read turns such a fragment into an error, and it calls
 * cleanerWithDictionary only after every check has passed.
 */
#include "model/cleanerfile.h"

#include "model/plistvalue.h"
#include "platform/core/format.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace VXCleanerFile
{

namespace
{

    // The domain and codes are those Cocoa's Foundation uses for file reading errors.
    const QString CocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
    constexpr qint64 FileReadUnknownError = 256;
    constexpr qint64 FileReadCorruptFileError = 259;
    constexpr qint64 FileReadTooLargeError = 263;

    // A missing key passes, so the fields checked this way are optional. The type must match
    // exactly, with no conversion: a number stored under "name" fails the check for a string.
    bool holds(const QVariantMap &map, const QString &key, QMetaType::Type type)
    {
        const auto it = map.constFind(key);
        return it == map.cend() || it->typeId() == type;
    }

    // The prefix is either empty, for the top level, or ends in a space. A bad field in a step
    // reads, for example: sub-routine 2 step 3 "enabled" is not a number.
    QString wrongType(const QString &where, const QString &key, const char *expected)
    {
        return vx::format("%@\"%@\" is not %s", where, key, expected);
    }

    QString problemWithStep(const QVariant &value, const QString &where)
    {
        // This has to come before toMap, which turns a value of an unrelated type into an empty
        // map, and an empty map would pass all the checks below.
        if (value.typeId() != QMetaType::QVariantMap)
            return where + QStringLiteral("is not a dictionary");
        const QVariantMap step = value.toMap();
        for (const char *key : { "identifier", "user_note" }) {
            if (!holds(step, QString::fromLatin1(key), QMetaType::QString))
                return wrongType(where, QString::fromLatin1(key), "a string");
        }
        for (const char *key : { "enabled", "collapsed", "show_note", "user_size" }) {
            // holds compares against one exact type, so numeric fields go through isNumber
            // instead; absent ones are still accepted.
            const auto it = step.constFind(QString::fromLatin1(key));
            if (it != step.cend() && !VXPlistValue::isNumber(*it))
                return wrongType(where, QString::fromLatin1(key), "a number");
        }
        if (!holds(step, QStringLiteral("parameters"), QMetaType::QVariantMap))
            return wrongType(where, QStringLiteral("parameters"), "a dictionary");
        return {};
    }

    QString problemWithRoutine(const QVariant &value, const QString &where)
    {
        if (value.typeId() != QMetaType::QVariantMap)
            return where + QStringLiteral("is not a dictionary");
        const QVariantMap routine = value.toMap();
        for (const char *key : { "uuid", "name" }) {
            if (!holds(routine, QString::fromLatin1(key), QMetaType::QString))
                return wrongType(where, QString::fromLatin1(key), "a string");
        }
        if (!holds(routine, QStringLiteral("actions"), QMetaType::QVariantList))
            return wrongType(where, QStringLiteral("actions"), "an array");
        // A routine without "actions" gives an empty list here and passes as one without steps.
        const QVariantList steps = routine.value(QStringLiteral("actions")).toList();
        for (qsizetype i = 0; i < steps.size(); ++i) {
            // Positions count from 1 in messages, and the routine's prefix is carried along, so
            // "sub-routine 2 " becomes "sub-routine 2 step 1 " for its first step.
            const QString problem
                = problemWithStep(steps[i], vx::format("%@step %ld ", where, i + 1));
            if (!problem.isEmpty())
                return problem;
        }
        return {};
    }

    // Logs the reason and builds the error for it, so each refusal by read appears in the log even
    // if the caller passes no error pointer.
    vx::Error refusal(const QString &path, const QString &reason, const vx::Error &underlying = {})
    {
        vx::log("Could not read the cleaner file %@: %@", path, reason);
        QVariantMap info { { vx::LocalizedDescriptionKey, reason },
            { vx::FilePathErrorKey, path } };
        // The underlying error is kept as formatted text, not as an error object. The code is the
        // corrupt-file one for every refusal, so a file that could not be opened can be told apart
        // only by this text and the description.
        if (underlying)
            info.insert(vx::UnderlyingErrorKey, vx::format("%@", underlying));
        return vx::Error(CocoaErrorDomain, FileReadCorruptFileError, info);
    }

} // namespace

QString problemWithDictionary(const QVariantMap &dictionary)
{
    // Unlike the other fields the version is mandatory, and it is checked first, because the field
    // checks below describe only the current format.
    const auto version = dictionary.constFind(QStringLiteral("version"));
    if (version == dictionary.cend() || !VXPlistValue::isNumber(*version))
        return QStringLiteral("it has no format version");
    const qint64 number = VXPlistValue::integer(dictionary, QStringLiteral("version")).value_or(0);
    // Only an exact match is accepted, so older and newer files are both refused. "min_required"
    // takes no part in the decision and merely completes the message.
    if (number != VXCleaner::CurrentFormatVersion)
        return vx::format("its format version %ld is not supported (it requires version %@)",
            number, dictionary.value(QStringLiteral("min_required")));
    for (const char *key : { "uuid", "name", "author", "description", "user_version" }) {
        if (!holds(dictionary, QString::fromLatin1(key), QMetaType::QString))
            return wrongType(QString(), QString::fromLatin1(key), "a string");
    }
    const auto revision = dictionary.constFind(QStringLiteral("revision"));
    if (revision != dictionary.cend() && !VXPlistValue::isNumber(*revision))
        return wrongType(QString(), QStringLiteral("revision"), "a number");
    if (!holds(dictionary, QStringLiteral("sub_list"), QMetaType::QVariantList))
        return wrongType(QString(), QStringLiteral("sub_list"), "an array");
    // A missing "sub_list" gives an empty list, so a cleaner without sub-routines is accepted.
    const QVariantList routines = dictionary.value(QStringLiteral("sub_list")).toList();
    for (qsizetype i = 0; i < routines.size(); ++i) {
        const QString problem
            = problemWithRoutine(routines[i], vx::format("sub-routine %ld ", i + 1));
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

// The failure is logged whether or not the caller asks for the error, and *error is left untouched
// on success.
bool write(const VXCleaner &cleaner, const QString &path, vx::Error *error)
{
    vx::Error writeError;
    if (vx::PropertyList::writeFile(
            path, cleaner.dictionary(), vx::PropertyList::Format::Xml, &writeError))
        return true;
    vx::log("Could not write the cleaner file %@: %@", path, writeError.localizedDescription());
    if (error)
        *error = writeError;
    return false;
}

std::optional<QByteArray> readWhole(const QString &path, qint64 maximumSize, vx::Error *error)
{
    const QString name = QFileInfo(path).fileName();
    // Fills in the error, if one is wanted, and returns the empty result, so that each failure
    // below is a single return statement.
    const auto fail = [&](qint64 code, const QString &reason) -> std::optional<QByteArray> {
        if (error)
            *error = vx::Error(CocoaErrorDomain, code,
                { { vx::LocalizedDescriptionKey, reason }, { vx::FilePathErrorKey, path } });
        return std::nullopt;
    };
    const QLocale locale;
    const QString limit = locale.formattedDataSize(maximumSize);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(FileReadUnknownError,
            QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened: %2.")
                .arg(name, file.errorString()));
    // A regular file says its size: one too large is never read. Anything else (a pipe, a
    // device) and a file that grows while it is read stop one byte past the limit.
    if (file.size() > maximumSize)
        return fail(FileReadTooLargeError,
            QStringLiteral(
                "The file \u201c%1\u201d is too large (%2): files of at most %3 are read.")
                .arg(name, locale.formattedDataSize(file.size()), limit));
    // The extra byte tells a file of exactly the limit from a longer one: with a limit of 10, up
    // to 11 bytes are requested, so 10 received bytes are accepted and 11 are refused.
    QByteArray bytes = file.read(maximumSize + 1);
    if (bytes.size() > maximumSize)
        return fail(FileReadTooLargeError,
            QStringLiteral("The file \u201c%1\u201d is too large: files of at most %2 are read.")
                .arg(name, limit));
    return bytes;
}

// An invalid QVariant signals failure. An error from readWhole is passed on as it is, so its code
// still tells an unopened file from one too large.
QVariant readPropertyList(const QString &path, vx::Error *error)
{
    vx::Error readError;
    const std::optional<QByteArray> bytes = readWhole(path, MaximumFileSize, &readError);
    if (!bytes) {
        if (error)
            *error = readError;
        return {};
    }
    QVariant value = vx::PropertyList::read(*bytes, &readError);
    // The caller gets a general message about the format; the parser's own description is kept
    // under the underlying-error key.
    if (!value.isValid() && error)
        *error = vx::Error(CocoaErrorDomain, FileReadCorruptFileError,
            { { vx::LocalizedDescriptionKey,
                  QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because it "
                                 "isn\u2019t in the correct format.")
                      .arg(QFileInfo(path).fileName()) },
                { vx::FilePathErrorKey, path },
                { vx::UnderlyingErrorKey, readError.localizedDescription() } });
    return value;
}

// Returns null on failure, with the reason in *error when the caller supplies one.
VXCleanerPtr read(const QString &path, vx::Error *error)
{
    vx::Error readError;
    const QVariant root = readPropertyList(path, &readError);
    vx::Error refused;
    // The order of the tests matters: the root's type is examined only once there is a valid root,
    // and toMap is applied only once the root is known to be a dictionary. Opening and size
    // failures also take this first branch, with their description in the parentheses.
    if (readError || !root.isValid())
        refused = refusal(path,
            vx::format("it is not a property list (%@)", readError.localizedDescription()),
            readError);
    else if (root.typeId() != QMetaType::QVariantMap)
        refused = refusal(path, QStringLiteral("it does not hold a cleaner dictionary"));
    else if (const QString problem = problemWithDictionary(root.toMap()); !problem.isEmpty())
        refused = refusal(path, problem);
    if (refused) {
        if (error)
            *error = refused;
        return nullptr;
    }
    return VXCleaner::cleanerWithDictionary(root.toMap());
}

} // namespace VXCleanerFile
