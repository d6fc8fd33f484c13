// The host's callback interface. The host implements it; the engine calls it
// from any of its threads, and every operation must return promptly.
#pragma once

#include <cstdint>

namespace pellumar {

class IOstrevaneRenderItem;
struct EngineNotification;
struct MemoryImageRequest;

class IVideoPlayerCallback {
public:
    // Once per tick for each drawn render item; block is the item's 256-byte
    // effect state block, which the host may change. True while an effect of
    // the host runs on its own clock (the block may change from one tick to
    // the next with no call into the engine): the engine goes on ticking. An
    // engine with nothing moving stops asking until something changes, so a
    // host starts an effect with a call (RequestRedraw will do).
    virtual bool OnRenderEffectEvent(IOstrevaneRenderItem* item, std::int64_t time, void* block) = 0;
    // One notification; the record is valid only during the call.
    virtual void OnNotify(EngineNotification* notification) = 0;
    // A memory-image source asks the host for its next picture.
    virtual void OnMemoryImageRequest(void* file, MemoryImageRequest* request, int firstPicture) = 0;
    // One engine log line (code 2); the text is valid only during the call.
    virtual void OnMessage(int code, const char16_t* text) = 0;

protected:
    ~IVideoPlayerCallback() = default;
};

} // namespace pellumar
