#include "media/httpmediaitem.h"

#include "core/globalinitializer.h"
#include "media/mediaengine.h"
#include "media/mediagroup.h"
#include "media/mediainstall.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUrl>

namespace {

constexpr int kR6GroupType = 128;

QString lastPart(const QString& address)
{
    return address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

const QStringList& streamSchemes()
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("rtsp"),
                                     QStringLiteral("rtmp"), QStringLiteral("rtp"),   QStringLiteral("udp"),
                                     QStringLiteral("tcp"),  QStringLiteral("srt")};
    return schemes;
}

QString streamSchemesNote()
{
    return QCoreApplication::translate("VHttpMediaItem", "支持的协议：%1")
        .arg(streamSchemes().join(QStringLiteral("、")));
}

QString streamUrlProblem(const QString& address)
{
    if (address.isEmpty())
        return QStringLiteral("the address is empty");
    if (address.size() > kMaxStreamUrlLength)
        return QStringLiteral("the address is longer than %1 characters").arg(kMaxStreamUrlLength);
    for (const QChar c : address)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("the address holds a blank or control character");
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("the address is no URL: %1").arg(url.errorString());
    const QString scheme = url.scheme().toLower();
    if (!streamSchemes().contains(scheme))
        return QStringLiteral("the scheme \"%1\" is not one of %2").arg(scheme, streamSchemes().join(QStringLiteral(", ")));
    if (url.host().isEmpty())
        return QStringLiteral("the address names no host");
    return QString();
}

VHttpMediaItem::VHttpMediaItem(const QString& guid, const QString& address)
    : VCoreSingleCoreMediaItemBase(MediaType::NetworkStream, guid, lastPart(address))
{
    m_mimeType = QStringLiteral("vmedia/http");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_wangluoshipin.png");
    m_kindColor = QColor(254, 136, 57, 255);
    m_info->path = address;
    m_info->width = 960;
    m_info->height = 540;
}

int VHttpMediaItem::openCore(VEngineObject* core)
{
    auto* engine = VMediaEngine::current();
    if (!engine || !engine->isFile(core))
        return 1;
    const QString problem = streamUrlProblem(m_info->path);
    if (!problem.isEmpty()) {
        qWarning() << "VHttpMediaItem: not opened:" << problem;
        return 1;
    }
    return engine->openFile(core, m_info->path);
}

void VHttpMediaItem::splitRange(int& start, int& end) const
{
    start = end = -1;
    const VMediaGroup* root = rootGroup();
    if (!isSplit() || !root || root->type() != kR6GroupType || m_info->width <= 0 || m_info->height <= 0)
        return;
    const QPointF topLeft = m_info->region.topLeft();
    start = int((1920 / m_info->width) * topLeft.x() / 1920.0);
    end = int((1080 / m_info->height) * topLeft.y() / 1080.0);
}

VMediaItemBase* createHttpMediaItem(VDataPack node)
{
    const QString guid = node.attribute(QStringLiteral("resourceid")).toString();
    const QString address = node.attribute(QStringLiteral("path")).toString();
    const QString problem = streamUrlProblem(address);
    if (!problem.isEmpty()) {
        qWarning() << "createHttpMediaItem: stream" << guid << "not loaded:" << problem;
        return nullptr;
    }
    auto* item = new VHttpMediaItem(guid.isEmpty() ? VSafeObjectRegistry::createGuid() : guid, address);
    // The operator's name for the stream outlives the project's reopening.
    const QString name = node.attribute(QStringLiteral("name")).toString();
    if (!name.isEmpty())
        item->rename(name, false);
    return item;
}

void registerNetworkStreamKind()
{
    VGlobalInitializer::instance()->registerMediaItemCreator(MediaType::NetworkStream, createHttpMediaItem);
}

