#include "src/engine/server/enginefunctions.h"

#include "common/foundation/lineconverter.h"
#include "model/attributedstringpasteboard.h"
#include "model/vxattributedstringarray.h"
#include "platform/core/attributes.h"
#include "platform/core/descriptorcopy.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/utf8.h"
#include "src/engine/builtins/paragraphruleraction.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/core/statsmanager.h"
#include "src/engine/server/cleanedpasteboardwriter.h"
#include "src/engine/server/enginecommand.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <typeinfo>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

const QString ArrayType = QString::fromLatin1(vx::PasteboardTypeAttributedStringArray);

// Puts the text's own line breaks back when a run ends in an exception, so a failed run never
// leaves a text with line feeds it did not have.
class LineFormatRestorer
{
public:
    explicit LineFormatRestorer(vx::AttributedString &text)
        : m_text(text)
    {
    }
    ~LineFormatRestorer()
    {
        if (m_armed)
            LineConverter::cleanup(m_text);
    }
    LineFormatRestorer(const LineFormatRestorer &) = delete;
    LineFormatRestorer &operator=(const LineFormatRestorer &) = delete;

    void restoreNow()
    {
        m_armed = false;
        LineConverter::cleanup(m_text);
    }

private:
    vx::AttributedString &m_text;
    bool m_armed = true;
};

// Whether any run carries one of the attributes that repairing puts right (paragraph styles,
// attachments); a text without them has nothing to repair, however long it is.
bool needsRepair(const vx::AttributedString &text)
{
    const QString paragraphKey = QString::fromLatin1(vx::ParagraphStyleAttributeName);
    const QString attachmentKey = QString::fromLatin1(vx::AttachmentAttributeName);
    bool found = false;
    text.enumerateAttributes(
        { 0, text.length() }, [&](const vx::Attributes &attributes, vx::Range, bool *stop) {
            found = attributes.contains(paragraphKey) || attributes.contains(attachmentKey);
            *stop = found;
        });
    return found;
}

void cleanAndRepair(
    const EngineCleaner &cleaner, vx::AttributedString &text, const QVariantMap &options)
{
    ApplyCleanerToText(cleaner, text, options);
    if (needsRepair(text))
        text.fixAttributes({ 0, text.length() });
}

bool isRichItem(const vx::PasteboardItem &item)
{
    return item.hasType(QString::fromLatin1(vx::PasteboardTypeRTF))
        || item.hasType(QString::fromLatin1(vx::PasteboardTypeRTFD));
}

// Whether a cleaning run turns the text's line breaks into line feeds and back.
bool lineBreaksAreConverted(const vx::AttributedString &text)
{
    const qint64 format = LineConverter::determineLineFormat(text);
    return format != LineFormatLF && format != LineFormatNone;
}

// Whether the cleaner left the text's characters as they were; a text it did not touch still
// shares its characters with the original, which is answered without comparing them.
bool isSameText(const QString &original, const QString &cleaned)
{
    return (original.constData() == cleaned.constData() && original.size() == cleaned.size())
        || original == cleaned;
}

// Whether running the cleaner leaves every text as it is: it names an action of the plain
// kind that does nothing (any subclass is taken to do something).
bool cleanerLeavesTextAsItIs(const EngineCleaner &cleaner)
{
    if (cleaner.isNull())
        return false; // no run at all, and nothing counted
    const BaseActionPtr &action = cleaner.action();
    if (!action)
        return false;
    const BaseAction &kind = *action;
    return typeid(kind) == typeid(BaseAction);
}

// Whether the first line break of UTF-8 text is a line feed; nothing when it has none.
std::optional<bool> firstLineBreakIsLineFeed(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = p + bytes.size();
    for (; p < end; ++p) {
        if (*p == '\n')
            return true;
        if (*p == '\r')
            return false;
        // U+2028 and U+2029
        if (*p == 0xE2 && end - p >= 3 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9))
            return false;
    }
    return std::nullopt;
}

// Whether the line breaks of UTF-8 text are left alone by a run: they are converted to line
// feeds and back only when the first of them is something else.
bool lineBreaksStayUtf8(QByteArrayView bytes)
{
    return firstLineBreakIsLineFeed(bytes).value_or(true);
}

constexpr const char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";

// lengthOfTextLeftAsItIs for a text the file holds, read a slice at a time instead of whole:
// the length, or nothing when the text must be decoded or is not UTF-8 (or cannot be read,
// errno set).
std::optional<qsizetype> lengthOfFileTextLeftAsItIs(int fd, qint64 size, bool *readFailed)
{
    // Slices that stay in the processor's cache; a short text gets a buffer of its size, as
    // fresh memory (a large page, even) costs more to set up than a short text to read.
    const qsizetype sliceSize = qsizetype(std::clamp<qint64>(size, 16, 256 * 1024));
    QByteArray buffer(sliceSize + 4, Qt::Uninitialized);
    qsizetype carried = 0; // bytes of a sequence the last slice cut off
    qint64 offset = 0;
    qsizetype units = 0;
    bool breaksKnown = false;
    *readFailed = false;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data() + carried, size_t(sliceSize), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *readFailed = true;
            return std::nullopt;
        }
        if (got == 0)
            return carried ? std::nullopt : std::optional<qsizetype>(units);
        const QByteArrayView bytes(buffer.constData(), carried + got);
        if (offset == 0 && bytes.startsWith(Utf8ByteOrderMark))
            return std::nullopt;
        offset += got;
        const QByteArrayView whole = bytes.first(vx::endOfWholeUtf8Sequences(bytes));
        if (!breaksKnown) {
            if (const std::optional<bool> lineFeed = firstLineBreakIsLineFeed(whole)) {
                if (!*lineFeed)
                    return std::nullopt;
                breaksKnown = true;
            }
        }
        const std::optional<qsizetype> length = vx::utf16LengthOfUtf8(whole);
        if (!length)
            return std::nullopt;
        units += *length;
        carried = bytes.size() - whole.size();
        std::memmove(buffer.data(), buffer.constData() + whole.size(), size_t(carried));
    }
}

// The length (UTF-16 units) of a plain-text item that a run of the cleaner would give back as
// it came, found from its bytes without decoding them: the cleaner does nothing (`leavesText`),
// and the text's first line break is a line feed (or it has none), so not even its line breaks
// are converted. Nothing when the item must be cleaned. A long text that a cleaner doing nothing
// is asked to clean then costs a scan, not a copy.
std::optional<qsizetype> lengthOfTextLeftAsItIs(const vx::PasteboardItem &item, bool leavesText)
{
    if (!leavesText || isRichItem(item))
        return std::nullopt;
    const QByteArray bytes = item.dataForType(QString::fromLatin1(vx::PasteboardTypeString));
    if (bytes.isNull() || bytes.startsWith(Utf8ByteOrderMark) || !lineBreaksStayUtf8(bytes))
        return std::nullopt;
    return vx::utf16LengthOfUtf8(bytes); // malformed bytes are decoded with replacements
}

// Cleans the text straight in UTF-8 where the cleaner's action can (BaseAction::
// performActionOnUtf8), giving the bytes that decoding, cleaning and encoding would, without
// the two conversions, which cost more than such a cleaning, and counts the run in the
// statistics. The text must need nothing else a run does: no line breaks to convert, no byte
// order mark, no malformed bytes to replace. `units` is the text's length in UTF-16 units
// (found here when not known). The number of changes; nothing, with the text as it was,
// otherwise.
std::optional<qsizetype> cleanWithoutDecoding(
    QByteArray &text, const EngineCleaner &cleaner, std::optional<qsizetype> units)
{
    if (cleaner.isNull() || text.startsWith(Utf8ByteOrderMark) || !lineBreaksStayUtf8(text))
        return std::nullopt;
    const BaseActionPtr &action = cleaner.action();
    if (!action)
        return std::nullopt;
    if (!units)
        units = vx::utf16LengthOfUtf8(text);
    if (!units)
        return std::nullopt;
    std::optional<qsizetype> changes;
    {
        // A run all the same: whoever holds the engine to itself keeps it waiting.
        const ActionEngine::RunTurn turn;
        changes = action->performActionOnUtf8(text);
    }
    if (changes)
        StatsManager::applyCleaner(cleaner.name(), quint64(*units));
    return changes;
}

} // namespace

vx::PasteboardItem CleanedPasteboardItem(const vx::AttributedString &text, bool cameAsPlainText)
{
    if (cameAsPlainText && !VXAttributedStringPasteboard::hasAttributes(text)) {
        vx::PasteboardItem item;
        item.setString(text.string(), QString::fromLatin1(vx::PasteboardTypeString));
        return item;
    }
    return VXAttributedStringPasteboard::itemForAttributedString(text);
}

namespace
{

// The cleaned form of an item holding an attributed-string array, or nothing when the item
// does not read as one.
std::optional<vx::PasteboardItem> cleanedArrayItem(const vx::PasteboardItem &item,
    const QString &pasteboardName, const EngineCleaner &cleaner, const QVariantMap &options)
{
    vx::Error error;
    const VXAttributedStringArrayPtr array
        = VXAttributedStringArray::fromArchivedData(item.dataForType(ArrayType), &error);
    if (!array) {
        vx::log("An attributed-string array on the pasteboard %@ cannot be read: %@",
            pasteboardName, error);
        return std::nullopt;
    }
    const auto cleaned = std::make_shared<VXAttributedStringArray>();
    for (vx::AttributedString text : array->items()) {
        cleanAndRepair(cleaner, text, options);
        cleaned->addObject(text);
    }
    const QByteArray data = cleaned->archivedData(&error);
    if (data.isEmpty()) {
        // The cleaned texts cannot travel: the item goes back as it came rather than be lost.
        vx::log("The cleaned attributed-string array of the pasteboard %@ cannot be archived: %@",
            pasteboardName, error);
        return item;
    }
    vx::PasteboardItem result;
    result.setData(data, ArrayType);
    return result;
}

} // namespace

QString EngineNameFromToken(const QString &token)
{
    return ActionEngine::shared().nameFromToken(token);
}

QString EngineTokenFromName(const QString &name)
{
    return ActionEngine::shared().tokenFromName(name);
}

EngineCleaner ResolveEngineCleaner(const QString &nameOrToken)
{
    return ActionEngine::shared().resolveCleaner(nameOrToken);
}

void ApplyCleanerToText(
    const QString &cleaner, vx::AttributedString &text, const QVariantMap &options)
{
    ApplyCleanerToText(ResolveEngineCleaner(cleaner), text, options);
}

void ApplyCleanerToText(
    const EngineCleaner &cleaner, vx::AttributedString &text, const QVariantMap &options)
{
    if (cleaner.isNull())
        return;
    const qsizetype size = text.length();
    {
        // The line converter remembers the format on this thread: the whole run is one turn.
        const ActionEngine::RunTurn turn;
        LineConverter::setup(text);
        LineFormatRestorer restorer(text);
        ActionEngine::doAction(cleaner, text, options);
        restorer.restoreNow();
    }
    StatsManager::applyCleaner(cleaner.name(), quint64(size));
}

vx::AttributedString ApplyCleanerToAttributedString(
    const vx::AttributedString &text, const QString &cleaner)
{
    return ApplyCleanerToAttributedString(text, ResolveEngineCleaner(cleaner));
}

vx::AttributedString ApplyCleanerToAttributedString(
    const vx::AttributedString &text, const EngineCleaner &cleaner)
{
    vx::AttributedString copy = text;
    ApplyCleanerToText(cleaner, copy);
    return copy;
}

QString ApplyCleanerToString(const QString &text, const QString &cleaner)
{
    return ApplyCleanerToString(text, ResolveEngineCleaner(cleaner));
}

QString ApplyCleanerToString(const QString &text, const EngineCleaner &cleaner)
{
    if (text.isNull())
        return QStringLiteral("");
    vx::AttributedString attributed(text);
    ApplyCleanerToText(cleaner, attributed);
    return attributed.string();
}

bool EngineKnowsCleaner(const QString &cleaner)
{
    return ResolveEngineCleaner(cleaner).action() != nullptr;
}

namespace
{

// Items cleaned and waiting to be written. A cleaned text waits as text, so that texts the
// cleaner left as they were need not be encoded and written again when all of them were.
class CleanedItems
{
public:
    // Every item is cleaned before anything is written, so the pasteboard ends up holding all
    // of them in their order, and a run that fails half-way leaves it as it was.
    CleanedItems(QList<vx::PasteboardItem> &items, const QString &pasteboardName,
        const EngineCleaner &cleaner, const QVariantMap &options)
    {
        const bool leavesText = cleanerLeavesTextAsItIs(cleaner);
        for (vx::PasteboardItem &item : items) {
            if (const std::optional<qsizetype> length = lengthOfTextLeftAsItIs(item, leavesText)) {
                // What the run would do: count it, and keep the text as a plain-text item.
                StatsManager::applyCleaner(cleaner.name(), quint64(*length));
                vx::PasteboardItem text;
                text.setData(item.dataForType(QString::fromLatin1(vx::PasteboardTypeString)),
                    QString::fromLatin1(vx::PasteboardTypeString));
                item = {};
                m_results.push_back({ std::nullopt, true, std::move(text) });
            } else if (std::optional<vx::AttributedString> text
                = VXAttributedStringPasteboard::attributedStringFromItem(item)) {
                const bool cameAsPlainText = !isRichItem(item);
                if (!cameAsPlainText)
                    markAsRichText(*text);
                item = {}; // its bytes are not needed once read: a long text is held once less
                const quint64 revision = text->revision();
                // Line breaks other than line feeds are converted for the run and back, which
                // makes new characters of the same text: such a text is kept to compare. Any
                // other text is not, so that nothing else holds its characters and a cleaner
                // can edit them in place.
                QString original;
                if (lineBreaksAreConverted(*text))
                    original = text->string(); // shared, not copied, unless the text changes
                cleanAndRepair(cleaner, *text, options);
                const bool sameText = text->revision() == revision
                    || (!original.isNull() && isSameText(original, text->string()));
                m_allUnchanged = m_allUnchanged && cameAsPlainText && sameText
                    && !VXAttributedStringPasteboard::hasAttributes(*text);
                original.clear();
                m_results.push_back({ std::move(text), cameAsPlainText, {} });
            } else {
                m_allUnchanged = false;
                if (item.hasType(ArrayType)) {
                    if (std::optional<vx::PasteboardItem> array
                        = cleanedArrayItem(item, pasteboardName, cleaner, options))
                        m_results.push_back({ std::nullopt, false, *array });
                }
            }
        }
    }

    bool isEmpty() const { return m_results.empty(); }
    // Whether every item is plain text the cleaner left as it was.
    bool allUnchanged() const { return m_allUnchanged; }

    // The items to write, each in its own form; the texts waiting are let go as they are
    // encoded.
    QList<vx::PasteboardItem> take()
    {
        QList<vx::PasteboardItem> cleaned;
        for (Cleaned &result : m_results) {
            if (result.text) {
                cleaned.append(CleanedPasteboardItem(*result.text, result.cameAsPlainText));
                result.text.reset();
            } else {
                cleaned.append(std::move(result.item));
            }
        }
        m_results.clear();
        return cleaned;
    }

private:
    struct Cleaned {
        std::optional<vx::AttributedString> text;
        bool cameAsPlainText = false;
        vx::PasteboardItem item;
    };
    std::vector<Cleaned> m_results;
    bool m_allUnchanged = true;
};

} // namespace

bool CleanNamedPasteboard(const QString &pasteboardName, const QString &cleaner,
    const QVariantMap &options, vx::Error *errorOut)
{
    return CleanNamedPasteboard(pasteboardName, ResolveEngineCleaner(cleaner), options, errorOut);
}

bool CleanNamedPasteboard(const QString &pasteboardName, const EngineCleaner &cleaner,
    const QVariantMap &options, vx::Error *errorOut)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::named(pasteboardName);
    vx::Error error;
    std::optional<vx::PasteboardContents> contents = pasteboard.contents(&error);
    if (!contents) {
        vx::log("The pasteboard %@ cannot be read: %@", pasteboardName, error);
        if (errorOut)
            *errorOut = error;
        return false;
    }

    CleanedItems results(contents->items, pasteboardName, cleaner, options);
    if (results.isEmpty())
        return true;
    if (results.allUnchanged()) // the same items, announced as written again
        return TouchCleanedPasteboard(pasteboard, contents->changeCount, errorOut);
    const QList<vx::PasteboardItem> cleaned = results.take();

    // One change: a crash while writing leaves the old items, never an empty pasteboard.
    return WriteCleanedPasteboard(pasteboard, cleaned, contents->changeCount, errorOut);
}

namespace
{

// CleanPlainTextOntoNamedPasteboard, with the text's length in UTF-16 units when it is known
// to be well-formed UTF-8.
std::optional<bool> cleanUtf8OntoNamedPasteboard(QByteArray text, std::optional<qsizetype> units,
    const QString &pasteboardName, const EngineCleaner &cleaner, vx::Error *errorOut)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::named(pasteboardName);
    vx::Error error;
    const qint64 readCount = pasteboard.changeCount(&error);
    if (error) {
        vx::log("The pasteboard %@ cannot be read: %@", pasteboardName, error);
        if (errorOut)
            *errorOut = error;
        return std::nullopt;
    }
    QList<vx::PasteboardItem> items(1);
    if (const std::optional<qsizetype> replaced = cleanWithoutDecoding(text, cleaner, units)) {
        if (*replaced == 0)
            return true;
        items.first().setData(text, QString::fromLatin1(vx::PasteboardTypeString));
        text = QByteArray();
        if (!WriteCleanedPasteboard(pasteboard, items, readCount, errorOut))
            return std::nullopt;
        return false;
    }
    items.first().setData(text, QString::fromLatin1(vx::PasteboardTypeString));
    text = QByteArray(); // the item's alone, so the cleaning can let a long text go
    CleanedItems results(items, pasteboardName, cleaner, {});
    if (results.allUnchanged())
        return true;
    if (!WriteCleanedPasteboard(pasteboard, results.take(), readCount, errorOut))
        return std::nullopt;
    return false;
}

} // namespace

std::optional<bool> CleanPlainTextOntoNamedPasteboard(
    QByteArray text, const QString &pasteboardName, const QString &cleaner, vx::Error *errorOut)
{
    return cleanUtf8OntoNamedPasteboard(
        std::move(text), std::nullopt, pasteboardName, ResolveEngineCleaner(cleaner), errorOut);
}

namespace
{

// A file handed over that could not be read or written: logged, and the command's error.
void fileFailed(qint64 code, const QString &what, int reason, vx::Error *errorOut)
{
    const vx::Error failure(QString::fromLatin1(EngineCommandErrorDomain), code,
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(reason))));
    vx::log("%@", failure.localizedDescription());
    if (errorOut)
        *errorOut = failure;
}

void fileUnreadable(int reason, vx::Error *errorOut)
{
    fileFailed(EngineCommandFileUnreadable,
        QStringLiteral("The text to clean cannot be read from the file handed over"), reason,
        errorOut);
}

} // namespace

namespace
{

// The text of the regular file open as `fd` cleaned by `clean` (CleanPlainTextOntoNamedPasteboard
// or a function like it, given the well-formed UTF-8 text and its length in UTF-16 units, and
// answering whether it was left as it was).
std::optional<FileTextCleaning> cleanTextFile(int fd, const EngineCleaner &cleaner,
    const std::function<std::optional<bool>(QByteArray, qsizetype)> &clean, vx::Error *errorOut)
{
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        fileUnreadable(errno, errorOut);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        fileUnreadable(EINVAL, errorOut);
        return std::nullopt;
    }
    // A cleaner that does nothing to a text that needs no decoding is counted from the file's
    // slices: the text is never held whole.
    if (cleanerLeavesTextAsItIs(cleaner)) {
        bool readFailed = false;
        if (const std::optional<qsizetype> length
            = lengthOfFileTextLeftAsItIs(fd, info.st_size, &readFailed)) {
            StatsManager::applyCleaner(cleaner.name(), quint64(*length));
            return FileTextCleaning::Unchanged;
        }
        if (readFailed) {
            fileUnreadable(errno, errorOut);
            return std::nullopt;
        }
    }
    // Read, not mapped: a file the sender shortens meanwhile must not bring the engine down.
    QByteArray text(qsizetype(info.st_size), Qt::Uninitialized);
    if (text.isNull())
        text = QByteArray("", 0);
    if (!vx::readExactlyAt(fd, text.data(), text.size(), 0)) {
        fileUnreadable(errno, errorOut);
        return std::nullopt;
    }
    const std::optional<qsizetype> units = vx::utf16LengthOfUtf8(text);
    if (!units)
        return FileTextCleaning::NotUtf8;
    const std::optional<bool> unchanged = clean(std::move(text), *units);
    if (!unchanged)
        return std::nullopt;
    return *unchanged ? FileTextCleaning::Unchanged : FileTextCleaning::Cleaned;
}

} // namespace

std::optional<FileTextCleaning> CleanTextFileOntoNamedPasteboard(
    int fd, const QString &pasteboardName, const QString &cleaner, vx::Error *errorOut)
{
    return CleanTextFileOntoNamedPasteboard(
        fd, pasteboardName, ResolveEngineCleaner(cleaner), errorOut);
}

std::optional<FileTextCleaning> CleanTextFileOntoNamedPasteboard(
    int fd, const QString &pasteboardName, const EngineCleaner &cleaner, vx::Error *errorOut)
{
    return cleanTextFile(
        fd, cleaner,
        [&](QByteArray text, qsizetype units) {
            return cleanUtf8OntoNamedPasteboard(
                std::move(text), units, pasteboardName, cleaner, errorOut);
        },
        errorOut);
}

std::optional<FileTextCleaning> CleanTextFileIntoFile(
    int fd, int outFd, const QString &cleaner, vx::Error *errorOut)
{
    return CleanTextFileIntoFile(fd, outFd, ResolveEngineCleaner(cleaner), errorOut);
}

std::optional<FileTextCleaning> CleanTextFileIntoFile(
    int fd, int outFd, const EngineCleaner &cleaner, vx::Error *errorOut)
{
    return cleanTextFile(
        fd, cleaner,
        [&](QByteArray text, qsizetype length) -> std::optional<bool> {
            const auto written = [&](const QByteArray &bytes) {
                if (vx::writeAllToDescriptor(outFd, bytes.constData(), bytes.size()))
                    return true;
                fileFailed(EngineCommandFailed,
                    QStringLiteral("The cleaned text cannot be written to the file handed over"),
                    errno, errorOut);
                return false;
            };
            if (const std::optional<qsizetype> replaced
                = cleanWithoutDecoding(text, cleaner, length)) {
                if (*replaced == 0)
                    return true;
                if (!written(text))
                    return std::nullopt;
                return false;
            }
            const QString type = QString::fromLatin1(vx::PasteboardTypeString);
            QList<vx::PasteboardItem> items(1);
            items.first().setData(text, type);
            text = QByteArray(); // the item's alone, so the cleaning can let a long text go
            CleanedItems results(items, QString(), cleaner, {});
            if (results.allUnchanged())
                return true;
            const QList<vx::PasteboardItem> cleaned = results.take();
            const QByteArray bytes
                = cleaned.isEmpty() ? QByteArray() : cleaned.first().dataForType(type);
            if (bytes.isNull())
                return true;
            if (!written(bytes))
                return std::nullopt;
            return false;
        },
        errorOut);
}
