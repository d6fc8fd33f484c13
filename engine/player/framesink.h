// The display side of video presentation on the engine's renderer: textures
// are the renderer's video textures.
#pragma once

#include "engine/presentation/videorender.h"
#include "engine/render/d3drender.h"
#include "engine/render/videorender.h"

#include <memory>

namespace pellumar {

// Forwards each call to the shared renderer and passes its textures through the interface as
// untyped pointers. A pointer given to this class must therefore be a VideoTexture, since the
// casts back are unchecked. Without a renderer, creation gives null, deletion does nothing, and
// putting or copying a frame reports failure.
class RendererFrameSink final : public IVideoFrameSink {
public:
    explicit RendererFrameSink(std::shared_ptr<IVideoRender> render)
        : render_(std::move(render))
    {
    }

    void* CreateVideoTexture(int width, int height) override
    {
        VideoTexture* t = nullptr;
        if (!render_ || !render_->CreateVideoTexture(&t, width, height))
            return nullptr;
        return t;
    }
    void DeleteVideoTexture(void* texture) override
    {
        if (render_ && texture)
            render_->DeleteVideoTexture(static_cast<VideoTexture*>(texture));
    }
    // A missing renderer or texture gives -1; otherwise the renderer's own result is passed on
    // unchanged.
    int PutFrameToVideoTexture(AVFrame* frame, void* texture, bool alpha) override
    {
        if (!render_ || !texture)
            return -1;
        return render_->PutFrameToVideoTexture(frame, static_cast<VideoTexture*>(texture), alpha);
    }
    bool CopyVideoTexture(void* from, void* to) override
    {
        return render_ && render_->CopyVideoTexture(static_cast<VideoTexture*>(from), static_cast<VideoTexture*>(to));
    }

    void SetPictureOrigin(void* texture, int sourceWidth, int sourceHeight, bool scaled, bool levelsExpanded) override
    {
        // Written straight into the texture, so this works without a renderer; the scaled argument
        // is kept as opaquePixels.
        auto* t = static_cast<VideoTexture*>(texture);
        if (!t)
            return;
        t->sourceWidth = sourceWidth;
        t->sourceHeight = sourceHeight;
        t->opaquePixels = scaled;
        t->levelsExpanded = levelsExpanded;
    }
    // The renderer's function is static, so render_ is not needed; the result is false when either
    // pointer is null.
    bool TakeDrawnSize(void* texture, DrawnSize* out) override
    {
        return texture && out
               && CD3DRenderEx::takeDrawnSize(static_cast<VideoTexture*>(texture), &out->width, &out->height,
                                              &out->expand, &out->convertAtCopy);
    }

    IVideoRender* render() const { return render_.get(); }

private:
    std::shared_ptr<IVideoRender> render_;
};

} // namespace pellumar
