#pragma once
// Renders a subtitle's text once into a large image (the text with a margin of
// one display area on every side) and cuts out the display area's window at a
// scroll offset that moves a few pixels per step.
//
// Thread use: render() runs on the main thread when settings change; step()
// and frame() run on the engine's memory-image thread. One lock guards the
// image, the offset and the sizes; frame() hands out a copy of its own that
// shares nothing with the image the main thread replaces.

#include "media/subtitleinfo.h"

#include <QImage>
#include <QObject>

#include <mutex>

class VTextImage : public QObject
{
public:
    explicit VTextImage(QObject* parent = nullptr);

    // The measured text size of the settings (see render, step 1); kept and
    // given through both outs when both are given.
    void measure(const st_SubtitleMediaStru::_SubtitleProp& settings, int* width = nullptr, int* height = nullptr);
    // Draws the text into a new image and sets the offset to 0.
    void render(const st_SubtitleMediaStru::_SubtitleProp& settings);
    // Moves the offset by one step of the rendered settings' direction.
    void step();
    // The display area's window at the current offset (the whole image for a
    // 0 by 0 area or an alignment the direction does not know); null before
    // the first render or for an empty text.
    QImage frame() const;
    // The measured text size.
    void size(int* width, int* height) const;

    // The size of the image render() makes of the settings: the measured text
    // with the display area added on every side.
    static QSize imageSizeOf(const st_SubtitleMediaStru::_SubtitleProp& settings);
    static QSize imageSizeOf(QSize text, QSize area);
    // Whether an image of that size may be drawn, decided from the numbers
    // alone before anything is allocated: each side at most 32767 pixels, at
    // most 32 M pixels, and the image fits the available memory three times
    // over (the drawing canvas, its straight-alpha copy and the image another
    // renderer of the same text holds). availableBytes < 0: not known, only
    // the fixed limits apply.
    static bool fitsImage(QSize imageSize, qint64 availableBytes);
    // The same with the memory the system has available now.
    static bool fitsImage(QSize imageSize);

    // For tests and the item: the rendered image's size, the offset and the direction.
    QSize imageSize() const;
    int offset() const;
    int scrollDirection() const;

    // The measured text size of the settings without keeping it.
    static QSize measureText(const st_SubtitleMediaStru::_SubtitleProp& settings);

private:
    mutable std::mutex m_mutex;
    st_SubtitleMediaStru::_SubtitleProp m_settings;
    QImage m_image;  // replaced whole, never painted into once stored
    int m_offset = 0;
    int m_width = 0;  // W
    int m_height = 0; // H
    int m_areaWidth = 0;
    int m_areaHeight = 0;
    int m_textWidth = 0;
    int m_textHeight = 0;
};
