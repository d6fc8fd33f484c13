/*
 * Copies a fixed rectangle of the X root window into the caller's buffer as BGRX rows without
 * gaps. Preparing opens a connection of its own, clips the rectangle to the root window and sets
 * up one image, backed by shared memory if the server can attach it and by plain grabs otherwise.
 * Each grab refreshes that image and copies it to its place in the buffer, and releasing undoes
 * the setup. The object does no locking of its own, so calls on it must not overlap.
 */
#include "ndisender/x11screengrab.h"

#include "platform/xconnection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <mutex>

// Allocated on the heap because the shared image keeps a pointer to this info; it must stay at one
// address until the image is destroyed.
struct X11ScreenGrab::Segment
{
    XShmSegmentInfo info{};
};

namespace {

// Errors of one connection counted while a segment is attached to its
// server; errors of other connections go to the handler that was installed.
std::mutex g_attachLock;
Display* g_counted = nullptr;
int g_errors = 0;
XErrorHandler g_previous = nullptr;

int countErrors(Display* display, XErrorEvent* event)
{
    if (display == g_counted) {
        ++g_errors;
        return 0;
    }
    return g_previous ? g_previous(display, event) : 0;
}

// Read as a little-endian word, these masks put blue in the first byte: the pixel 0x00112233 lies
// in memory as 33 22 11 00. With this layout grab can copy rows without converting them.
bool isBgrx(const XImage* image)
{
    return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000
        && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
}

}  // namespace

X11ScreenGrab::X11ScreenGrab() = default;

X11ScreenGrab::~X11ScreenGrab()
{
    release();
}

// A failure may leave the connection open; release, the next prepare or the destructor closes it.
bool X11ScreenGrab::prepare(const QRect& area, QString* reason)
{
    release();
    m_area = area;
    m_display = OstPlatform::openXConnection();
    if (!m_display) {
        *reason = QStringLiteral("no X display to capture");
        return false;
    }
    m_root = DefaultRootWindow(m_display);
    XWindowAttributes root{};
    if (!XGetWindowAttributes(m_display, m_root, &root)) {
        *reason = QStringLiteral("the X screen cannot be read");
        return false;
    }
    // On a 1920x1080 screen, a 200x100 rectangle at (1800, 0) keeps a visible part 120 wide.
    m_visible = area.intersected(QRect(0, 0, root.width, root.height));
    if (m_visible.isEmpty()) {
        *reason = QStringLiteral("the rectangle %1x%2+%3+%4 lies outside the screen")
                      .arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
        return false;
    }
    if (!attachShared(m_visible.width(), m_visible.height())) {
        // One plain grab tells the pixel format; later grabs replace it.
        m_image = XGetImage(m_display, m_root, m_visible.x(), m_visible.y(), unsigned(m_visible.width()),
                            unsigned(m_visible.height()), AllPlanes, ZPixmap);
        if (!m_image) {
            *reason = QStringLiteral("the X screen cannot be read");
            return false;
        }
    }
    if (!isBgrx(m_image)) {
        *reason = QStringLiteral("the X screen is not a 32-bit display (%1 bits per pixel, depth %2)")
                      .arg(m_image->bits_per_pixel).arg(root.depth);
        release();
        return false;
    }
    return true;
}

// Sets the members only on full success. Each earlier exit frees what was made so far, so prepare
// can fall back to the plain grab.
bool X11ScreenGrab::attachShared(int width, int height)
{
    if (!XShmQueryExtension(m_display))
        return false;
    const int screen = DefaultScreen(m_display);
    auto* segment = new Segment;
    // Created without pixel memory, because the segment's size depends on bytes_per_line, which
    // Xlib works out here.
    XImage* image = XShmCreateImage(m_display, DefaultVisual(m_display, screen),
                                    unsigned(DefaultDepth(m_display, screen)), ZPixmap, nullptr, &segment->info,
                                    unsigned(width), unsigned(height));
    if (!image) {
        delete segment;
        return false;
    }
    // Readable and writable by this user only.
    segment->info.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * std::size_t(height),
                                 IPC_CREAT | 0600);
    if (segment->info.shmid < 0) {
        XDestroyImage(image);
        delete segment;
        return false;
    }
    segment->info.shmaddr = static_cast<char*>(shmat(segment->info.shmid, nullptr, 0));
    // shmat reports failure as -1, not as null.
    if (segment->info.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(segment->info.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        delete segment;
        return false;
    }
    image->data = segment->info.shmaddr;
    // The server writes the pixels into the segment, so it needs more than read access.
    segment->info.readOnly = False;
    bool attached = false;
    {
        std::lock_guard lock(g_attachLock);
        g_counted = m_display;
        g_errors = 0;
        // The handler is global to the process, hence the lock. Xlib's default handler would end
        // the program when the server refuses the segment.
        g_previous = XSetErrorHandler(countErrors);
        attached = XShmAttach(m_display, &segment->info);
        // XShmAttach only queues the request. The round trip brings any error in while countErrors
        // is still installed and before g_errors is read.
        XSync(m_display, False);
        XSetErrorHandler(g_previous);
        g_counted = nullptr;
        attached = attached && g_errors == 0;
    }
    // The segment goes when both sides have let go of it, also when the process ends abruptly.
    shmctl(segment->info.shmid, IPC_RMID, nullptr);
    if (!attached) {
        // A server on another machine cannot reach this memory.
        XDestroyImage(image);
        shmdt(segment->info.shmaddr);
        delete segment;
        return false;
    }
    m_image = image;
    m_segment = segment;
    m_shared = true;
    return true;
}

bool X11ScreenGrab::grab(std::uint8_t* dest)
{
    if (!m_image)
        return false;
    if (m_shared) {
        if (!XShmGetImage(m_display, m_root, m_image, m_visible.x(), m_visible.y(), AllPlanes))
            return false;
    } else {
        XImage* image = XGetImage(m_display, m_root, m_visible.x(), m_visible.y(), unsigned(m_visible.width()),
                                  unsigned(m_visible.height()), AllPlanes, ZPixmap);
        // The previous image is kept until a new one has arrived, so a failed grab leaves m_image
        // usable for the next call.
        if (!image)
            return false;
        XDestroyImage(m_image);
        m_image = image;
    }
    const std::size_t destStride = std::size_t(m_area.width()) * 4;
    // The buffer may hold anything on entry, so the part outside the screen is blacked out on
    // every grab.
    if (m_visible != m_area)
        std::memset(dest, 0, destStride * std::size_t(m_area.height()));
    const std::size_t rowBytes = std::size_t(m_visible.width()) * 4;
    // For a 300x200 rectangle at (-100, 50), destStride is 1200 and the visible part starts at (0,
    // 50), so the first pixel goes to byte 400 and each row copies 800 bytes.
    std::uint8_t* first = dest + std::size_t(m_visible.y() - m_area.y()) * destStride
        + std::size_t(m_visible.x() - m_area.x()) * 4;
    const auto* source = reinterpret_cast<const std::uint8_t*>(m_image->data);
    // One copy will do only when neither side has gaps between rows; the server may pad its rows.
    if (rowBytes == destStride && std::size_t(m_image->bytes_per_line) == rowBytes) {
        std::memcpy(first, source, rowBytes * std::size_t(m_visible.height()));
        return true;
    }
    for (int y = 0; y < m_visible.height(); ++y)
        std::memcpy(first + std::size_t(y) * destStride, source + std::size_t(y) * std::size_t(m_image->bytes_per_line),
                    rowBytes);
    return true;
}

// Works after a partly failed prepare and when called twice, since each resource is checked and
// then reset. The connection closes last because detaching still needs it.
void X11ScreenGrab::release()
{
    if (m_shared && m_segment) {
        XShmDetach(m_display, &m_segment->info);
        XSync(m_display, False);  // the server has let go of the segment before it goes
        XDestroyImage(m_image);   // the description only: the rows are the segment's
        shmdt(m_segment->info.shmaddr);
    } else if (m_image) {
        XDestroyImage(m_image);
    }
    delete m_segment;
    m_segment = nullptr;
    m_image = nullptr;
    m_shared = false;
    // The connection lives only while a capture does, so none is left open
    // when the X server goes away before the program does.
    if (m_display)
        XCloseDisplay(m_display);
    m_display = nullptr;
}
