#pragma once
// The model's engine interfaces (VEngineApi, VMediaEngine, VProgramEngine and
// VEffectEngine) on the real player: one object serves all four.

#include <memory>

namespace pellumar {
class IOstrevaneMedia;
class IOstrevaneRenderObject;
class IVideoPlayerCOM;
struct PointRect;
}  // namespace pellumar
struct PointRect;
struct VEngineObject;
class VEngineApi;
class VEffectEngine;
class VMediaEngine;
class VProgramEngine;

struct VPlayerEngineBinding
{
    std::unique_ptr<VEngineApi> api;
    VMediaEngine* media = nullptr;
    VProgramEngine* program = nullptr;
    VEffectEngine* effect = nullptr;
};

VPlayerEngineBinding createPlayerEngineBinding(pellumar::IVideoPlayerCOM* player);
// After the engine is shut down every call through the binding does nothing and gives nothing.
void detachPlayerEngineBinding(VEngineApi* api);

// The engine's own interfaces of a render target and of a media object (a
// file or a play list) that the binding's api made, for the engine calls the
// model does not wrap (an encoder output takes them). Null for null, for an
// object of another kind, after the engine is shut down, and for an api that
// is not the binding's.
pellumar::IOstrevaneRenderObject* nativeRenderTarget(VEngineApi* api, VEngineObject* target);
pellumar::IOstrevaneMedia* nativeMedia(VEngineApi* api, VEngineObject* media);
// A quadrilateral of the model in the engine's form (corner by corner).
pellumar::PointRect enginePointRect(const ::PointRect& quad);
