/*
 * Keeps a prize-draw item's recorded display mode, the engine media it holds and its render rects
 * in step. A mode change is checked, stored in the record and carried out by switchEngineMedia,
 * which takes the new media before it lets the old go. The lottery side reads the destination quad
 * and sets the source quad through the two display-user methods.
 */
#include "model/programlotteryitem.h"

#include "media/mediaitembase.h"
#include "model/renderrect.h"

#include <QDebug>

VProgramLotteryItem::VProgramLotteryItem(const QString& guid, VMediaItemBase* media, VProgramItem* program,
                                         VExpiredObjContainer* container, int displayMode)
    : VProgramSingleFileItem(guid, media, program, container)
{
    setLotteryDisplayMode(displayMode);
}

void VProgramLotteryItem::setLotteryDisplayMode(int mode)
{
    if (mode == record().lotteryDisplayMode)
        return;
    if (mode < 0 || mode >= kModes) {
        qWarning() << "VProgramLotteryItem: display mode" << mode << "refused for" << guid();
        return;
    }
    fileInfo().lotteryDisplayMode = mode;
    switchEngineMedia();
}

void VProgramLotteryItem::showRecordedMode()
{
    const int mode = record().lotteryDisplayMode;
    if (mode < 0 || mode >= kModes) {
        qWarning() << "VProgramLotteryItem: display mode" << mode << "refused for" << guid();
        fileInfo().lotteryDisplayMode = m_shownMode;
        return;
    }
    if (mode != m_shownMode || !m_engineMedia)
        switchEngineMedia();
}

void VProgramLotteryItem::switchEngineMedia()
{
    const int mode = record().lotteryDisplayMode;
    // Before the item holds media (while it is made) the maker acquires it.
    if (!m_media || !m_engineMedia) {
        m_shownMode = mode;
        return;
    }
    // Kept aside because acquireCore can replace m_engineMedia; after a failed acquire it is put
    // back and the item goes on showing the mode in m_shownMode.
    VEngineObject* previous = m_engineMedia;
    VEngineObject* next = VProgramSingleFileItem::acquireCore(m_media);
    if (!next) {
        qWarning() << "VProgramLotteryItem: no engine media for display mode" << mode << "of" << guid();
        m_engineMedia = previous;
        return;
    }
    m_shownMode = mode;
    if (m_state == pellumar::kStatusPaused)
        pause(0);
    else
        play(0);
    for (VRenderRectBase* rect : rectsMatching()) {
        rect->setEngineObject(next);
        rect->applyToEngine(false);
    }
    // Released once also when the mode's media is the one held: it was acquired twice.
    VCoreMediaUser::releaseCore(m_media, previous);
}

void VProgramLotteryItem::setFileInfo(const st_ProgramFileStru& record, bool applyTimes)
{
    // Has to run before the base class stores the record: afterwards the modes would compare equal
    // and the media would not be switched.
    setLotteryDisplayMode(record.lotteryDisplayMode);
    VProgramSingleFileItem::setFileInfo(record, applyTimes);
}

bool VProgramLotteryItem::lotteryDestination(PointRect& quad) const
{
    VRenderRectBase* rect = renderRect();
    // Without a render rect the caller's quad is left untouched.
    if (!rect)
        return false;
    quad = rect->destRect();
    return true;
}

void VProgramLotteryItem::showLotterySource(int width, int height)
{
    // Four x, y corners: 1920 by 1080 gives (0,0), (1920,0), (0,1080) and (1920,1080).
    const PointRect source{0, 0, double(width), 0, 0, double(height), double(width), double(height)};
    for (VRenderRectBase* rect : rectsMatching()) {
        // Asked at every picture the engine takes: a rect that shows the
        // quad already is left alone.
        if (rect->sourceRect() == source)
            continue;
        rect->sourceRect() = source;
        rect->applyToEngine(false);
    }
}
