/*
 * Builds the source text through which the engine opens a capture device, of the form
 * "DEVICE:node,options", and keeps the item's size in step with what the engine reports. Choosing
 * a device builds the text from the cached device list, and opening brings the stored text into
 * the same form again, because it may come from a saved node. The device index and the four format
 * values are saved beside it, and on reload the saved text takes precedence over the one built
 * from the index.
 */
#include "media/devicemediaitem.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/capturedevices.h"
#include "media/mediaengine.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QString kDefaultEntry = QStringLiteral("默认");
const QString kDevicePrefix = QStringLiteral("DEVICE:");

// Lets through the default entry and values made of letters, digits, '*' and '.', cut to 32
// characters; others become empty. So "1920x1080" stays while "30,x" is dropped, and no separator
// of the source text gets in through a value.
QString keptValue(const QString& value)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9*.]*$"));
    if (value == kDefaultEntry || plain.match(value).hasMatch())
        return value.left(32);
    return {};
}

}  // namespace

// The attribute names, with their spelling, are shared with load and with the item's save; change
// them together or saved values are lost.
void st_DeviceMediaStru::save(VDataPack node) const
{
    st_MediaInfoStru::save(node);
    node.setAttribute(QStringLiteral("inputFormat"), inputFormat);
    node.setAttribute(QStringLiteral("colorFormat"), colorFormat);
    node.setAttribute(QStringLiteral("resolusion"), resolusion);
    node.setAttribute(QStringLiteral("fps"), fps);
    node.setAttribute(QStringLiteral("index"), index);
}

void st_DeviceMediaStru::load(const VDataPack& node)
{
    st_MediaInfoStru::load(node);
    inputFormat = node.attribute(QStringLiteral("inputFormat")).toString();
    colorFormat = node.attribute(QStringLiteral("colorFormat")).toString();
    resolusion = node.attribute(QStringLiteral("resolusion")).toString();
    fps = node.attribute(QStringLiteral("fps")).toString();
    index = node.attribute(QStringLiteral("index")).toInt();
}

// Gives the three options in a fixed order, whatever came in: "framerate=30&foo=1" becomes
// "video_size=&pixel_format=&framerate=30". Unknown keys and parts without '=' are dropped, and
// the last of several equal keys wins. Running it on its own result changes nothing, so openCore
// can apply it again.
QString normalizedCaptureOptions(const QString& option)
{
    QString size, pixel, rate;
    for (const QString& part : option.split(QLatin1Char('&'))) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed();
        const QString value = keptValue(part.mid(eq + 1).trimmed());
        if (key == QLatin1String("video_size"))
            size = value;
        else if (key == QLatin1String("pixel_format"))
            pixel = value;
        else if (key == QLatin1String("framerate"))
            rate = value;
    }
    return QStringLiteral("video_size=%1&pixel_format=%2&framerate=%3").arg(size, pixel, rate);
}

QString captureSourceText(int index, const QString& option, QString* name)
{
    const QList<CaptureDeviceInfo> devices = cachedCaptureDevices();
    // The index may be out of date, as the device list can change. The caller's name is then left
    // untouched.
    if (index < 0 || index >= devices.size())
        return kDevicePrefix + QStringLiteral("error");
    const CaptureDeviceInfo& device = devices.at(index);
    if (name)
        *name = device.friendlyName;
    // The first comma separates the node from the options, so the node must not contain one:
    // "a:b,c" becomes "a_bc".
    QString node = device.displayName;
    node.replace(QLatin1Char(':'), QLatin1Char('_'));
    node.remove(QLatin1Char(','));
    return kDevicePrefix + node + QLatin1Char(',') + normalizedCaptureOptions(option);
}

VDeviceMediaItem::VDeviceMediaItem(const QString& resourceId, int deviceIndex, const QString& option,
                                   const QString& format)
    : VCoreSingleCoreMediaItemBase(MediaType::CaptureCard, resourceId, tr("采集卡"))
    , m_deviceIndex(deviceIndex)
    , m_format(format)
{
    // Sets the path and, if the device is listed, replaces the general name with the device's own.
    setDevice(deviceIndex, option);
    applyKind();
}

void VDeviceMediaItem::applyKind()
{
    m_mimeType = QStringLiteral("vmedia/capture");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_caijika.png");
    m_kindColor = QColor(239, 191, 44, 255);
    m_info->duration = 60000;
    // Provisional size until the engine reports the real one.
    m_info->width = 960;
    m_info->height = 540;
}

// Changes only the record; an object already open is not reopened here.
void VDeviceMediaItem::setDevice(int deviceIndex, const QString& option)
{
    m_deviceIndex = deviceIndex;
    QString name;
    m_info->path = captureSourceText(deviceIndex, option, &name);
    if (!name.isEmpty())
        m_info->name = name;
}

// A path without the device prefix turns into the error text, so an ordinary file path is not
// opened through this item. "DEVICE:cam" without a comma counts as a node with empty options.
QString VDeviceMediaItem::checkedSourceText(const QString& path)
{
    if (!path.startsWith(kDevicePrefix))
        return kDevicePrefix + QStringLiteral("error");
    const QString body = path.mid(kDevicePrefix.size());
    const int comma = body.indexOf(QLatin1Char(','));
    const QString node = comma < 0 ? body : body.left(comma);
    const QString option = comma < 0 ? QString() : body.mid(comma + 1);
    return kDevicePrefix + node + QLatin1Char(',') + normalizedCaptureOptions(option);
}

// Returns 1 if there is no engine or core is not a file object. The stored path itself stays as it
// is.
int VDeviceMediaItem::openCore(VEngineObject* core)
{
    auto* engine = VMediaEngine::current();
    if (!engine || !engine->isFile(core))
        return 1;
    // A saved or replayed path is opened only as a capture device with the
    // options the device input takes.
    return engine->openFile(core, checkedSourceText(m_info->path));
}

void VDeviceMediaItem::onCoreEvent(VEngineObject* core, int code)
{
    switch (code) {
    case pellumar::kStatusOpened:
        m_firstSizeReport = true;  // the destinations of size-following file items follow every opening
        VCoreSingleCoreMediaItemBase::onCoreEvent(core, code);
        break;
    case pellumar::kStatusPausing:
    case pellumar::kStatusPaused:
        // A split child keeps its own size, but the change message below is still posted for it.
        if (!isSplitChild()) {
            int width = 0, height = 0;
            float aspect = m_info->aspect;
            // A negative result means no size was reported, so the old values stay.
            if (auto* engine = VMediaEngine::current(); engine && core && engine->videoInfo(core, width, height, aspect) >= 0) {
                m_info->width = width;
                m_info->height = height;
                m_info->aspect = aspect < 0.001f ? 1.0f : aspect;
            }
        }
        {
            // Filtered by the item, as the item's tile subscribes.
            VMediaItemBase* self = this;
            VMsgEngine::instance()->postDataFiltered(self, MsgId::MediaItemAppearanceChanged, self, true);
        }
        break;
    case pellumar::kStatusClosed:
        emit reciveCoreClosed();
        break;
    default:
        // Open failed and stopped are the base's (failed state, always-open dropped).
        VCoreSingleCoreMediaItemBase::onCoreEvent(core, code);
        break;
    }
}

void VDeviceMediaItem::save(VDataPack node)
{
    // The base writes first, so the values below have the last word on these attributes.
    VCoreSingleCoreMediaItemBase::save(node);
    node.setAttribute(QStringLiteral("index"), m_deviceIndex);
    const QStringList parts = m_format.split(QLatin1Char(','));
    // The order is input format, colour format, resolution, fps, as createDeviceMediaItem joins
    // them. An empty format splits into one part, and nothing is written.
    if (parts.size() == 4) {
        node.setAttribute(QStringLiteral("inputFormat"), parts[0]);
        node.setAttribute(QStringLiteral("colorFormat"), parts[1]);
        node.setAttribute(QStringLiteral("resolusion"), parts[2]);
        node.setAttribute(QStringLiteral("fps"), parts[3]);
    }
}

VMediaItemBase* createDeviceMediaItem(VDataPack node)
{
    st_DeviceMediaStru record;
    record.load(node);
    const QString format =
        QStringLiteral("%1,%2,%3,%4").arg(record.inputFormat, record.colorFormat, record.resolusion, record.fps);
    // The option can be empty because the path built from it is replaced at once.
    auto* item = new VDeviceMediaItem(record.resourceid, record.index, QString(), format);
    // The saved source text stands, whatever the device list holds now.
    item->m_info->path = record.path;
    // Needed because the constructor may have taken the name of whatever device now has this
    // index.
    item->rename(record.name, false);
    // Replaces the provisional 960 x 540 with the saved size.
    item->m_info->width = record.width;
    item->m_info->height = record.height;
    runSetAlwaysOpen(record.resourceid, record.bAlwaysOpen);
    return item;
}

// Gives only the type and the creator; the other fields of the kind keep their defaults.
void registerCaptureCardKind()
{
    registerMediaKind({.type = MediaType::CaptureCard, .createItem = createDeviceMediaItem});
}
