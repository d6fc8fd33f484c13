// Small routines shared across the engine.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

struct AVFrame;

namespace pellumar {

// Engine codes for frames that carry compressed texture blocks.
inline constexpr int kPixelFormatDxt1 = 65892;
inline constexpr int kPixelFormatDxt5 = 65893;

// Frames. Each returns null when memory runs out.
AVFrame* allocBufferFrame(int length);
AVFrame* wrapImageFrame(std::uint8_t* buffer, int width, int height, int pixelFormat, std::int64_t pts);
AVFrame* allocVideoFrame(int width, int height);
AVFrame* allocYuvFrame(int width, int height);

// Moves t (ms) onto the frame grid that starts base ms (0..999) into each
// second. True when t lay within the tolerance of a grid point. A rate below 1
// uses the grid of 60 frames per second, as the render loop's tick does.
bool snapToFrameGrid(int base, std::int64_t t, std::int64_t* snapped, int fps);

struct PointD {
    double x = 0;
    double y = 0;
};

// Quadrilateral: top-left, top-right, bottom-left, bottom-right.
struct PointRect {
    PointD topLeft;
    PointD topRight;
    PointD bottomLeft;
    PointD bottomRight;
};
static_assert(sizeof(PointRect) == 64);

// The whole of a w x h area.
inline PointRect wholeRect(double w, double h) { return PointRect{{0, 0}, {w, 0}, {0, h}, {w, h}}; }

PointD rotatePointAbout(PointD p, PointD centre, double degrees);
bool isRectangular(const PointRect& q);

// Text of a play status code ("Unknown" outside 0..15).
std::u16string playStatusName(int code);
const char* playStatusNameA(int code);

// A TCP port that was free at the moment of the call; -1 when binding failed, 0 when no socket.
int findFreeTcpPort();

// Process-wide lock base with a plain mutex implementation.
class LockerBase {
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual ~LockerBase() = default;
};

class Locker2 final : public LockerBase {
public:
    void Lock() override { mutex_.lock(); }
    void Unlock() override { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

} // namespace pellumar
