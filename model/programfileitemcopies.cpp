// File item placement checks used when content is copied to another canvas.

#include "model/programfileitem.h"

namespace {

// Picture, screen capture, subtitle, capture card, PowerPoint, network stream,
// digital clock, web page, Word, Excel, table, weather, analogue clock, NDI
// source, lottery.
constexpr int kOnePicturePerPlaceKinds = 0x1b8b8fc;

bool placementIsOwn(const VProgramFileItemBase* self, bool ignoreKind2)
{
    VRenderRectBase* rect = self->renderRect();
    if (!rect)
        return false;
    if (!(self->mediaType() & kOnePicturePerPlaceKinds))
        return true;
    VMediaItemBase* media = self->media();
    if (!media)
        return true;
    const PointRect destination = rect->destRect();
    for (VCoreMediaUser* user : media->allUsers()) {
        auto* other = dynamic_cast<VProgramFileItemBase*>(user);
        if (!other || other == self)
            continue;
        VRenderRectBase* otherRect = other->renderRect();
        if (!otherRect || (ignoreKind2 && otherRect->objectKind() == 2))
            continue;
        if (otherRect->targetObject() == rect->targetObject() && otherRect->destRect() == destination)
            return false;
    }
    return true;
}

}  // namespace

bool VProgramFileItemBase::isOnlyPlacement() const
{
    return placementIsOwn(this, false);
}

bool VProgramFileItemBase::isOnlyShownPlacement() const
{
    return placementIsOwn(this, true);
}
