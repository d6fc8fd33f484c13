/*
 * Paints a text once into a picture with a margin of one display area on every side, then serves
 * windows of the area's size cut from it. render measures, checks the size, paints and publishes
 * the result with its settings under one lock. After that, step moves the offset and frame turns
 * the offset or the alignment into a window position. The margins let a scrolling text enter and
 * leave completely, and they keep aligned windows inside the picture.
 */
#include "media/textimage.h"

#include "platform/memoryfigures.h"

#include <QFontMetrics>
#include <QPainter>

#include <climits>

namespace {

// Larger text images than this are not drawn (128 MB of pixels): a record
// with an absurd font size or area must not exhaust the memory.
constexpr qint64 kMaxImagePixels = qint64(32) * 1024 * 1024;
constexpr int kMaxImageSide = 32767;
constexpr qint64 kBytesPerPixel = 4;
constexpr qint64 kImageCopies = 3;

}  // namespace

// Negative sizes count as 0. A text of 200 by 40 with an area of 300 by 100 gives 800 by 240.
QSize VTextImage::imageSizeOf(QSize text, QSize area)
{
    // In 64 bits: a hostile area must not wrap the sum around into a small size.
    const qint64 w = qint64(qMax(0, text.width())) + 2 * qint64(qMax(0, area.width()));
    const qint64 h = qint64(qMax(0, text.height())) + 2 * qint64(qMax(0, area.height()));
    // A sum beyond int is clamped to INT_MAX, which fitsImage then refuses as too long a side.
    return QSize(int(qMin<qint64>(w, INT_MAX)), int(qMin<qint64>(h, INT_MAX)));
}

QSize VTextImage::imageSizeOf(const st_SubtitleMediaStru::_SubtitleProp& settings)
{
    return imageSizeOf(measureText(settings), QSize(settings.areaWidth, settings.areaHeight));
}

bool VTextImage::fitsImage(QSize size, qint64 availableBytes)
{
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxImageSide || size.height() > kMaxImageSide)
        return false;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxImagePixels)
        return false;
    // An image of 8000 by 4000 has 32000000 pixels, which is within the limit, and needs 384000000
    // available bytes to pass.
    return availableBytes < 0 || pixels * kBytesPerPixel * kImageCopies <= availableBytes;
}

bool VTextImage::fitsImage(QSize size)
{
    // The figure is read anew on each call, so the same size may pass now and fail later.
    return fitsImage(size, OstPlatform::readMemoryFigures().availableBytes);
}

VTextImage::VTextImage(QObject* parent) : QObject(parent) {}

QSize VTextImage::measureText(const st_SubtitleMediaStru::_SubtitleProp& settings)
{
    QFont font = settings.font;
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QFontMetrics metrics(font);
    // The 10 by 10 rectangle is only an anchor: without a word-wrap flag the text is not broken to
    // fit it, and the bounds grow past it. Only their size is used, so the centring has no effect
    // on the result.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, 10, 10), Qt::AlignHCenter | Qt::AlignVCenter, settings.text);
    return bounds.size();
}

void VTextImage::measure(const st_SubtitleMediaStru::_SubtitleProp& settings, int* width, int* height)
{
    const QSize measured = measureText(settings);
    // Only the text size changes here; the picture, its offset and its settings stay those of the
    // last render.
    std::lock_guard<std::mutex> locker(m_mutex);
    m_textWidth = measured.width();
    m_textHeight = measured.height();
    if (width && height) {
        *width = m_textWidth;
        *height = m_textHeight;
    }
}

void VTextImage::render(const st_SubtitleMediaStru::_SubtitleProp& settings)
{
    const QSize text = measureText(settings);
    const int aw = qMax(0, settings.areaWidth);
    const int ah = qMax(0, settings.areaHeight);
    const QSize size = imageSizeOf(text, QSize(aw, ah));
    const int width = size.width();
    const int height = size.height();
    QImage image;
    // Sizes beyond the limits or the available memory draw nothing (an empty
    // picture) rather than failing half-way through an allocation.
    if (fitsImage(size)) {
        QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
        if (!canvas.isNull()) {
            // A new QImage has uninitialised pixels, so the canvas must be filled even when the
            // background is fully transparent.
            if (settings.bkColor.alpha() != 0)
                canvas.fill(settings.bkColor);
            else
                canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setPen(settings.frontColor);
            painter.setFont(settings.font);
            // Starting at (aw, ah) leaves the margin free on the left and top; the image size
            // leaves the same on the right and bottom.
            painter.drawText(QRect(aw, ah, text.width(), text.height()), settings.align | settings.valign,
                             settings.text);
            painter.end();
            // The engine takes pixels with straight alpha.
            image = canvas.convertToFormat(QImage::Format_ARGB32);
        }
    }
    // The lock is taken only now, so step and frame can go on serving the old picture during the
    // slow drawing. Picture, offset, settings and sizes must change together, since frame computes
    // its window from all of them.
    std::lock_guard<std::mutex> locker(m_mutex);
    m_image = image;
    m_offset = 0;
    m_settings = settings;
    m_width = image.isNull() ? 0 : width;
    m_height = image.isNull() ? 0 : height;
    m_areaWidth = aw;
    m_areaHeight = ah;
    m_textWidth = text.width();
    m_textHeight = text.height();
}

void VTextImage::step()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    const int speed = m_settings.scrollSpeed;
    // With a width of 800, an area of 300 and speed 7, direction 2 runs 0, 7 and so on to 497; 504
    // exceeds 500, so it restarts at 0. Direction 1 jumps from 0 to 500 and runs down to 3 before
    // it jumps again. At 0 and at 500 the window covers just a margin, so the jump shows no text.
    switch (m_settings.scrollDirection) {
    case 0:
        m_offset = 0;
        break;
    case 1:
        m_offset -= speed;
        if (m_offset < 0)
            m_offset = m_width - m_areaWidth;
        break;
    case 2:
        m_offset += speed;
        if (m_offset > m_width - m_areaWidth)
            m_offset = 0;
        break;
    case 3:
        m_offset -= speed;
        if (m_offset < 0)
            m_offset = m_height - m_areaHeight;
        break;
    case 4:
        m_offset += speed;
        if (m_offset > m_height - m_areaHeight)
            m_offset = 0;
        break;
    default:
        break;
    }
}

QImage VTextImage::frame() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (m_image.isNull())
        return QImage();
    const int aw = m_areaWidth, ah = m_areaHeight, W = m_width, H = m_height;
    // An area with no width or no height has no window to cut out.
    if (aw == 0 || ah == 0)
        return m_image.copy();
    // -1 marks a position not found: a scrolling subtitle with an alignment not listed below keeps
    // it and gets the whole picture.
    int x = -1, y = -1;
    switch (m_settings.scrollDirection) {
    case 1:
    case 2:
        x = m_offset;
        // For a text 40 high and an area of 100 the picture is 240 high: top gives y = 100, centre
        // 70 and bottom 40, where the window ends at 140 together with the text.
        switch (m_settings.valign) {
        case 32: y = ah; break;
        case 128: y = (H - ah) / 2; break;
        case 64: y = H - 2 * ah; break;
        default: break;
        }
        break;
    case 3:
    case 4:
        y = m_offset;
        switch (m_settings.align) {
        case 1: x = aw; break;
        case 4: x = (W - aw) / 2; break;
        case 2: x = W - 2 * aw; break;
        default: break;
        }
        break;
    default:
        // Still subtitles and unknown directions end here; unlike in the scrolling cases, an
        // unlisted alignment counts as left or top.
        x = m_settings.align == 2 ? W - 2 * aw : m_settings.align == 4 ? (W - aw) / 2 : aw;
        y = m_settings.valign == 64 ? H - 2 * ah : m_settings.valign == 128 ? (H - ah) / 2 : ah;
        break;
    }
    if (x < 0 || y < 0)
        return m_image.copy();
    return m_image.copy(x, y, aw, ah);
}

// This is the bare text without margins; it stays set even when render drew nothing, whereas
// imageSize is then 0 by 0.
void VTextImage::size(int* width, int* height) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (width)
        *width = m_textWidth;
    if (height)
        *height = m_textHeight;
}

QSize VTextImage::imageSize() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return QSize(m_width, m_height);
}

// Counted in pixels from the picture's left edge for directions 1 and 2, from its top edge for 3
// and 4.
int VTextImage::offset() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_offset;
}

int VTextImage::scrollDirection() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_settings.scrollDirection;
}
