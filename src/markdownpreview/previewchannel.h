#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The messages between the application and the process that renders its Markdown preview, over
// the helper's standard input and output: a kind byte, the payload's length (four bytes, most
// significant first) and the payload. A pipe hands them over in pieces of any size.
namespace PreviewChannel
{

enum Kind : char {
    // To the helper: a page to show; its payload from pagePayload().
    Page = 'P',
    // From the helper: its view is embedded and shown; the payload is its native window id.
    Window = 'W',
    // From the helper: a page finished loading; "1" when it loaded, "0" when it failed.
    Loaded = 'L',
    // From the helper: it cannot show pages any more; the payload says why (UTF-8).
    Failed = 'F',
    // From the helper: a key that closes the window (Escape, Ctrl+W) was pressed in the page,
    // which has the keyboard while it is focused; no payload.
    CloseKey = 'C',
};

struct Message {
    char kind = 0;
    QByteArray payload;
};

QByteArray encode(char kind, const QByteArray &payload);

// The payload of a page message and back. False for a payload that is not one.
QByteArray pagePayload(const QString &html, const QUrl &baseURL);
bool readPagePayload(const QByteArray &payload, QString *html, QUrl *baseURL);

// Collects what arrives and hands out whole messages. A length beyond what a page can need
// marks the stream as broken: nothing more is handed out.
class Reader
{
public:
    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    std::optional<Message> next();
    bool broken() const { return m_broken; }

private:
    QByteArray m_buffer;
    qsizetype m_start = 0;
    bool m_broken = false;
};

} // namespace PreviewChannel
