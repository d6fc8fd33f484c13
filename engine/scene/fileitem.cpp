/*
 * Links a render item to the media player that shows it: effect state handed in through the link
 * goes into the item's pending settings, while the player gets a record built from the active
 * ones. The casts at the end tell whether a render object is a player at all, and the program
 * skips items where they give null.
 */
#include "engine/scene/fileitem.h"

#include "engine/player/playlist.h"
#include "engine/scene/sceneobjects.h"

#include <cstring>

namespace pellumar {

void CFileItemLink::setEffectState(const std::uint8_t* state)
{
    RenderEffectState s;
    std::memcpy(&s, state, sizeof s);
    const RenderItemSettings& a = item_->active();
    // Object and target are kept from the active settings; only the quads and display values come
    // from the state, and they take effect with the item's next ApplyChanges.
    item_->SetPlacement(a.object, s.source, a.target, s.dest);
    item_->SetDisplayParams(&s.params);
}

void CFileItemLink::applyEffectChanges()
{
    for (const EffectEntry& e : item_->activeEffects())
        if (CEffectInstance* instance = asEffectInstance(e.instance))
            instance->ApplyChanges();
}

bool CFileItemLink::effectsAnimate(bool stillImageRunning)
{
    for (const EffectEntry& e : item_->activeEffects()) {
        CEffectInstance* instance = asEffectInstance(e.instance);
        if (!e.enable || !instance)
            continue;
        if (instance->changed())
            return true;
        // These named effects count as moving over a still picture even when no parameter changed.
        const std::u16string& name = instance->effectName();
        if (stillImageRunning && (name == u"Wave" || name == u"Screen_blink" || name == u"Scale_shake"))
            return true;
    }
    return false;
}

FileItemRecord fileRecordOf(CRenderItem& item, bool twoD)
{
    const RenderItemSettings& s = item.active();
    FileItemRecord r;
    r.playProperty = s.playProperty;
    r.draw = item.drawParams();
    r.third = s.display.unused;
    r.audioVolume = s.audioVolume;
    r.effects = item.effectPasses();
    r.effectBuffers = &item.effectBuffers();
    r.twoD = twoD;
    return r;
}

CFileRender* asFile(IUnknown* object)
{
    return object ? dynamic_cast<CFileRender*>(object) : nullptr;
}

IFileRender* asPlayer(IUnknown* object)
{
    if (CFileRender* file = asFile(object))
        return file;
    return asPlaylist(object);
}

} // namespace pellumar
