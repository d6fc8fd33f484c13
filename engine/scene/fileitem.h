// A render item as its file player sees it, and the record the player reads
// and draws from each tick.
#pragma once

#include "engine/player/filerender.h"
#include "engine/scene/renderitem.h"

namespace pellumar {

class CFileItemLink final : public IFileItem {
public:
    explicit CFileItemLink(CRenderItem* item)
        : item_(item)
    {
    }
    IOstrevaneRenderItem* hostItem() override { return item_; }
    void setEffectState(const std::uint8_t* state) override;
    bool applyPendingChanges() override { return item_->ApplyChanges(); }
    void applyEffectChanges() override;
    bool effectsAnimate(bool stillImageRunning) override;

private:
    CRenderItem* item_;
};

// The player's record of the item's active settings.
FileItemRecord fileRecordOf(CRenderItem& item, bool twoD);

// The file player behind a render object, or null.
CFileRender* asFile(IUnknown* object);

// The media player (file player or play list) behind a render object, or null.
IFileRender* asPlayer(IUnknown* object);

} // namespace pellumar
