#pragma once
// Reads a slide show's window on the runner's private X server (XCB): finds
// the show's window (the largest of the top-level windows), and copies a rectangle of
// it as 32-bit pixels (B, G, R, pad per pixel, rows top to bottom, no
// padding). Through MIT-SHM the server writes the pixels straight into a
// System V segment of the caller's (the frame block); without the extension
// they come over the connection and are copied into place.
//
// Thread-safe as XCB is; one copy at a time (the caller's lock).

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

class VWindowGrab
{
public:
    VWindowGrab() = default;
    ~VWindowGrab();
    VWindowGrab(const VWindowGrab&) = delete;
    VWindowGrab& operator=(const VWindowGrab&) = delete;

    // Connects to display (":N") presenting the MIT-MAGIC-COOKIE-1 cookie.
    // False with the reason.
    bool connect(const QString& display, const QByteArray& cookie, QString* error);

    // The top-level windows that are mapped now.
    QList<std::uint32_t> mappedTopLevels();
    // The largest mapped top-level window (the topmost of equals); nothing
    // when there is none.
    std::optional<std::uint32_t> largestMapped();
    // The window's rectangle on the screen; empty when it is gone.
    QRect geometry(std::uint32_t window);

    // Prepares copies of rect (in the window's coordinates) of window. The
    // screen must hold 32-bit pixels of depth 24. shmid: the segment the
    // server writes into at offset 0 (through MIT-SHM, when the server
    // offers it and can attach it); -1 for none. False with the reason.
    bool prepare(std::uint32_t window, const QRect& rect, int shmid, QString* error);
    // Whether copies go through MIT-SHM.
    bool isShared() const { return m_segment != 0; }
    // One copy: through MIT-SHM the pixels land in the segment (dest is not
    // touched); otherwise they are copied to dest (rect width x height x 4
    // bytes). False when the window could not be read.
    bool grab(char* dest);

    // Lets go of the segment and the connection.
    void release();

private:
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_window = 0;
    std::uint32_t m_segment = 0;
    QRect m_rect;
};
