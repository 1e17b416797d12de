#include "src/app/urlactions.h"

#include <QUrl>

namespace AppURLActions
{

namespace
{

    QUrl decodedURL(const QString &text)
    {
        return QUrl(QUrl::fromPercentEncoding(text.toUtf8()));
    }

} // namespace

bool isActionURL(const QString &text)
{
    return decodedURL(text).scheme().compare(Scheme, Qt::CaseInsensitive) == 0;
}

QString actionForURL(const QString &text)
{
    const QUrl url = decodedURL(text);
    if (url.scheme().compare(Scheme, Qt::CaseInsensitive) != 0)
        return {};
    return url.host(QUrl::FullyDecoded).toLower();
}

} // namespace AppURLActions
