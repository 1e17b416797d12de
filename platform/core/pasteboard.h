#pragma once

#include "platform/core/error.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vx
{

// Type names used on pasteboards throughout the suite.
inline constexpr const char *PasteboardTypeString = "public.utf8-plain-text";
inline constexpr const char *PasteboardTypeRTF = "public.rtf";
inline constexpr const char *PasteboardTypeRTFD = "com.apple.flat-rtfd";
inline constexpr const char *PasteboardTypeHTML = "public.html";
inline constexpr const char *PasteboardTypeFileURL = "public.file-url";
inline constexpr const char *PasteboardTypePNG = "public.png";
inline constexpr const char *PasteboardTypeTIFF = "public.tiff";
// The suite's own type for an array of attributed strings (a keyed archive).
inline constexpr const char *PasteboardTypeAttributedStringArray
    = "com.quillfen.private.attributedstringarray";

// Names of the two system pasteboards.
inline constexpr const char *GeneralPasteboardName = "general";
inline constexpr const char *FindPasteboardName = "find";

// Domain of the errors a pasteboard reports.
inline constexpr const char *PasteboardErrorDomain = "VXPasteboardErrorDomain";
enum PasteboardErrorCode : qint64 {
    PasteboardStoreRefused = 1, // the store folder has the wrong owner, mode or kind
    PasteboardStoreIOFailed = 2, // a file of the store could not be read or written
    PasteboardClipboardUnavailable = 3,
    PasteboardChangedMeanwhile = 4, // changed or released since it was read: nothing written
};

// One item of a pasteboard: types in the order they were added, each with its data. A type
// that was declared but never given data has a null QByteArray.
class PasteboardItem
{
public:
    PasteboardItem() = default;

    QStringList types() const;
    bool hasType(const QString &type) const;
    // Null when the type is absent or was only declared.
    QByteArray dataForType(const QString &type) const;
    // The data read as UTF-8; a null QString when there is no data for the type.
    QString stringForType(const QString &type) const;

    // Sets the data of a type, adding the type at the end when it is new.
    void setData(const QByteArray &data, const QString &type);
    void setString(const QString &string, const QString &type);
    // Adds a type without data (a promise kept by a later setData); no effect when present.
    void declareType(const QString &type);

    // True when every type of the item has data.
    bool isComplete() const;
    bool isEmpty() const { return m_entries.isEmpty(); }

    const QList<std::pair<QString, QByteArray>> &entries() const { return m_entries; }

    friend bool operator==(const PasteboardItem &, const PasteboardItem &) = default;

private:
    QList<std::pair<QString, QByteArray>> m_entries;
};

// Items as a stream of types and data (declared types without data stay declared): the form
// the store keeps on disk and the clipboard carries between the suite's own applications.
void writePasteboardItems(QDataStream &out, const QList<PasteboardItem> &items);
// False, with the stream's status set, when the stream does not hold whole items.
bool readPasteboardItems(QDataStream &in, QList<PasteboardItem> *items);

// The whole state of one pasteboard.
struct PasteboardContents {
    qint64 changeCount = 0;
    QList<PasteboardItem> items;
};

// Where a pasteboard keeps its contents. `read` gives the current state; `modify` applies a
// change to the current state and stores the result as one atomic step. Both fill *error and
// fail (nullopt / false) when the backing cannot be used.
class PasteboardBackend
{
public:
    virtual ~PasteboardBackend() = default;
    virtual std::optional<PasteboardContents> read(Error *error) = 0;
    virtual bool modify(const std::function<void(PasteboardContents &)> &change, Error *error) = 0;
    // Puts these items in place of all others and increments the change count, as one atomic
    // step; the new count, or -1. The items replaced need not be read, so a backing that can
    // skip them does.
    virtual qint64 replace(const QList<PasteboardItem> &items, Error *error);
    // Increments the change count and keeps the items, as if they were put back unchanged;
    // the new count, or -1.
    virtual qint64 touch(Error *error);
    // Like touch, only while the pasteboard exists with this change count: the new count, 0
    // when nothing was written for that reason (a pasteboard that is gone is not created
    // again), or -1.
    virtual qint64 touchIf(qint64 changeCount, Error *error);
    // Writes the data of the first item holding the type to the file descriptor; *found says
    // whether there was data to write. A backing that can copy it without reading it into
    // memory does.
    virtual bool writeData(const QString &type, int fd, bool *found, Error *error);
    // A descriptor of the file that holds the items now, for PasteboardItemsMark; -1 where the
    // backing has no such file (the default).
    virtual int openItemsFile() { return -1; }
    // Whether that file still holds the items (touches keep them; every other change puts
    // another file in its place).
    virtual bool holdsItemsFile(int fd)
    {
        Q_UNUSED(fd);
        return false;
    }
    // Applies the change only while the pasteboard exists and `condition` holds for its current
    // state, as one atomic step; a pasteboard that is gone is not created again. *applied says
    // whether the change was made. The default suits backends that always exist.
    virtual bool modifyIf(const std::function<bool(const PasteboardContents &)> &condition,
        const std::function<void(PasteboardContents &)> &change, bool *applied, Error *error);
};

// What a pasteboard holds at one moment, to tell later whether it still holds those very items
// (see Pasteboard::markItems). It keeps a file of the store open while it lives, so it is kept
// only as long as it is needed.
class PasteboardItemsMark
{
public:
    PasteboardItemsMark() = default;
    explicit PasteboardItemsMark(int fd)
        : m_fd(fd)
    {
    }
    ~PasteboardItemsMark();
    PasteboardItemsMark(PasteboardItemsMark &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    PasteboardItemsMark &operator=(PasteboardItemsMark &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }

    bool isValid() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};

// A pasteboard: a named, ordered list of items shared by every process of the user's session,
// with a change count that grows on every clearContents / declareTypes.
//
// Named pasteboards live in the per-user store under $XDG_RUNTIME_DIR/vermilox/pasteboards
// (one folder per pasteboard). The store folder must belong to the user and have mode 0700;
// otherwise nothing is read or written and an error is logged. Every change holds an exclusive
// file lock and replaces the contents file atomically, except a touch, which writes the new
// change count over the old one while readers hold the lock shared to read it; so readers in
// any process always see a complete state.
class Pasteboard
{
public:
    // The clipboard when a GUI application exists and a clipboard provider is linked in,
    // otherwise the store's pasteboard "general".
    static Pasteboard general();
    // The named pasteboard "find".
    static Pasteboard find();
    // The pasteboard of that name in the store (created on first change); the name "general"
    // gives general(). An empty name raises InvalidArgumentException.
    static Pasteboard named(const QString &name);
    // A pasteboard whose name no other pasteboard uses.
    static Pasteboard withUniqueName();

    QString name() const { return m_name; }

    // Current change count; 0 for a pasteboard never changed (or unreadable).
    qint64 changeCount(Error *error = nullptr) const;
    // Removes every item and increments the change count; returns the new count or -1.
    qint64 clearContents(Error *error = nullptr);
    // Clears and puts one item with these types (no data yet); returns the new count or -1.
    qint64 declareTypes(const QStringList &types, Error *error = nullptr);
    // Puts the data on the first item (creating it, or adding the type, when needed). The
    // change count stays.
    bool setData(const QByteArray &data, const QString &type, Error *error = nullptr);
    bool setString(const QString &string, const QString &type, Error *error = nullptr);
    // The data of the first item holding the type; null when none holds it.
    QByteArray dataForType(const QString &type, Error *error = nullptr) const;
    QString stringForType(const QString &type, Error *error = nullptr) const;
    // Writes the data dataForType would give to the file descriptor, at its position, without
    // holding it all in memory: a long text goes from the store to a file or pipe by the
    // system. False on an error (some bytes may have been written). *found is false, and
    // nothing is written, when no item holds data for the type.
    bool writeDataForType(
        const QString &type, int fd, bool *found = nullptr, Error *error = nullptr) const;
    // Every type of every item, in order, without repeats.
    QStringList types(Error *error = nullptr) const;
    // Clears and puts these items as one change, so a reader (or a crash) sees either the old
    // contents or the new ones, never the cleared pasteboard; returns the new count or -1.
    qint64 replaceContents(const QList<PasteboardItem> &items, Error *error = nullptr);
    // Increments the change count and keeps every item, as writing them back unchanged would;
    // the new count or -1. The items are not read, so this costs little however large they are.
    qint64 touchContents(Error *error = nullptr);
    // Like touchContents, but only while the pasteboard still exists with this change count, as
    // replaceContentsIfUnchanged: the new count, 0 when nothing was written, or -1 on an error.
    qint64 touchContentsIfUnchanged(qint64 changeCount, Error *error = nullptr);
    // Like replaceContents, but only while the pasteboard still exists with this change count:
    // a result computed from contents someone has since changed or released is not written,
    // and a released pasteboard is not created again. Returns the new count, 0 when nothing
    // was written for that reason, or -1 on an error.
    qint64 replaceContentsIfUnchanged(
        const QList<PasteboardItem> &items, qint64 changeCount, Error *error = nullptr);
    // Clears and puts one item holding the string as the type, as one change.
    qint64 replaceWithString(const QString &string, const QString &type, Error *error = nullptr);
    // Appends the items after those already on the pasteboard, in order.
    bool writeItems(const QList<PasteboardItem> &items, Error *error = nullptr);
    QList<PasteboardItem> items(Error *error = nullptr) const;
    std::optional<PasteboardContents> contents(Error *error = nullptr) const;

    // Marks the items the pasteboard holds now: stillHoldsItems(mark) then tells whether it
    // holds them still, as when a reader that left them as they were answered by a touch. An
    // invalid mark when the backing cannot tell (the clipboard) or nothing was written yet.
    PasteboardItemsMark markItems() const;
    // True only when the pasteboard holds the marked items, changed since by touches alone.
    bool stillHoldsItems(const PasteboardItemsMark &mark) const;

    // Removes the pasteboard from the store; a later use starts an empty one.
    bool releaseGlobally(Error *error = nullptr);

    // The folder that holds every named pasteboard of this user.
    static QString storePath();

    // Called by the GUI layer: makes `general()` use the clipboard while a GUI application
    // exists. The factory is asked each time `general()` is used.
    using ProviderFactory = std::function<std::shared_ptr<PasteboardBackend>()>;
    static void setGeneralProviderFactory(ProviderFactory factory);

private:
    Pasteboard(QString name, std::shared_ptr<PasteboardBackend> backend);
    bool change(const std::function<void(PasteboardContents &)> &change, Error *error);

    QString m_name;
    std::shared_ptr<PasteboardBackend> m_backend;
};

} // namespace vx
