#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// A multipart form post: each field a string (sent as UTF-8 text) or bytes.
namespace PostForm
{

// "x-mime-boundary://" and a new UUID.
QString newBoundary();
// The body for the fields in key order; a value that is neither text nor bytes is left out and
// logged.
QByteArray body(const QVariantMap &fields, const QString &boundary);
// A POST of the body with its "Content-Type" and "Content-Length".
QNetworkRequest request(const QUrl &url, const QString &boundary, const QByteArray &body);

} // namespace PostForm
