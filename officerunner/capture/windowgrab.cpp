/*
 * Finds a window on an X server and copies a rectangle of its pixels over an XCB connection.
 * connect() comes first and picks the root window, whose children largestMapped() compares;
 * prepare() then checks and stores window and rectangle, and grab() repeats that copy as often as
 * asked. m_segment decides the way: when set, the server writes into the attached shared memory;
 * when 0, the pixels come in the reply and are copied to the caller. release() drops the
 * connection and what hangs on it, and connect() begins with it.
 */
#include "officerunner/capture/windowgrab.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// XCB allocates replies and errors with malloc, so they must go back through free, not delete.
template <typename T>
struct FreeReply
{
    void operator()(T* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

// Whether pixels of the screen's depth are 32 bits wide, least significant
// byte first, rows padded to 32 bits: then a row of w pixels is w x 4 bytes.
bool fourBytesPerPixel(xcb_connection_t* connection, std::uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    // Depth alone does not settle the size: depth 24 may be stored in 32 bits or packed in 24.
    // Packed, a row of 1001 pixels takes 3004 bytes instead of 4004, and the size grab() counts on
    // would be wrong.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    }
    return false;
}

}  // namespace

VWindowGrab::~VWindowGrab()
{
    release();
}

bool VWindowGrab::connect(const QString& display, const QByteArray& cookie, QString* error)
{
    release();
    QByteArray name("MIT-MAGIC-COOKIE-1");
    QByteArray data = cookie;
    xcb_auth_info_t auth{int(name.size()), name.data(), int(data.size()), data.data()};
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect_to_display_with_auth_info(display.toLocal8Bit().constData(), &auth, &screenNumber);
    // On failure XCB still returns a connection object with the error inside, and it has to be
    // disconnected to be freed.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        *error = QStringLiteral("cannot connect to the X server %1").arg(display);
        return false;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        *error = QStringLiteral("the X server %1 has no screen").arg(display);
        return false;
    }
    m_connection = connection;
    m_root = screens.data->root;
    return true;
}

QList<std::uint32_t> VWindowGrab::mappedTopLevels()
{
    QList<std::uint32_t> mapped;
    if (!m_connection)
        return mapped;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return mapped;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Ask for every window's attributes at once, then take the answers.
    QList<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = 0; i < count; ++i)
        cookies.append(xcb_get_window_attributes(m_connection, children[i]));
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, cookies.at(i), nullptr));
        // A window destroyed since the tree was read gives no attributes and is passed over; an
        // input-only window has no pixels to read.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
            mapped.append(children[i]);
    }
    return mapped;
}

std::optional<std::uint32_t> VWindowGrab::largestMapped()
{
    std::optional<std::uint32_t> best;
    qint64 bestArea = 0;
    // Bottom to top: of windows of one size, the topmost wins.
    for (const std::uint32_t window : mappedTopLevels()) {
        const QRect rect = geometry(window);
        // A window gone meanwhile has area 0 and is skipped. The product is 64-bit, since 65535 x
        // 65535 does not fit an int.
        const qint64 area = qint64(rect.width()) * rect.height();
        if (area > 0 && area >= bestArea) {
            bestArea = area;
            best = window;
        }
    }
    return best;
}

QRect VWindowGrab::geometry(std::uint32_t window)
{
    if (!m_connection)
        return {};
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    if (!geometry)
        return {};
    return QRect(geometry->x, geometry->y, geometry->width, geometry->height);
}

bool VWindowGrab::prepare(std::uint32_t window, const QRect& rect, int shmid, QString* error)
{
    if (!m_connection) {
        *error = QStringLiteral("no connection to the X server");
        return false;
    }
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    if (!geometry) {
        *error = QStringLiteral("the slide show's window is gone");
        return false;
    }
    // The X server refuses a read that reaches outside the window. In a 1280-wide window a
    // 960-wide rectangle fits at x 160 (last column 1119) but not at 400 (1359).
    if (!QRect(0, 0, geometry->width, geometry->height).contains(rect) || rect.isEmpty()) {
        *error = QStringLiteral("the slide show's window (%1x%2) does not hold the capture %3x%4+%5+%6")
                     .arg(geometry->width).arg(geometry->height)
                     .arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
        return false;
    }
    if (!fourBytesPerPixel(m_connection, geometry->depth)) {
        *error = QStringLiteral("the X screen does not hold 32-bit pixels (depth %1)").arg(geometry->depth);
        return false;
    }
    m_window = window;
    m_rect = rect;
    // From here on nothing counts as a failure: without shared memory grab() can still read over
    // the connection.
    if (shmid < 0)
        return true;
    Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(m_connection, xcb_shm_query_version(m_connection), nullptr));
    if (!version)
        return true;  // no MIT-SHM: the pixels come over the connection
    const xcb_shm_seg_t segment = xcb_generate_id(m_connection);
    // The id means nothing until the attach succeeds; the final 0 asks for a writable attachment.
    // The checked form waits for the server's verdict, so m_segment is set only when the segment
    // is really attached.
    Reply<xcb_generic_error_t> failed(
        xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, segment, std::uint32_t(shmid), 0)));
    if (!failed)
        m_segment = segment;
    return true;
}

bool VWindowGrab::grab(char* dest)
{
    if (!m_connection || !m_window || xcb_connection_has_error(m_connection))
        return false;
    // For 1280 x 720 this is 3,686,400 bytes.
    const std::uint32_t bytes = std::uint32_t(m_rect.width()) * std::uint32_t(m_rect.height()) * 4;
    if (m_segment) {
        Reply<xcb_shm_get_image_reply_t> image(xcb_shm_get_image_reply(
            m_connection,
            xcb_shm_get_image(m_connection, m_window, std::int16_t(m_rect.x()), std::int16_t(m_rect.y()),
                              std::uint16_t(m_rect.width()), std::uint16_t(m_rect.height()), ~0U,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
            nullptr));
        // The reply comes after the server has written the pixels, so they are in the segment when
        // this returns true.
        return image && image->size == bytes;
    }
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, std::int16_t(m_rect.x()),
                      std::int16_t(m_rect.y()), std::uint16_t(m_rect.width()), std::uint16_t(m_rect.height()), ~0U),
        nullptr));
    // Checked before the copy, which would otherwise read past the end of a shorter reply.
    if (!image || std::uint32_t(xcb_get_image_data_length(image.get())) != bytes)
        return false;
    std::memcpy(dest, xcb_get_image_data(image.get()), bytes);
    return true;
}

void VWindowGrab::release()
{
    if (m_connection) {
        // Waited for: the segment's owner removes it only once nobody is
        // attached any more, the X server included.
        if (m_segment)
            std::free(xcb_request_check(m_connection, xcb_shm_detach_checked(m_connection, m_segment)));
        xcb_disconnect(m_connection);
    }
    // Cleared so that a second release(), such as the destructor's, does nothing and grab()
    // returns false until the next connect() and prepare().
    m_connection = nullptr;
    m_segment = 0;
    m_window = 0;
    m_root = 0;
}
