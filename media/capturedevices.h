#pragma once
// Capture-device discovery over video4linux2: the video capture devices of the
// system with the picture sizes and frame intervals each offers, and the
// process-wide cache of that list that the capture dialog and the capture
// items read.
//
// The devices are read through a source of device answers: the system's
// device nodes (/dev/video*) asked with ioctl, or, for tests, anything that
// answers the same queries with the same structures. The list is built from
// those answers by one parser whatever the source.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One picture format of a device: its size and the frame interval (in units of
// 100 ns) first offered for it; an interval of 0 means the rate is unknown.
struct CaptureFormat
{
    int width = 0;
    int height = 0;
    quint32 interval = 1;
};

// One video capture device.
struct CaptureDeviceInfo
{
    int index = 0;
    QString friendlyName;  // the driver's card name, at most 127 characters
    QString displayName;   // the device node, at most 255 characters
    QList<CaptureFormat> formats;  // at most kMaxCaptureFormats, largest first
};

constexpr int kMaxCaptureFormats = 100;

// An open device node that answers video4linux2 queries.
class VCaptureDeviceHandle
{
public:
    virtual ~VCaptureDeviceHandle() = default;
    // As ioctl(2): 0 on success, -1 with errno set (EINVAL past the last entry).
    virtual int query(unsigned long request, void* argument) = 0;
};

// Where the device answers come from.
class VCaptureDeviceSource
{
public:
    virtual ~VCaptureDeviceSource() = default;
    // The device nodes to ask, in the order they are listed.
    virtual QStringList nodes() const = 0;
    // Null when the node cannot be opened.
    virtual std::unique_ptr<VCaptureDeviceHandle> open(const QString& node) const = 0;
};

// The system's /dev/video* nodes, in the order of their numbers.
std::unique_ptr<VCaptureDeviceSource> systemCaptureDeviceSource();

// Replaces the source the list is read from (null restores the system's);
// gives the one it replaced, for a test to put back.
std::shared_ptr<VCaptureDeviceSource> setCaptureDeviceSource(std::shared_ptr<VCaptureDeviceSource> source);

// The capture devices that source lists: nodes that cannot be opened, do not
// answer the capability query or cannot capture video are left out.
QList<CaptureDeviceInfo> listCaptureDevices(const VCaptureDeviceSource& source);
// The formats of one open device.
QList<CaptureFormat> listCaptureFormats(VCaptureDeviceHandle& device);

// Empties the cache and fills it again from the current source; the number of
// devices listed.
int refreshCaptureDeviceList();
// A copy of the cache (empty until the first refresh).
QList<CaptureDeviceInfo> cachedCaptureDevices();

// The frame rate text the capture dialog offers for a frame interval (100 ns
// units): 10000000 / interval as an integer; empty for 0, an unknown rate.
QString frameRateText(quint32 interval);
