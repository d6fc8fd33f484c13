/*
 * Lists the video capture devices by asking nodes for their capabilities, pixel formats, frame
 * sizes and intervals, and holds the last list in a process-wide cache. A refresh picks up the
 * current source, walks its nodes through the parser with no lock held, and only then puts the
 * result into the cache, so readers wait for a copy and not for a driver. One mutex guards both
 * the cache and the source.
 */
#include "media/capturedevices.h"


#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A driver that never says EINVAL must not keep the listing going for ever.
constexpr quint32 kMaxEntries = 1024;

// Takes over a descriptor that is already open and closes it when destroyed; a copy would close
// the same number twice.
class SystemDeviceHandle final : public VCaptureDeviceHandle
{
public:
    explicit SystemDeviceHandle(int fd) : m_fd(fd) {}
    ~SystemDeviceHandle() override { ::close(m_fd); }
    int query(unsigned long request, void* argument) override
    {
        // A signal may interrupt the call. Without the retry that would look like the end of an
        // enumeration, because the listing stops at the first query that fails.
        int result = 0;
        do
            result = ::ioctl(m_fd, request, argument);
        while (result < 0 && errno == EINTR);
        return result;
    }

private:
    int m_fd;
};

class SystemDeviceSource final : public VCaptureDeviceSource
{
public:
    QStringList nodes() const override
    {
        // Anchored at both ends, so video0 matches and video0x does not; the captured digits
        // become the sort key.
        static const QRegularExpression videoNode(QStringLiteral("^video(\\d+)$"));
        QList<QPair<int, QString>> numbered;
        // Device nodes count as system files for QDir, so QDir::Files alone would leave them out.
        const QStringList entries = QDir(QStringLiteral("/dev")).entryList(QDir::System | QDir::Files);
        for (const QString& entry : entries) {
            const QRegularExpressionMatch m = videoNode.match(entry);
            if (m.hasMatch())
                numbered.append({m.captured(1).toInt(), QStringLiteral("/dev/") + entry});
        }
        // Pairs compare by number first: video2 comes before video10, which plain text order would
        // reverse.
        std::sort(numbered.begin(), numbered.end());
        QStringList out;
        for (const auto& n : numbered)
            out << n.second;
        return out;
    }
    std::unique_ptr<VCaptureDeviceHandle> open(const QString& node) const override
    {
        // Non-blocking: a device held by another program must not stall the listing.
        const int fd = ::open(node.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        return std::make_unique<SystemDeviceHandle>(fd);
    }
};

// Guards g_cache and g_source; it is not recursive, so nothing that takes it may be called while
// it is held.
QMutex g_mutex;
QList<CaptureDeviceInfo> g_cache;
std::shared_ptr<VCaptureDeviceSource> g_source;

// Creates the system source on first use. The shared pointer it returns keeps a source alive
// through a listing even if setCaptureDeviceSource replaces it meanwhile.
std::shared_ptr<VCaptureDeviceSource> currentSource()
{
    QMutexLocker locker(&g_mutex);
    if (!g_source)
        g_source = systemCaptureDeviceSource();
    return g_source;
}

QString fixedText(const __u8* text, std::size_t size)
{
    // The length is bounded by the field's size, because a text that fills the array may have no
    // terminating zero.
    return QString::fromUtf8(reinterpret_cast<const char*>(text), int(strnlen(reinterpret_cast<const char*>(text), size)))
        .trimmed();
}

// A fraction of a second in units of 100 ns; 0 when it is no rate (zero denominator).
quint32 intervalOf(const v4l2_fract& f)
{
    if (f.denominator == 0)
        return 0;
    // Truncated: 1/30 s gives 333333, which reads back as 30 frames a second.
    const quint64 units = quint64(f.numerator) * 10000000ull / f.denominator;
    // The product fits 64 bits even for the largest numerator. Intervals beyond about 429 seconds
    // are capped instead of wrapping round to a short one.
    return units > 0xffffffffull ? 0xffffffffu : quint32(units);
}

// The first interval the device offers for the size: the first of a list, the
// shortest of a range; 0 when it names none.
quint32 firstInterval(VCaptureDeviceHandle& device, quint32 pixelFormat, quint32 width, quint32 height)
{
    v4l2_frmivalenum ival{};
    ival.index = 0;
    ival.pixel_format = pixelFormat;
    ival.width = width;
    ival.height = height;
    if (device.query(VIDIOC_ENUM_FRAMEINTERVALS, &ival) != 0)
        return 0;
    if (ival.type == V4L2_FRMIVAL_TYPE_DISCRETE)
        return intervalOf(ival.discrete);
    return intervalOf(ival.stepwise.min);
}

// Keeps the first interval seen for a size, at most kMaxCaptureFormats sizes,
// larger sizes before smaller ones.
void insertFormat(QList<CaptureFormat>& formats, const CaptureFormat& format)
{
    if (formats.size() >= kMaxCaptureFormats)
        return;
    for (const CaptureFormat& f : formats)
        if (f.width == format.width && f.height == format.height)
            return;
    // The new size goes before the first entry that is narrower or lower. With 1920x1080 and
    // 640x480 listed, 1280x720 passes the first, stops at the second and lands between them.
    for (int i = 0; i < formats.size(); ++i)
        if (formats[i].width < format.width || formats[i].height < format.height) {
            formats.insert(i, format);
            return;
        }
    formats.append(format);
}

}  // namespace

std::unique_ptr<VCaptureDeviceSource> systemCaptureDeviceSource()
{
    return std::make_unique<SystemDeviceSource>();
}

std::shared_ptr<VCaptureDeviceSource> setCaptureDeviceSource(std::shared_ptr<VCaptureDeviceSource> source)
{
    if (!source)
        source = systemCaptureDeviceSource();
    QMutexLocker locker(&g_mutex);
    // The old source leaves through the return value, so it is not destroyed under the lock. It is
    // null if none was in use yet, and passing that null back restores the system's source.
    std::swap(g_source, source);
    return source;
}

// Counts an index up for the pixel formats and, within each, for the sizes until a query fails. A
// size offered under several pixel formats is listed once, with the interval found under the first
// of them.
QList<CaptureFormat> listCaptureFormats(VCaptureDeviceHandle& device)
{
    QList<CaptureFormat> formats;
    for (quint32 f = 0; f < kMaxEntries; ++f) {
        v4l2_fmtdesc desc{};
        desc.index = f;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (device.query(VIDIOC_ENUM_FMT, &desc) != 0)
            break;
        for (quint32 s = 0; s < kMaxEntries; ++s) {
            v4l2_frmsizeenum size{};
            size.index = s;
            size.pixel_format = desc.pixelformat;
            if (device.query(VIDIOC_ENUM_FRAMESIZES, &size) != 0)
                break;
            QList<QPair<quint32, quint32>> sizes;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                sizes.append({size.discrete.width, size.discrete.height});
            } else {
                // A range: its largest and its smallest size.
                sizes.append({size.stepwise.max_width, size.stepwise.max_height});
                sizes.append({size.stepwise.min_width, size.stepwise.min_height});
            }
            for (const auto& [w, h] : sizes) {
                if (w == 0 || h == 0 || w > 65535 || h > 65535)
                    continue;
                insertFormat(formats, CaptureFormat{int(w), int(h), firstInterval(device, desc.pixelformat, w, h)});
            }
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;  // a range is the only entry
        }
    }
    return formats;
}

QList<CaptureDeviceInfo> listCaptureDevices(const VCaptureDeviceSource& source)
{
    QList<CaptureDeviceInfo> devices;
    for (const QString& node : source.nodes()) {
        std::unique_ptr<VCaptureDeviceHandle> device = source.open(node);
        if (!device)
            continue;
        v4l2_capability cap{};
        if (device->query(VIDIOC_QUERYCAP, &cap) != 0)
            continue;
        // The capabilities field covers the whole physical device; device_caps, where the driver
        // fills it, describes this node alone.
        const quint32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        // Metadata and output nodes of a camera are listed beside its capture node.
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE))
            continue;
        const QString card = fixedText(cap.card, sizeof(cap.card));
        if (card.isEmpty())
            continue;
        CaptureDeviceInfo info;
        // The position in this list, not the node's number: if video1 is left out, video2 follows
        // video0 with index 1.
        info.index = devices.size();
        info.friendlyName = card.left(127);
        info.displayName = node.left(255);
        info.formats = listCaptureFormats(*device);
        devices.append(info);
    }
    return devices;
}

int refreshCaptureDeviceList()
{
    const std::shared_ptr<VCaptureDeviceSource> source = currentSource();
    // Runs before the lock is taken, so cachedCaptureDevices still returns the old list while slow
    // drivers answer.
    const QList<CaptureDeviceInfo> devices = listCaptureDevices(*source);
    QMutexLocker locker(&g_mutex);
    g_cache = devices;
    return g_cache.size();
}

QList<CaptureDeviceInfo> cachedCaptureDevices()
{
    QMutexLocker locker(&g_mutex);
    return g_cache;
}

QString frameRateText(quint32 interval)
{
    if (interval == 0)
        return {};
    // Whole-number division: 333333 gives 30, and 333666, from a rate of 30000/1001, gives 29.
    return QString::number(10000000u / interval);
}

