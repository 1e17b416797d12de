#include "src/markdownpreview/previewchannel.h"

#include <QDataStream>
#include <QIODevice>
#include <QString>
#include <QUrl>
#include <QtEndian>

namespace PreviewChannel
{

namespace
{

    constexpr qsizetype HeaderSize = 5;
    // Far beyond any page the preview is given (its text is held twice in memory on each side).
    constexpr quint32 LargestPayload = 1024u * 1024u * 1024u;

} // namespace

QByteArray encode(char kind, const QByteArray &payload)
{
    QByteArray bytes(HeaderSize, Qt::Uninitialized);
    bytes[0] = kind;
    qToBigEndian(quint32(payload.size()), bytes.data() + 1);
    bytes.append(payload);
    return bytes;
}

QByteArray pagePayload(const QString &html, const QUrl &baseURL)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << baseURL << html;
    return payload;
}

bool readPagePayload(const QByteArray &payload, QString *html, QUrl *baseURL)
{
    QDataStream in(payload);
    in >> *baseURL >> *html;
    return in.status() == QDataStream::Ok && in.atEnd();
}

std::optional<Message> Reader::next()
{
    if (m_broken || m_buffer.size() - m_start < HeaderSize)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_start + 1);
    if (length > LargestPayload) {
        m_broken = true;
        m_buffer.clear();
        m_start = 0;
        return std::nullopt;
    }
    if (m_buffer.size() - m_start - HeaderSize < qsizetype(length))
        return std::nullopt;
    Message message { m_buffer.at(m_start), m_buffer.mid(m_start + HeaderSize, length) };
    m_start += HeaderSize + length;
    // What was handed out goes once it is most of the buffer, not at every message.
    if (m_start > m_buffer.size() / 2) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    return message;
}

} // namespace PreviewChannel
