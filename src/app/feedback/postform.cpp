/*
 * Turns a map of fields into a multipart/form-data body and the request that goes with it. The
 * same boundary has to be given to both functions, as the receiver splits the body at the one
 * named in the header.
 */
#include "src/app/feedback/postform.h"

#include "platform/core/log.h"

#include <QUuid>

namespace PostForm
{

QString newBoundary()
{
    return QStringLiteral("x-mime-boundary://")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray body(const QVariantMap &fields, const QString &boundary)
{
    const QByteArray separator = boundary.toUtf8();
    QByteArray data;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const QMetaType::Type type = QMetaType::Type(it.value().metaType().id());
        // Values are not converted: a number, for instance, is logged and left out while the other
        // fields still go.
        if (type != QMetaType::QString && type != QMetaType::QByteArray) {
            vx::log("unknown value class: %@", QString::fromLatin1(it.value().metaType().name()));
            continue;
        }
        // The leading line break belongs to the delimiter, not to the value before it, so values
        // arrive without an added newline.
        data += "\r\n--" + separator + "\r\n";
        data += "Content-Disposition: form-data; name=\"" + it.key().toUtf8() + "\"\r\n";
        if (type == QMetaType::QByteArray) {
            data += "\r\n";
            data += it.value().toByteArray();
        } else {
            data += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
            data += it.value().toString().toUtf8();
        }
    }
    data += "\r\n--" + separator + "--\r\n";
    return data;
}

QNetworkRequest request(const QUrl &url, const QString &boundary, const QByteArray &body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
        QStringLiteral("multipart/form-data; boundary=%1").arg(boundary));
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));
    return request;
}

} // namespace PostForm
