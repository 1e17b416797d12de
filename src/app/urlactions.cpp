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
    // Only "scheme://action" (a closing "/" allowed) names an action; anything more, or a path
    // without the "//" (which would name a file), is not one of ours.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.port() != -1
        || url.hasQuery() || url.hasFragment() || (!path.isEmpty() && path != u"/"))
        return {};
    return url.host(QUrl::FullyDecoded).toLower();
}

bool isKnownAction(const QString &action)
{
    return action == CheckForUpdates || action == CheckForBetaUpdates;
}

} // namespace AppURLActions
