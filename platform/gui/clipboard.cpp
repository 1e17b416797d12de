/*
 * Makes the desktop clipboard a pasteboard backend. Writing turns the items into MIME data with a
 * private copy of the whole list; reading takes that copy when it decodes and otherwise gathers
 * the desktop formats into one item. Calls to read and modify from other threads are repeated on
 * the main thread, where the provider is made and its change count kept. A factory registered at
 * program start hands out the provider on request.
 */
#include "platform/gui/clipboard.h"

#include "platform/core/log.h"
#include "platform/core/mainthread.h"

#include <QClipboard>
#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QMimeData>
#include <QThread>

#include <array>
#include <utility>

namespace vx
{

namespace
{

    constexpr const char *PrivateMimeType = "application/x-vermilox-pasteboard-items";
    // Written ahead of the items; decodeItems refuses any other number, and the reader then falls
    // back on the desktop formats.
    constexpr quint32 PrivateFormatVersion = 1;

    // Pasteboard types known to the desktop, in the order a reader prefers them.
    constexpr std::array<std::pair<const char *, const char *>, 6> MimeTypes { {
        { PasteboardTypeString, "text/plain;charset=utf-8" },
        { PasteboardTypeRTF, "text/rtf" },
        { PasteboardTypeHTML, "text/html" },
        { PasteboardTypeFileURL, "text/uri-list" },
        { PasteboardTypePNG, "image/png" },
        { PasteboardTypeTIFF, "image/tiff" },
    } };

    QByteArray encodeItems(const QList<PasteboardItem> &items)
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Set to the same value as in decodeItems, so programs running with different Qt releases
        // agree on the bytes.
        out.setVersion(QDataStream::Qt_6_4);
        out << PrivateFormatVersion;
        writePasteboardItems(out, items);
        return bytes;
    }

    std::optional<QList<PasteboardItem>> decodeItems(const QByteArray &bytes)
    {
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_6_4);
        quint32 version = 0;
        in >> version;
        if (in.status() != QDataStream::Ok || version != PrivateFormatVersion)
            return std::nullopt;
        QList<PasteboardItem> items;
        // Bytes left over after the items count as damage too, so a list is taken whole or not at
        // all.
        if (!readPasteboardItems(in, &items) || !in.atEnd())
            return std::nullopt;
        return items;
    }

    QClipboard *clipboard()
    {
        // The cast also gives null when there is no application object at all.
        return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
            ? QGuiApplication::clipboard()
            : nullptr;
    }

    bool noClipboard(Error *error)
    {
        const Error e(PasteboardErrorDomain, PasteboardClipboardUnavailable,
            QStringLiteral("The clipboard can only be used by a GUI application"));
        log("%@", e.localizedDescription());
        if (error)
            *error = e;
        return false;
    }

    bool onGuiThread()
    {
        // The test of clipboard() comes first because it proves that the application instance
        // exists.
        return clipboard() && QThread::currentThread() == QCoreApplication::instance()->thread();
    }

} // namespace

ClipboardPasteboard::ClipboardPasteboard()
{
    // Needs a GUI application; shared() checks for one before it gets here.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
        &ClipboardPasteboard::clipboardChanged);
}

std::shared_ptr<ClipboardPasteboard> ClipboardPasteboard::shared()
{
    // Made, and always used, on the main thread; another thread asks it and waits.
    static std::shared_ptr<ClipboardPasteboard> provider;
    std::shared_ptr<ClipboardPasteboard> found;
    if (clipboard())
        MainThread::call([&found] {
            // The static pointer is touched only inside this call on the main thread, so it needs
            // no lock. The constructor is private, which rules out std::make_shared.
            if (!provider)
                provider.reset(new ClipboardPasteboard);
            found = provider;
        });
    return found;
}

void ClipboardPasteboard::clipboardChanged()
{
    // A change signalled while modify() sets the clipboard is not counted here, since modify()
    // settles the count itself.
    if (!m_writing)
        ++m_changeCount;
}

QString ClipboardPasteboard::mimeTypeFor(const QString &pasteboardType)
{
    for (const auto &[type, mime] : MimeTypes)
        if (pasteboardType == QLatin1String(type))
            return QLatin1String(mime);
    return {};
}

QString ClipboardPasteboard::privateMimeType()
{
    return QLatin1String(PrivateMimeType);
}

QList<PasteboardItem> ClipboardPasteboard::itemsFromMimeData(const QMimeData *mime)
{
    if (!mime)
        return {};
    // Offered but not handed over (the owner could not convert it in time, or has gone) is
    // not damage: the desktop formats are read as for any other owner.
    const QByteArray privateData = mime->hasFormat(QLatin1String(PrivateMimeType))
        ? mime->data(QLatin1String(PrivateMimeType))
        : QByteArray();
    if (!privateData.isEmpty()) {
        // A decoded list is the whole answer, and the desktop formats beside it are not merged in.
        if (std::optional<QList<PasteboardItem>> items = decodeItems(privateData))
            return *items;
        log("The clipboard's private pasteboard data is damaged; reading its desktop formats "
            "instead");
    }
    PasteboardItem item;
    for (const auto &[type, mimeType] : MimeTypes) {
        // Text is asked for through Qt's own text calls, because another program may offer it as
        // plain "text/plain", which an exact match with the table's name would miss.
        if (type == std::string_view(PasteboardTypeString)) {
            if (mime->hasText())
                item.setString(mime->text(), QLatin1String(type));
        } else if (mime->hasFormat(QLatin1String(mimeType))) {
            item.setData(mime->data(QLatin1String(mimeType)), QLatin1String(type));
        }
    }
    // A clipboard with no known format reads as no items, not as one empty item.
    if (item.isEmpty())
        return {};
    return { item };
}

QMimeData *ClipboardPasteboard::mimeDataFromItems(const QList<PasteboardItem> &items)
{
    // The caller owns the result until it passes it on, as modify() does to the clipboard. With no
    // items it carries no format at all, which leaves the clipboard empty.
    auto *mime = new QMimeData;
    if (items.isEmpty())
        return mime;
    for (const auto &[type, data] : items.first().entries()) {
        if (data.isNull())
            continue;
        if (type == QLatin1String(PasteboardTypeString))
            mime->setText(QString::fromUtf8(data));
        else if (const QString mimeType = mimeTypeFor(type); !mimeType.isEmpty())
            mime->setData(mimeType, data);
    }
    // Encodes the full list, so the later items and the types without a MIME name, skipped above,
    // still travel.
    mime->setData(QLatin1String(PrivateMimeType), encodeItems(items));
    return mime;
}

std::optional<PasteboardContents> ClipboardPasteboard::read(Error *error)
{
    if (!clipboard()) {
        noClipboard(error);
        return std::nullopt;
    }
    if (!onGuiThread()) {
        std::optional<PasteboardContents> contents;
        // The call waits for the main thread, so capturing locals by reference is sound. There
        // read() finds itself on the GUI thread and goes straight to the clipboard.
        MainThread::call([&] { contents = read(error); });
        return contents;
    }
    return PasteboardContents { m_changeCount,
        itemsFromMimeData(QGuiApplication::clipboard()->mimeData()) };
}

bool ClipboardPasteboard::modify(
    const std::function<void(PasteboardContents &)> &change, Error *error)
{
    // Without a clipboard this is skipped, and read() below reports the error.
    if (clipboard() && !onGuiThread()) {
        bool changed = false;
        MainThread::call([&] { changed = modify(change, error); });
        return changed;
    }
    std::optional<PasteboardContents> contents = read(error);
    if (!contents)
        return false;
    // Works on a copy of the contents; the clipboard changes only when the result is set below.
    change(*contents);
    m_writing = true;
    QGuiApplication::clipboard()->setMimeData(mimeDataFromItems(contents->items));
    m_writing = false;
    // The count never goes back: from 7, contents that come back with 8 make it 8, and contents
    // with 5 leave it at 7.
    m_changeCount = std::max(m_changeCount, contents->changeCount);
    return true;
}

} // namespace vx

// Kept in every program that links the GUI layer (see CMakeLists.txt): from the start, the
// general pasteboard of a GUI application is its clipboard.
extern "C" void vx_gui_clipboard_anchor() { }

namespace
{
// The constant exists for its initializer, which runs while the program loads. No application
// object need exist yet, so only a factory is registered and the clipboard is not touched.
const bool clipboardProviderRegistered = [] {
    vx::Pasteboard::setGeneralProviderFactory([]() -> std::shared_ptr<vx::PasteboardBackend> {
        return vx::ClipboardPasteboard::shared();
    });
    return true;
}();
} // namespace
