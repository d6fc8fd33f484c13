/*
 * Decides which addresses a web page may open and strips the user-info from them. refusal asks
 * isWebAddress first and only then looks for the part that failed.
 */
#include "media/web/webaddress.h"

namespace WebAddress {

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString withoutUserInfo(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo).toString();
}

QString refusal(const QString& text)
{
    // Empty text gives no reason although isWebAddress rejects it, so a caller that needs an
    // address must test for that itself.
    if (text.isEmpty())
        return {};
    const QUrl url(text);
    if (isWebAddress(url))
        return {};
    if (!url.isValid())
        return QStringLiteral("the address is no URL");
    if (url.scheme().isEmpty())
        return QStringLiteral("the address names no scheme");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return QStringLiteral("the address names no host");
    return QStringLiteral("the scheme \"%1\" is not http or https").arg(url.scheme());
}

}  // namespace WebAddress
