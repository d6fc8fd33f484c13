/*
 * Turns the description text into a tree of devices, formats, sizes and intervals, and answers
 * each query by looking it up in that tree. A test writes its text with writeDescription, parses
 * it with FixtureSource::fromFile and passes the source to ScopedCaptureDevices, which installs it
 * for the scope. Opening a node then yields a handle with its own copy of the device, so queries
 * do not depend on the source staying alive. The order of lines matters twice: a statement applies
 * to the latest node, format or size above it, and the position in each list is the index that a
 * query enumerates by.
 */
#pragma once
// A capture-device source that answers the video4linux2 queries from a device
// description file, filling the same structures a driver fills. The file is
// written by the test; one statement a line:
//   node /dev/videoN        a device node (the following lines describe it)
//   unopenable              the node cannot be opened
//   card NAME               the card name (cut to the driver's 31 characters)
//   caps HEX [DEVICE_HEX]   capabilities and, optionally, device capabilities
//   format FOURCC           a pixel format
//   size W H                a discrete frame size of the format
//   sizes MINW MINH MAXW MAXH   a stepwise range of sizes
//   interval NUM DEN        a discrete interval of the last size
//   intervals MINNUM MINDEN MAXNUM MAXDEN   a stepwise range of intervals

#include "media/capturedevices.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace capturetest {

// For a discrete size only w and h count and the maxima stay 0; for a range w and h are the
// minimum. The parser fills the first five members by position, so their order must stay.
struct FixtureSize
{
    bool stepwise = false;
    quint32 w = 0, h = 0, maxW = 0, maxH = 0;
    bool stepwiseIntervals = false;
    std::vector<v4l2_fract> intervals;  // discrete, or {min, max}
};

struct FixtureFormat
{
    quint32 fourcc = 0;
    std::vector<FixtureSize> sizes;
};

struct FixtureDevice
{
    QString node;
    bool openable = true;
    QString card;
    quint32 caps = 0;
    // Stays 0 when the caps line gives one number only.
    quint32 deviceCaps = 0;
    std::vector<FixtureFormat> formats;
};

inline quint32 fourcc(const QString& text)
{
    // Pads or cuts to exactly four bytes so that b[3] exists: "Y8" becomes "Y8" and two spaces,
    // which also restores trailing spaces the parser trimmed.
    const QByteArray b = text.toLatin1().leftJustified(4, ' ', true);
    return v4l2_fourcc(b[0], b[1], b[2], b[3]);
}

class FixtureHandle final : public VCaptureDeviceHandle
{
public:
    explicit FixtureHandle(const FixtureDevice& device) : m_device(device) {}

    // Follows the ioctl convention: 0 on success, -1 with errno set on failure. The caller's
    // argument must point to the structure that belongs to the request.
    int query(unsigned long request, void* argument) override
    {
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* cap = static_cast<v4l2_capability*>(argument);
            // Clearing first leaves the last byte of each text zero, since the copies below stop
            // one byte short of the field. The limit counts UTF-8 bytes.
            std::memset(cap, 0, sizeof(*cap));
            std::strncpy(reinterpret_cast<char*>(cap->card), m_device.card.toUtf8().constData(), sizeof(cap->card) - 1);
            std::strncpy(reinterpret_cast<char*>(cap->driver), "fixture", sizeof(cap->driver) - 1);
            cap->capabilities = m_device.caps;
            cap->device_caps = m_device.deviceCaps;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* desc = static_cast<v4l2_fmtdesc*>(argument);
            // The failure past the last format is what ends a caller's enumeration loop.
            if (desc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc->index >= m_device.formats.size())
                return fail();
            desc->pixelformat = m_device.formats[desc->index].fourcc;
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* size = static_cast<v4l2_frmsizeenum*>(argument);
            const FixtureFormat* format = formatOf(size->pixel_format);
            if (!format || size->index >= format->sizes.size())
                return fail();
            const FixtureSize& s = format->sizes[size->index];
            if (s.stepwise) {
                // A range is answered at index 0 only, so a sizes line placed after a size line
                // fails here and ends the enumeration.
                if (size->index != 0)
                    return fail();
                size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                // The kernel structure takes minimum, maximum and step of the width first, then
                // the same three for the height.
                size->stepwise = {s.w, s.maxW, 1, s.h, s.maxH, 1};
            } else {
                size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size->discrete = {s.w, s.h};
            }
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* ival = static_cast<v4l2_frmivalenum*>(argument);
            const FixtureFormat* format = formatOf(ival->pixel_format);
            if (!format)
                return fail();
            for (const FixtureSize& s : format->sizes) {
                const bool match = s.stepwise ? (ival->width >= s.w && ival->width <= s.maxW && ival->height >= s.h &&
                                                 ival->height <= s.maxH)
                                              : (ival->width == s.w && ival->height == s.h);
                // The first size that fits decides alone. If a range covers 640x480 and a later
                // size line names it too, the intervals of the range are the ones reported.
                if (!match)
                    continue;
                if (s.stepwiseIntervals) {
                    // A range of intervals is a single entry, and both of its ends must exist
                    // before they are read below.
                    if (ival->index != 0 || s.intervals.size() < 2)
                        return fail();
                    ival->type = V4L2_FRMIVAL_TYPE_STEPWISE;
                    ival->stepwise.min = s.intervals[0];
                    ival->stepwise.max = s.intervals[1];
                    ival->stepwise.step = {1, 1};
                    return 0;
                }
                // A size without interval lines fails already at index 0.
                if (ival->index >= s.intervals.size())
                    return fail();
                ival->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                ival->discrete = s.intervals[ival->index];
                return 0;
            }
            return fail();
        }
        default:
            // ENOTTY marks a request the device does not know, distinct from the EINVAL that ends
            // an enumeration.
            errno = ENOTTY;
            return -1;
        }
    }

private:
    static int fail()
    {
        errno = EINVAL;
        return -1;
    }
    // The result points into this handle's copy of the device. With a repeated fourcc the first
    // entry wins.
    const FixtureFormat* formatOf(quint32 code) const
    {
        for (const FixtureFormat& f : m_device.formats)
            if (f.fourcc == code)
                return &f;
        return nullptr;
    }
    FixtureDevice m_device;
};

class FixtureSource final : public VCaptureDeviceSource
{
public:
    // The devices of a description file; error says what could not be read.
    static std::shared_ptr<FixtureSource> fromFile(const QString& path, QString* error = nullptr)
    {
        auto source = std::make_shared<FixtureSource>();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            if (error)
                *error = QStringLiteral("cannot read ") + path;
            return nullptr;
        }
        QTextStream in(&file);
        // Counts blank and comment lines too, so the number in an error matches the file.
        int lineNo = 0;
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            ++lineNo;
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QString word = line.section(QLatin1Char(' '), 0, 0);
            // Keeps the inner spaces, so "card USB Cam 2" gives the name "USB Cam 2", while the
            // split list below serves the numeric statements.
            const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
            const QStringList n = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            auto bad = [&] {
                if (error)
                    *error = QStringLiteral("line %1: %2").arg(lineNo).arg(line);
                return nullptr;
            };
            if (word == QLatin1String("node")) {
                source->m_devices.push_back(FixtureDevice{rest});
                continue;
            }
            // Nothing but a node line may come first, because back() needs a device.
            if (source->m_devices.empty())
                return bad();
            FixtureDevice& d = source->m_devices.back();
            if (word == QLatin1String("unopenable"))
                d.openable = false;
            else if (word == QLatin1String("card"))
                d.card = rest;
            else if (word == QLatin1String("caps") && !n.isEmpty()) {
                // The digits are read as hexadecimal, with or without 0x; text that does not parse
                // gives 0.
                d.caps = n[0].toUInt(nullptr, 16);
                if (n.size() > 1)
                    d.deviceCaps = n[1].toUInt(nullptr, 16);
            } else if (word == QLatin1String("format"))
                d.formats.push_back(FixtureFormat{fourcc(rest), {}});
            else if (word == QLatin1String("size") && n.size() == 2 && !d.formats.empty())
                d.formats.back().sizes.push_back(FixtureSize{false, n[0].toUInt(), n[1].toUInt()});
            else if (word == QLatin1String("sizes") && n.size() == 4 && !d.formats.empty())
                d.formats.back().sizes.push_back(
                    FixtureSize{true, n[0].toUInt(), n[1].toUInt(), n[2].toUInt(), n[3].toUInt()});
            else if (word == QLatin1String("interval") && n.size() == 2 && !d.formats.empty() &&
                     !d.formats.back().sizes.empty())
                d.formats.back().sizes.back().intervals.push_back(v4l2_fract{n[0].toUInt(), n[1].toUInt()});
            else if (word == QLatin1String("intervals") && n.size() == 4 && !d.formats.empty() &&
                     !d.formats.back().sizes.empty()) {
                FixtureSize& s = d.formats.back().sizes.back();
                s.stepwiseIntervals = true;
                // Replaces intervals collected so far for this size, so minimum and maximum land
                // at indexes 0 and 1 where the query reads them.
                s.intervals = {v4l2_fract{n[0].toUInt(), n[1].toUInt()}, v4l2_fract{n[2].toUInt(), n[3].toUInt()}};
            } else
                return bad();
        }
        return source;
    }

    // Lists unopenable nodes as well, so a test can have a node that is found but fails to open.
    QStringList nodes() const override
    {
        QStringList out;
        for (const FixtureDevice& d : m_devices)
            out << d.node;
        return out;
    }
    std::unique_ptr<VCaptureDeviceHandle> open(const QString& node) const override
    {
        for (const FixtureDevice& d : m_devices)
            if (d.node == node && d.openable)
                return std::make_unique<FixtureHandle>(d);
        return nullptr;
    }

private:
    std::vector<FixtureDevice> m_devices;
};

// Uses a description for as long as it lives, then puts the previous source back.
class ScopedCaptureDevices
{
public:
    // The swap comes before the refresh, so the refresh runs with the new source in place. Nested
    // scopes must end in reverse order, as each puts back the source it found.
    explicit ScopedCaptureDevices(std::shared_ptr<VCaptureDeviceSource> source)
        : m_previous(setCaptureDeviceSource(std::move(source)))
    {
        refreshCaptureDeviceList();
    }
    ~ScopedCaptureDevices()
    {
        setCaptureDeviceSource(m_previous);
        refreshCaptureDeviceList();
    }

private:
    std::shared_ptr<VCaptureDeviceSource> m_previous;
};

// Writes text into path; false when it cannot.
inline bool writeDescription(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    // Compares bytes, not characters: "é" counts as 2. A failed write returns -1 and so gives
    // false, while an empty text succeeds with 0.
    return file.write(text.toUtf8()) == text.toUtf8().size();
}

}  // namespace capturetest
