/*
 * Opens and closes preview streams on the engine player that is already running. The host and the
 * receiver are first reduced to checked address texts, and the engine is asked for an output only
 * when both are left. Nothing is remembered here: the caller must keep the URL that open returns,
 * because close needs it, and playerAddress derives from it the address to connect to.
 */
#include "tablet/previewstream.h"

#include "engine/base/strings.h"
#include "engine/include/pellumar.h"
#include "model/videoplayerloader.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QUrl>
#include <QUrlQuery>

namespace TabletPreview {

namespace {

pellumar::IVideoPlayerCOM* runningPlayer()
{
    // The stream needs the engine the program runs; none is started for it.
    return VVideoPlayerLoader::exists() ? VVideoPlayerLoader::player() : nullptr;
}

// The caller owns the string and must release it with PellumarFreeString after the engine call.
pellumar::BSTR engineString(const QString& text)
{
    return PellumarAllocString(reinterpret_cast<const char16_t*>(text.utf16()));
}

}  // namespace

QString localHostLiteral(const QString& ip)
{
    QHostAddress address;
    if (ip.isEmpty() || !address.setAddress(ip) || !address.scopeId().isEmpty())
        return {};
    // Literal means written as the address itself, in its usual form: no
    // short forms such as "127.1", no leading or trailing blanks.
    if (address.toString().compare(ip, Qt::CaseInsensitive) != 0)
        return {};
    // A wildcard or broadcast address passes the literal test above, so it is turned away here.
    if (address.isNull() || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 ||
        address == QHostAddress::Broadcast || address.isMulticast())
        return {};
    bool local = false;
    // StrictConversion keeps an IPv4 address from matching its IPv6-mapped form.
    for (const QHostAddress& own : QNetworkInterface::allAddresses())
        local = local || own.isEqual(address, QHostAddress::StrictConversion);
    if (!local)
        return {};
    // The brackets separate the colons of an IPv6 address from the one before the port.
    return address.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                                                                 : address.toString();
}

QString playerAddress(const QString& engineUrl)
{
    QUrl url(engineUrl, QUrl::StrictMode);
    if (engineUrl.isEmpty() || !url.isValid())
        return {};
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("listen"));
    url.setQuery(query.isEmpty() ? QString() : query.query());
    return url.toString(QUrl::FullyEncoded);
}

QString receiverText(const QHostAddress& receiver)
{
    QHostAddress address = receiver;
    bool v4 = false;
    // Also succeeds for an IPv4 address mapped into IPv6, which is how a dual-stack socket reports
    // an IPv4 peer.
    const quint32 ipv4 = address.toIPv4Address(&v4);
    if (v4)
        address = QHostAddress(ipv4);
    address.setScopeId(QString());
    return address.isNull() ? QString() : address.toString();
}

QString open(const QString& ip, const QHostAddress& receiver)
{
    const QString host = localHostLiteral(ip);
    const QString served = receiverText(receiver);
    pellumar::IVideoPlayerCOM* player = host.isEmpty() || served.isEmpty() ? nullptr : runningPlayer();
    if (!player)
        return {};
    pellumar::BSTR name = engineString(host);
    pellumar::BSTR who = engineString(served);
    pellumar::BSTR url = nullptr;
    const pellumar::HRESULT hr = player->CreateOutputFor(&name, &who, &url);
    PellumarFreeString(name);
    PellumarFreeString(who);
    // fromUtf16 copies the characters, so the engine's string can be freed before the text is
    // returned.
    const QString text = hr == pellumar::S_OK && url ? QString::fromUtf16(url) : QString();
    PellumarFreeString(url);
    return text;
}

void close(const QString& url)
{
    pellumar::IVideoPlayerCOM* player = url.isEmpty() ? nullptr : runningPlayer();
    if (!player)
        return;
    pellumar::BSTR name = engineString(url);
    player->RemoveOutput(&name);
    PellumarFreeString(name);
}

}  // namespace TabletPreview
