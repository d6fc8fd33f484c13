#pragma once
// Reads a rectangle of the X screen (the root window, which spans every
// display of the desktop) into memory as 32-bit BGRX pixels, top row first,
// through the shared-memory extension (XShmGetImage) when the server offers
// it, and a plain XGetImage when it does not (a server on another machine).

#include <QRect>
#include <QString>

#include <cstdint>

typedef struct _XDisplay Display;
struct _XImage;

class X11ScreenGrab
{
public:
    X11ScreenGrab();
    ~X11ScreenGrab();
    X11ScreenGrab(const X11ScreenGrab&) = delete;
    X11ScreenGrab& operator=(const X11ScreenGrab&) = delete;

    // Prepares grabs of the rectangle; the part of it outside the screen
    // stays black. False, with the reason, when the screen cannot be read
    // as BGRX (no X display, a display that is not 32 bits per pixel).
    bool prepare(const QRect& area, QString* reason);
    // Fills area.width() x area.height() x 4 bytes at dest. False when this
    // grab failed (the screen changed under it); dest is then undefined.
    bool grab(std::uint8_t* dest);
    // Lets go of the shared memory and of the connection to the X server.
    void release();

private:
    bool attachShared(int width, int height);

    Display* m_display = nullptr;
    unsigned long m_root = 0;
    QRect m_area;     // the rectangle asked for
    QRect m_visible;  // the part of it on the screen
    _XImage* m_image = nullptr;
    bool m_shared = false;
    struct Segment;
    Segment* m_segment = nullptr;
};
