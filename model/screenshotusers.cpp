// How a program file item follows a screen capture that was reopened at a new
// screen size: it shows the new engine object over the whole capture.
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/screenshotmediaitem.h"
#include "model/modelinstall.h"
#include "model/programfileitem.h"
#include "model/renderrect.h"

namespace {

constexpr int kSizeChangedNotice = 512;

void fileItemReacquired(VCoreMediaUser* user, VMediaItemBase*, VEngineObject* core, int width, int height)
{
    auto* item = dynamic_cast<VProgramFileItemBase*>(user);
    if (!item)
        return;
    item->setSize(width, height);
    if (VRenderRectBase* rect = item->renderRect()) {
        rect->setEngineObject(core);
        rect->setContentSize(width, height);
        rect->sourceRect() = PointRect{0, 0, double(width), 0, 0, double(height), double(width), double(height)};
        rect->applyToEngine(true);
    }
    VMsgEngine::instance()->postAnyFiltered(item, MsgId::FileItemPropertyChanged, kSizeChangedNotice, true);
}

}  // namespace

void installScreenShotUsers()
{
    screenShotServices().userReacquired = fileItemReacquired;
}

