#pragma once
// The subtitle item: a text, still or scrolling, shown in the engine as a
// memory image. The text is drawn once into a large image (VTextImage); every
// picture the engine asks for is the display area's window cut out of it, and
// a scrolling subtitle moves that window one step per picture.

#include "media/corebases.h"
#include "media/subtitleinfo.h"
#include "media/textimage.h"


#include <atomic>
#include <memory>
#include <mutex>

class VSubtitleMediaItem : public VCoreImageMediaItemBase
{
    Q_OBJECT
public:
    static constexpr int kMediaType = 16;

    VSubtitleMediaItem(const QString& resourceId, const st_SubtitleMediaStru::_SubtitleProp& settings);

    void save(VDataPack node) override;
    // Asked on the engine's thread for each picture: a scrolling subtitle steps
    // and hands out its next window; a still one hands out a picture only after
    // a change or when forced, otherwise a null image (no new picture).
    QImage currentImage(bool force) const override;
    // New settings: redraws the text, renames the item after it and re-places
    // the program file items that show it.
    virtual void applyProperties(const st_SubtitleMediaStru::_SubtitleProp& settings);

    bool isScrolling() const { return m_settings.scrollDirection != 0; }
    const st_SubtitleMediaStru::_SubtitleProp& settings() const { return m_settings; }
    const VTextImage& textImage() const { return *m_textImage; }
    // The display name of a text: white space simplified, cut to 25 characters and "...".
    static QString nameOfText(const QString& text);

private:
    std::shared_ptr<st_SubtitleMediaStru> m_record;
    st_SubtitleMediaStru::_SubtitleProp m_settings;  // main thread only
    VTextImage* m_textImage;                          // a child; locks itself
    mutable std::mutex m_pictureMutex;
    mutable QImage m_lastPicture;
    mutable std::atomic<bool> m_dirty{true};
};

// The creator of flag 16: the item of a saved "file" node.
VMediaItemBase* createSubtitleMediaItem(VDataPack node);
