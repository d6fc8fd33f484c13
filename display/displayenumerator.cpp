#include "display/displayenumerator.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Process-wide, main thread only: the displays of the last enumeration and the
// two lists with EDID.
std::vector<OstPlatform::SourceDisplay> g_handles;

// A list with EDID and the number of displays it was built for. The secondary
// list holds one record fewer than there are displays, so the count is kept
// beside the records rather than read from them.
struct CachedList
{
    QList<SystemDisplayInfo> records;
    size_t displayCount = 0;
};
CachedList g_allWithEdid;
CachedList g_secondaryWithEdid;

constexpr int kEdidBaseBytes = 128;
constexpr int kDescriptorOffsets[] = {54, 72, 90, 108};
constexpr int kNameOffset = 113;
constexpr int kNameLength = 3;

IntRect toIntRect(const QRect& r)
{
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// The toolkit's screens, for a desktop without RandR monitors.
std::vector<OstPlatform::SourceDisplay> screenDisplays()
{
    std::vector<OstPlatform::SourceDisplay> displays;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        qWarning() << "VDisplayEnumerator: no display server and no screens to list";
        return displays;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        OstPlatform::SourceDisplay d;
        d.outputName = screen->name();
        d.monitorRect = screen->geometry();
        d.workRect = screen->availableGeometry();
        d.primary = screen == primary;
        displays.push_back(d);
    }
    return displays;
}

void enumerate()
{
    g_handles.clear();
    if (auto displays = OstPlatform::listSourceDisplays())
        g_handles.assign(displays->begin(), displays->end());
    else
        g_handles = screenDisplays();
}

struct FoundEdid
{
    QString name;
    QString text;
};

// The display's name and EDID text: from the display server's copy, else from
// the kernel's connector. Nothing for a missing, short or damaged block, or one
// whose identifier is not the model the source names.
std::optional<FoundEdid> findMonitorEdid(const OstPlatform::SourceDisplay& display, const QString& drmRoot)
{
    QByteArray edid = display.edid;
    if (edid.isEmpty())
        edid = OstPlatform::readConnectorEdid(display.outputName, drmRoot);
    edid.truncate(OstPlatform::kMaxEdidBytes);
    if (!VDisplayEnumerator::isValidEdid(edid))
        return std::nullopt;
    if (!display.model.isEmpty()
        && VDisplayEnumerator::edidIdentifier(edid).compare(display.model.left(7), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return FoundEdid{VDisplayEnumerator::edidName(edid), VDisplayEnumerator::edidText(edid)};
}

// The cached records while the number of displays is the one they were built
// for; else newly built records, which replace the cache.
QList<SystemDisplayInfo> cachedOrBuilt(CachedList& cache, const std::function<QList<SystemDisplayInfo>()>& build)
{
    if (cache.records.isEmpty() || cache.displayCount != g_handles.size()) {
        cache.records = build();
        cache.displayCount = g_handles.size();
    }
    return cache.records;
}

}  // namespace

VDisplayEnumerator::VDisplayEnumerator(QString drmRoot) : m_drmRoot(std::move(drmRoot)) {}

int VDisplayEnumerator::countSystemDisplays()
{
    enumerate();
    return int(g_handles.size());
}

QList<SystemDisplayInfo> VDisplayEnumerator::listSystemDisplays()
{
    enumerate();
    return build(false, true);
}

QList<SystemDisplayInfo> VDisplayEnumerator::listSystemDisplaysWithEdid()
{
    enumerate();
    return cachedOrBuilt(g_allWithEdid, [this] { return build(true, true); });
}

QList<SystemDisplayInfo> VDisplayEnumerator::listSecondaryDisplaysWithEdid()
{
    enumerate();
    return cachedOrBuilt(g_secondaryWithEdid, [this] { return build(true, false); });
}

void VDisplayEnumerator::resetCaches()
{
    g_allWithEdid = {};
    g_secondaryWithEdid = {};
}

QList<SystemDisplayInfo> VDisplayEnumerator::build(bool withEdid, bool withPrimary) const
{
    QList<SystemDisplayInfo> result;
    for (const OstPlatform::SourceDisplay& display : g_handles) {
        SystemDisplayInfo info;
        info.deviceName = display.outputName.left(255);
        info.monitorRect = toIntRect(display.monitorRect);
        info.workRect = toIntRect(display.workRect);
        if (withEdid) {
            if (const auto found = findMonitorEdid(display, m_drmRoot)) {
                info.name = found->name;
                info.edid = found->text;
            }
        }
        if (display.primary) {
            if (withPrimary) {
                info.primary = true;
                result.prepend(info);
            }
        } else {
            result.append(info);
        }
    }
    return result;
}

QString VDisplayEnumerator::edidIdentifier(const QByteArray& edid)
{
    if (edid.size() < 12)
        return {};
    const auto byte = [&](int i) { return quint8(edid[i]); };
    const int code = byte(8) << 8 | byte(9);
    QString id;
    for (int shift : {10, 5, 0})
        id += QChar(((code >> shift) & 0x1f) + 64);
    id += QString::asprintf("%02X%02X", byte(11), byte(10));
    return id;
}

bool VDisplayEnumerator::isValidEdid(const QByteArray& edid)
{
    static const char kHeader[8] = {0, char(0xff), char(0xff), char(0xff), char(0xff), char(0xff), char(0xff), 0};
    if (edid.size() < kEdidBaseBytes || memcmp(edid.constData(), kHeader, sizeof kHeader) != 0)
        return false;
    quint8 sum = 0;
    for (int i = 0; i < kEdidBaseBytes; ++i)
        sum += quint8(edid[i]);
    if (sum != 0)
        return false;
    // A descriptor starting with two zero bytes (no pixel clock) is a display
    // descriptor, whose third byte is reserved and always zero.
    for (int offset : kDescriptorOffsets) {
        if (edid[offset] == 0 && edid[offset + 1] == 0 && edid[offset + 2] != 0)
            return false;
    }
    return true;
}

QString VDisplayEnumerator::edidName(const QByteArray& edid)
{
    if (!isValidEdid(edid))
        return {};
    QString name;
    for (int i = kNameOffset; i < kNameOffset + kNameLength; ++i) {
        const quint8 c = quint8(edid[i]);
        if (c < 0x20 || c > 0x7e)
            break;
        name += QChar(c);
    }
    return name;
}

QString VDisplayEnumerator::edidText(const QByteArray& edid)
{
    if (!isValidEdid(edid))
        return {};
    return QString::fromLatin1(edid.left(kEdidBaseBytes).toHex().toUpper());
}
