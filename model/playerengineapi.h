#pragma once
// The model's engine interfaces (VEngineApi, VMediaEngine, VProgramEngine and
// VEffectEngine) on the real player: one object serves all four.

#include <memory>

namespace pellumar {
class IVideoPlayerCOM;
}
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
