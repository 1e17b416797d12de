#pragma once

#include "platform/core/pasteboard.h"

#include <QObject>

#include <memory>

class QMimeData;

namespace vx
{

// The general pasteboard of a GUI application: the desktop clipboard. The first item goes out
// under the desktop's MIME types (plain text, RTF, HTML, URI list, PNG, TIFF) so any
// application can paste it; every item with all its types also travels in a private format,
// so the suite's own applications get back exactly what was written. The change count grows
// with each change the clipboard reports, from this application or any other.
// It lives on the main thread; another thread that reads or writes it waits for the main thread
// to do so.
class ClipboardPasteboard final : public QObject, public PasteboardBackend
{
    Q_OBJECT

public:
    // The one provider of this process; null when there is no GUI application.
    static std::shared_ptr<ClipboardPasteboard> shared();

    std::optional<PasteboardContents> read(Error *error) override;
    bool modify(const std::function<void(PasteboardContents &)> &change, Error *error) override;

    // The MIME type that stands for a pasteboard type toward other applications; empty when
    // the type stays private.
    static QString mimeTypeFor(const QString &pasteboardType);
    // The MIME type under which every item travels whole between the suite's applications.
    static QString privateMimeType();
    static QList<PasteboardItem> itemsFromMimeData(const QMimeData *mime);
    static QMimeData *mimeDataFromItems(const QList<PasteboardItem> &items);

private:
    ClipboardPasteboard();
    void clipboardChanged();

    qint64 m_changeCount = 0;
    bool m_writing = false;
};

} // namespace vx
