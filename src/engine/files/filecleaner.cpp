#include "src/engine/files/filecleaner.h"

#include "common/foundation/dictionaryutilities.h"
#include "common/foundation/textencodings.h"
#include "model/appservices.h"
#include "platform/core/atomicfile.h"
#include "platform/core/contenttypes.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "src/engine/builtins/paragraphruleraction.h"
#include "src/engine/core/encodedtext.h"
#include "src/engine/server/enginefunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileCleaningOptions;
namespace ContentTypes = vx::ContentTypes;

namespace
{

QString type(const char *identifier)
{
    return QString::fromLatin1(identifier);
}

// Tried in this order: the first type the file conforms to picks its branch.
const QStringList &richTypes()
{
    static const QStringList types { type(ContentTypes::Rtfd), type(ContentTypes::Rtf) };
    return types;
}

const QStringList &plainTypes()
{
    static const QStringList types { type(ContentTypes::Html), type(ContentTypes::Xml),
        type(ContentTypes::Utf16PlainText), type(ContentTypes::Utf16ExternalPlainText),
        type(ContentTypes::Utf8PlainText), type(ContentTypes::PlainText),
        type(ContentTypes::Text) };
    return types;
}

QStringList lowerCased(const QStringList &list)
{
    QStringList result;
    for (const QString &entry : list)
        result.append(entry.toLower());
    return result;
}

// A file name split as the platform splits it: the extension is what follows the last dot,
// unless that dot starts the name (".profile" has none).
struct SplitName {
    QString base;
    QString extension;
};

SplitName splitName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return { name, {} };
    return { name.left(dot), name.mid(dot + 1) };
}

QString joinName(const QString &base, const QString &extension)
{
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

// The name the result takes when it goes into a destination folder; warnings go to the
// cleaner when one is given.
QString derivedName(const QString &name, const QVariantMap &options, FileCleaner *cleaner)
{
    if (DictionaryUtilities::boolForKey(options, UseAddTextToNameKey)) {
        if (!options.contains(TextToAddKey)) {
            if (cleaner)
                cleaner->writeLog(QStringLiteral(
                    "WARNING: Use Add Text to Name specified, but no text provided"));
            return name;
        }
        const QString text = DictionaryUtilities::stringForKey(options, TextToAddKey);
        switch (DictionaryUtilities::integerForKey(options, AddTextToNameOptionKey)) {
        case AddTextAfterBaseName: {
            const SplitName split = splitName(name);
            return joinName(split.base + text, split.extension);
        }
        case AddTextInFront:
            return text + name;
        default:
            return name;
        }
    }
    SplitName split = splitName(name);
    const QString prefix = DictionaryUtilities::stringForKey(options, DestNamePrefixKey);
    const QString suffix = DictionaryUtilities::stringForKey(options, DestNameSuffixKey);
    const QString extension = DictionaryUtilities::stringForKey(options, DestNameExtKey);
    if (!prefix.isEmpty())
        split.base.prepend(prefix);
    if (!suffix.isEmpty())
        split.base.append(suffix);
    if (!extension.isEmpty())
        split.extension = extension;
    return joinName(split.base, split.extension);
}

// An RTF file's document; nothing when it cannot be opened or read as RTF.
std::optional<vx::RichTextDocument> readRtfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return vx::RtfReader().read(file.readAll());
}

// What cleaning a file gave and the path the result goes to.
template <typename T> struct CleanedFile {
    T text;
    QString resultPath;
};

// Runs a cleaner and finds where its result goes. A run that raises leaves nothing to write,
// so the caller keeps the file; so does a result path that cannot be made. Both failures are
// reported here.
template <typename T>
std::optional<CleanedFile<T>> cleaned(const std::function<T()> &run, FileCleaner &cleaner,
    const QString &path, const QVariantMap &options)
{
    std::optional<T> result;
    try {
        result = run();
    } catch (const vx::Exception &exception) {
        vx::log("Cleaning %@ raised %@: %@", path, exception.name(), exception.reason());
    } catch (const std::exception &exception) {
        vx::log("Cleaning %@ failed: %@", path, exception.what());
    }
    if (!result) {
        cleaner.writeFailure(
            QStringLiteral("[Error] Unable to correctly process file at: %1").arg(path));
        return std::nullopt;
    }
    QString resultPath = cleaner.calcResultPath(path, options);
    if (resultPath.isNull())
        return std::nullopt;
    return CleanedFile<T> { std::move(*result), std::move(resultPath) };
}

} // namespace

FileCleaner &FileCleaner::shared()
{
    static FileCleaner instance;
    return instance;
}

void FileCleaner::writeFailure(const QString &line)
{
    m_failures.append(line);
    writeLog(line);
}

void FileCleaner::noteFailure(const QString &line)
{
    m_failures.append(line);
    vx::log("%@", line);
}

void FileCleaner::writeLog(const QString &line)
{
    VXWriteLog(m_logger, line);
}

void FileCleaner::writeLog(const QString &format, const QString &param1)
{
    if (format.isNull() || param1.isNull() || !format.contains(QLatin1String("%@")))
        return;
    writeLog(vx::formatString(format.toUtf8().constData(), { param1 }));
}

void FileCleaner::cleanSingleFile(const QString &path, const QString &cleaner)
{
    cleanSingleFileWithOptions(path, { { CleanerNameKey, cleaner } });
}

void FileCleaner::cleanSingleFileWithOptions(const QString &path, const QVariantMap &options)
{
    cleanSingleFileWithOptions(path, options,
        ResolveEngineCleaner(DictionaryUtilities::stringForKey(options, CleanerNameKey)));
}

void FileCleaner::cleanSingleFileWithOptions(
    const QString &path, const QVariantMap &options, const ActionEngine::Cleaner &cleaner)
{
    if (cleaner.name().isEmpty()) {
        // Nothing was cleaned: a caller that asked for this file must not take it for done.
        writeFailure(QStringLiteral("cleanSingleFile: cleaner undefined -- action cancelled"));
        return;
    }
    const QStringList extensions = lowerCased(options.value(ExtensionsKey).toStringList());

    // Only a file that is there has a content type; without one only its extension counts.
    QString fileType;
    if (QFileInfo::exists(path)) {
        fileType = ContentTypes::typeForFile(path);
    } else {
        noteFailure(vx::format("Error: %@",
            QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because there is no "
                           "such file.")
                .arg(QFileInfo(path).fileName())));
    }

    if (!fileType.isEmpty()) {
        for (const QString &rich : richTypes()) {
            if (ContentTypes::conformsTo(fileType, rich)) {
                cleanRichTextFile(path, cleaner, rich, options);
                return;
            }
        }
        for (const QString &plain : plainTypes()) {
            if (ContentTypes::conformsTo(fileType, plain)) {
                cleanPlainTextFile(path, cleaner, plain, options);
                return;
            }
        }
    }
    if (extensions.contains(QFileInfo(path).suffix().toLower())) {
        cleanPlainTextFile(path, cleaner, fileType, options);
        return;
    }
    writeFailure(vx::format("-- %@ (%@) [unknown][unsupported]", path,
        fileType.isEmpty() ? QVariant() : QVariant(fileType)));
}

namespace
{

// An encoding named in the options; 0 (detect, or write as read) when none is named. Absent
// names are common to every file of a batch, and looking them up is not free.
StringEncoding encodingOption(const QVariantMap &options, const QString &key)
{
    const QString name = DictionaryUtilities::stringForKey(options, key);
    return name.isEmpty() ? 0 : util_EncodingForLocalizedName(name);
}

struct FileBytes {
    QByteArray bytes;
    // Nothing readable as a file is there: missing, a folder, a device or a pipe.
    bool notRegular = false;
    int error = 0; // errno of what failed
};

// The whole of a regular file. A pipe is not opened for good (it could wait for a writer
// forever), and a read that fails mid-way is an error, not a shorter text.
FileBytes readRegularFile(const QString &path)
{
    FileBytes file;
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        file.error = errno;
        file.notRegular = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
        return file;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        file.error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        file.notRegular = true;
    } else {
        // The size is a hint: a file that grows meanwhile is read to its end.
        file.bytes.resize(qsizetype(info.st_size) + 1);
        qsizetype filled = 0;
        for (;;) {
            if (filled == file.bytes.size())
                file.bytes.resize(filled * 2 + 4096);
            const ssize_t n
                = ::read(fd, file.bytes.data() + filled, size_t(file.bytes.size() - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                file.error = errno;
                break;
            }
            if (n == 0)
                break;
            filled += n;
        }
        file.bytes.truncate(file.error ? 0 : filled);
    }
    ::close(fd);
    return file;
}

bool isFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..") && !name.contains(QChar(0));
}

} // namespace

namespace
{

// Whether two paths are one file on disk, however reached (links of either kind).
bool isSameFile(const QString &a, const QString &b)
{
    struct stat first;
    struct stat second;
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
        && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

// A result elsewhere was asked for, and that place is the file itself: writing it there would
// replace the original the person meant to keep.
void refuseOwnFile(FileCleaner &cleaner, const QString &path, const QString &result)
{
    cleaner.writeFailure(vx::format("[Error] %@ was not cleaned: its result %@ would replace the "
                                    "file itself (through a link or as its own destination).",
        path, result));
}

// Where the result of cleaning `path` goes. With a cleaner, its warnings and failures are
// reported to it and a destination folder is made; without one, nothing is written anywhere.
QString resultPathFor(const QString &path, const QVariantMap &options, FileCleaner *cleaner)
{
    if (path.isNull())
        return {};
    const QFileInfo info(path);
    const QString name = derivedName(info.fileName(), options, cleaner);
    const bool intoFolder = DictionaryUtilities::boolForKey(options, UseDestinationFolderKey);
    // Without a folder the file is cleaned in place unless the name options give it another
    // name: then the result goes beside it, and the original stays as it was. Writing over the
    // original although a new name was asked for would lose the person's text.
    if (!intoFolder && name == info.fileName())
        return path;
    // The name options come from outside (a command line, any peer on the bus): a name that
    // is a path would put the result anywhere the user can write.
    if (!isFileName(name)) {
        if (cleaner)
            cleaner->writeFailure(vx::format("[Error] The result name \u201c%@\u201d of %@ is "
                                             "not a file name; the file was not cleaned.",
                name, path));
        return {};
    }
    if (!intoFolder) {
        const QString beside = info.absolutePath() + QLatin1Char('/') + name;
        if (cleaner && isSameFile(path, beside)) {
            refuseOwnFile(*cleaner, path, beside);
            return {};
        }
        return beside;
    }
    if (!options.contains(DestFolderKey)) {
        if (cleaner)
            cleaner->writeLog(QStringLiteral("WARNING: Use Destination Folder was specified, but "
                                             "no destination folder provided"));
        return path;
    }
    // A relative folder is taken from the file's own folder; an absolute one is used as given,
    // not made again inside each file's folder.
    const QString destination = DictionaryUtilities::stringForKey(options, DestFolderKey);
    const QString folder = QDir::cleanPath(QDir::isAbsolutePath(destination)
            ? destination
            : info.absolutePath() + QLatin1Char('/') + destination);
    const QString result = folder + QLatin1Char('/') + name;
    if (cleaner) {
        if (isSameFile(path, result)) {
            refuseOwnFile(*cleaner, path, result);
            return {};
        }
        // A folder that cannot be made shows up as the write error of the file.
        QDir().mkpath(folder);
    }
    return result;
}

} // namespace

QString FileCleaner::plannedResultPath(const QString &path, const QVariantMap &options)
{
    return resultPathFor(path, options, nullptr);
}

QString FileCleaner::calcResultPath(const QString &path, const QVariantMap &options)
{
    return resultPathFor(path, options, this);
}

void FileCleaner::cleanRichTextFile(const QString &path, const ActionEngine::Cleaner &cleaner,
    const QString &utiType, const QVariantMap &options)
{
    const bool rtf = ContentTypes::conformsTo(utiType, type(ContentTypes::Rtf));
    if (!rtf && !ContentTypes::conformsTo(utiType, type(ContentTypes::Rtfd))) {
        writeLog(vx::format("-- %@  [%@][currently not supported]", path, utiType));
        return;
    }
    std::optional<vx::RichTextDocument> document
        = rtf ? readRtfFile(path) : vx::Rtfd::readFolder(path);
    if (document)
        markAsRichText(document->text);
    if (!document) {
        writeFailure((rtf ? QStringLiteral("[Error] Could not read file at: %1")
                          : QStringLiteral("[Error] Could not read RTFD file at: %1"))
                         .arg(path));
        return;
    }
    const auto result = cleaned<vx::AttributedString>(
        [&] { return ApplyCleanerToAttributedString(document->text, cleaner); }, *this, path,
        options);
    if (!result)
        return;
    // The document attributes that were read go back out, so the result stays the same kind
    // of document with the same page setup.
    if (rtf)
        writeRtfResult(path, utiType, result->resultPath, result->text, *document);
    else
        writeRtfdResult(path, utiType, result->resultPath, result->text, *document);
}

void FileCleaner::writeRtfResult(const QString &path, const QString &utiType,
    const QString &resultPath, const vx::AttributedString &text,
    const vx::RichTextDocument &document)
{
    const QByteArray data = vx::RtfWriter().write(text, document.documentAttributes);
    if (data.isEmpty()) {
        noteFailure(vx::format("Error: %@",
            QStringLiteral("The cleaned text of \u201c%1\u201d couldn\u2019t be written as RTF.")
                .arg(QFileInfo(path).fileName())));
        return;
    }
    writeResult(resultPath, data, vx::format("-: %@  [%@]", path, utiType), "Error: %@");
}

void FileCleaner::writeRtfdResult(const QString &path, const QString &utiType,
    const QString &resultPath, const vx::AttributedString &text,
    const vx::RichTextDocument &document)
{
    vx::Error error;
    if (!mayWrite(resultPath))
        return;
    // The whole package is written anew beside the target and swapped in, so a failed write
    // leaves the old package whole.
    if (!vx::Rtfd::writeFolder(resultPath, text, document.documentAttributes, &error)) {
        writeFailure(vx::format("Error: %@", error.localizedDescription()));
        return;
    }
    m_written.append(resultPath);
    writeLog(vx::format("-: %@  [%@]", path, utiType));
}

void FileCleaner::cleanPlainTextFile(const QString &path, const ActionEngine::Cleaner &cleaner,
    const QString &utiType, const QVariantMap &options)
{
    StringEncoding readEncoding = encodingOption(options, ReadEncodingKey);
    const StringEncoding chosenWriteEncoding = encodingOption(options, WriteEncodingKey);

    const FileBytes file = readRegularFile(path);
    if (file.notRegular) {
        noteFailure(vx::format("Could not locate %@. Make sure the file exists.", path));
        return;
    }

    std::optional<QString> text;
    vx::Error error;
    bool utf8ByteOrderMark = false;
    if (file.error != 0) {
        error = vx::Error(QStringLiteral("NSCocoaErrorDomain"), 257,
            QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened: %2")
                .arg(
                    QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(file.error))));
    } else {
        const QByteArray &bytes = file.bytes;
        utf8ByteOrderMark = bytes.startsWith("\xEF\xBB\xBF");
        if (readEncoding != 0)
            text = EncodedText::decode(bytes, readEncoding, path, &error);
        if (!text) {
            // Detection also rescues a file that is not in the encoding the user named.
            if (std::optional<EncodedText::Decoded> detected
                = EncodedText::decodeDetectingEncoding(bytes, path, &error)) {
                text = std::move(detected->text);
                readEncoding = detected->encoding;
            }
        }
    }
    if (!text) {
        writeFailure(vx::format(
            "[Error] could not read file: %@ - (%@)", path, error.localizedDescription()));
        return;
    }

    const StringEncoding writeEncoding
        = chosenWriteEncoding != 0 ? chosenWriteEncoding : readEncoding;
    writeLog(vx::format("-: %@  [%@][r:%@][w:%@]", path, utiType,
        localizedNameOfStringEncoding(readEncoding), localizedNameOfStringEncoding(writeEncoding)));

    const auto result = cleaned<QString>(
        [&] { return ApplyCleanerToString(*text, cleaner); }, *this, path, options);
    if (!result)
        return;
    const QString &resultPath = result->resultPath;
    if (writeEncoding == 0) {
        writeFailure(QStringLiteral("[Error] Write encoding undefined."));
        return;
    }
    // Nothing is written unless every character fits the encoding and the whole file lands.
    std::optional<QByteArray> bytes
        = EncodedText::encode(result->text, writeEncoding, resultPath, &error);
    // Reading drops a UTF-8 file's byte-order mark from the text; a result written in UTF-8
    // again keeps it, as the UTF-16 encodings keep theirs, so that programs that go by the
    // mark still read the file as they did.
    if (bytes && utf8ByteOrderMark && readEncoding == UTF8StringEncoding
        && writeEncoding == UTF8StringEncoding)
        bytes->prepend("\xEF\xBB\xBF");
    if (!bytes) {
        writeFailure(vx::format("[Error] Write: %@.", error.localizedDescription()));
        return;
    }
    writeResult(resultPath, *bytes, QString(), "[Error] Write: %@.");
}

void FileCleaner::writeResult(const QString &path, const QByteArray &bytes, const QString &doneLine,
    const char *failureFormat)
{
    vx::Error error;
    QString folder;
    if (!mayWrite(path))
        return;
    const bool written = m_unflushedFolders
        ? vx::writeFileAtomicallyLeavingFolder(path, bytes, &folder, &error)
        : vx::writeFileAtomically(path, bytes, &error);
    if (!written) {
        writeFailure(vx::format(failureFormat, error.localizedDescription()));
        return;
    }
    m_written.append(path);
    if (m_unflushedFolders && !m_unflushedFolders->contains(folder))
        m_unflushedFolders->append(folder);
    if (!doneLine.isEmpty())
        writeLog(doneLine);
}
