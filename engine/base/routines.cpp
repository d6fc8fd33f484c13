/*
 * Builds libav frames that own zeroed memory or borrow the caller's, and offers helpers for frame
 * timing, geometry, status text and port choice. A frame function that fails midway frees what it
 * has built and returns null; otherwise the caller releases the frame with av_frame_free.
 * allocVideoFrame builds on allocBufferFrame, while allocYuvFrame makes one buffer per plane. No
 * function keeps state between calls.
 */
#include "engine/base/routines.h"

#include "engine/base/strings.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

#include <arpa/inet.h>
#include <cmath>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pellumar {

namespace {

// A zero-filled buffer held by a read-only reference whose release frees it.
AVBufferRef* zeroBuffer(std::size_t size)
{
    if (size == 0 || size > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    return av_buffer_allocz(size);
}

} // namespace

AVFrame* allocBufferFrame(int length)
{
    if (length <= 0)
        return nullptr;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->buf[0] = zeroBuffer(static_cast<std::size_t>(length));
    if (!frame->buf[0]) {
        av_frame_free(&frame);
        return nullptr;
    }
    frame->data[0] = frame->buf[0]->data;
    frame->linesize[0] = length;
    return frame;
}

AVFrame* allocVideoFrame(int width, int height)
{
    // Multiplied in 64 bits first, because the int product below must not overflow. 1920 x 1080
    // needs 8294400 bytes and passes.
    if (width <= 0 || height <= 0 || std::int64_t(width) * height * 4 > INT32_MAX)
        return nullptr;
    AVFrame* frame = allocBufferFrame(width * height * 4);
    if (!frame)
        return nullptr;
    // Replaces the whole buffer's length with that of one row, 4 bytes per pixel: 7680 for a width
    // of 1920.
    frame->linesize[0] = width * 4;
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_BGRA;
    return frame;
}

AVFrame* allocYuvFrame(int width, int height)
{
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > INT32_MAX)
        return nullptr;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    // Chroma planes cover an odd last column and row too: a scaler writes ceil(w / 2) x ceil(h / 2).
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    // For 5 x 3 the chroma planes are 3 x 2, so the sizes are 15, 6 and 6.
    const int sizes[3] = {width * height, cw * ch, cw * ch};
    const int lines[3] = {width, cw, cw};
    for (int i = 0; i < 3; ++i) {
        frame->buf[i] = zeroBuffer(static_cast<std::size_t>(sizes[i]));
        if (!frame->buf[i]) {
            av_frame_free(&frame); // unreferences the planes already made
            return nullptr;
        }
        frame->data[i] = frame->buf[i]->data;
        frame->linesize[i] = lines[i];
    }
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    return frame;
}

// Describes the caller's pixels without copying them. No buf entry is set, so freeing the frame
// leaves the buffer alone, and the buffer must outlive the frame's use.
AVFrame* wrapImageFrame(std::uint8_t* buffer, int width, int height, int pixelFormat, std::int64_t pts)
{
    if (!buffer)
        return nullptr;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->width = width;
    frame->height = height;
    frame->format = pixelFormat;
    frame->pts = pts;
    // Alignment 1 means rows follow each other without padding, so the buffer must be packed that
    // way.
    if (av_image_fill_arrays(frame->data, frame->linesize, buffer, static_cast<AVPixelFormat>(pixelFormat), width,
                             height, 1) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    return frame;
}

// Walks the grid points upward from base until one is within tolerance or lies past t. At 30 fps
// and base 0, t = 1035 snaps to 1033 with true; t = 1045 is 12 ms from 33 and 21 ms from 66, so it
// gets 1033 with false. snapped may be null.
bool snapToFrameGrid(int base, std::int64_t t, std::int64_t* snapped, int fps)
{
    if (fps < 1)
        fps = 60;
    int table[61];
    int last = 60;
    if (fps == 30) {
        last = 30;
        for (int i = 0; i <= 30; ++i)
            table[i] = i * 1000 / 30;
    } else if (fps == 59) {
        last = 59;
        // Rounds up where the other tables round down: point 1 is 1058 / 59 = 17.
        for (int i = 0; i <= 59; ++i)
            table[i] = (i * 1000 + 58) / 59;
    } else {
        for (int i = 0; i <= 60; ++i)
            table[i] = i * 1000 / 60;
    }
    std::int64_t phase = t % 1000;
    // Measures the phase in the second that starts at base: with base 500, t = 1200 has remainder
    // 200 and becomes 1200.
    if (phase < base)
        phase += 1000;
    const std::int64_t tolerance = (60 / fps) * 3;
    const int end = fps < last ? fps : last;
    std::int64_t point = base;
    for (int i = 0; i <= end; ++i) {
        point = base + table[i];
        if (std::llabs(point - phase) <= tolerance) {
            if (snapped)
                *snapped = t + (point - phase);
            return true;
        }
        if (point > phase) {
            const std::int64_t prev = i > 0 ? base + table[i - 1] : point;
            if (snapped)
                *snapped = point - phase <= phase - prev ? t + (point - phase) : t + (prev - phase);
            return false;
        }
    }
    if (snapped)
        *snapped = t + (point - phase);
    return false;
}

// Shifts centre to the origin, rotates and shifts back. (1, 0) about (0, 0) by 90 degrees lands
// close to (0, 1), a clockwise turn where y grows downward.
PointD rotatePointAbout(PointD p, PointD centre, double degrees)
{
    const double a = degrees * 3.1415926 / 180.0;
    const double dx = p.x - centre.x;
    const double dy = p.y - centre.y;
    return {dx * std::cos(a) - dy * std::sin(a) + centre.x, dx * std::sin(a) + dy * std::cos(a) + centre.y};
}

// Uses the fact that a rectangle's corners are equally far from their mean, however it is rotated.
// For 4 x 2 each squared distance is 5; the tolerance applies to squared distances.
bool isRectangular(const PointRect& q)
{
    const double cx = (q.topLeft.x + q.topRight.x + q.bottomLeft.x + q.bottomRight.x) * 0.25;
    const double cy = (q.topLeft.y + q.topRight.y + q.bottomLeft.y + q.bottomRight.y) * 0.25;
    auto dist2 = [&](const PointD& p) { return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy); };
    const double r = dist2(q.topLeft);
    constexpr double kTolerance = 0.009999999776482582;
    return std::fabs(dist2(q.topRight) - r) < kTolerance && std::fabs(dist2(q.bottomLeft) - r) < kTolerance &&
           std::fabs(dist2(q.bottomRight) - r) < kTolerance;
}

namespace {
// The position is the status code, so inserting a name shifts the codes after it.
constexpr const char* kStatusNames[] = {"Ready",   "Opening",  "Opened", "Open Failed",   "Buffering", "Seeking",
                                        "Seek Complete", "Pausing", "Paused", "Playing", "Looped", "Play Complete",
                                        "Stoping", "Stoped",   "Closing", "Closed"};
}

const char* playStatusNameA(int code)
{
    if (code < 0 || code >= static_cast<int>(std::size(kStatusNames)))
        return "Unknown";
    return kStatusNames[code];
}

std::u16string playStatusName(int code)
{
    return toUtf16(playStatusNameA(code));
}

// Binding to port 0 lets the system pick a free port, which getsockname reads back. Closing the
// socket gives it up, so another process may take the port before the caller binds it.
int findFreeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (::close(fd) != 0)
        return 0;
    return port;
}

} // namespace pellumar
