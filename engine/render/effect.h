// Effect framework: a GLSL effect text with named techniques (one pass each),
// named parameters (its uniforms) and textures, compiled on the device.
//
// An effect text is GLSL (fragment stage) with technique lines:
//   //! technique NAME VERTEX_STAGE PIXEL_FUNCTION
// VERTEX_STAGE is "Transform3D_VS" (positions through g_WVP) or "none"
// (positions already in target pixels); PIXEL_FUNCTION names a function
// vec4 f(vec4 colour, vec2 texcoord), or "none" for the fixed-function stage.
// Uniforms are the effect's parameters; a "p_" prefix is left out of the
// parameter name (for names that GLSL reserves).
#pragma once

#include "engine/render/gpu.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pellumar {

// A picture a pixel stage reads in place of its g_Tex texture: GLSL defining
// "vec4 <function>(vec2 t)", and how to bind what that GLSL needs.
struct PictureSource {
    std::string key;      // one program per key and technique
    std::string function;
    std::string glsl;
    bool opaque = false;  // every colour it gives has alpha 1
    // Binds its samplers and uniforms on the bound program from unit on; returns the next free unit.
    std::function<int(GLuint program, int unit)> bind;
};

class Effect {
public:
    enum class Type { Float, Int, Bool, Vec4, Mat4, Texture };

    // Compiles every technique; null (messages filled) when any fails.
    static std::unique_ptr<Effect> compile(gpu::Device* device, const std::string& text, std::string* messages);
    ~Effect();

    bool hasTechnique(const std::string& name) const;
    bool setTechnique(const std::string& name);
    const std::string& technique() const { return techniques_[current_].name; }
    bool hasParameter(const std::string& name) const { return index_.count(name) != 0; }
    bool parameterType(const std::string& name, Type* type) const;

    bool setFloat(const std::string& name, float v);
    bool setInt(const std::string& name, int v);
    bool setBool(const std::string& name, bool v);
    bool setVector(const std::string& name, const float v[4]);
    bool setMatrix(const std::string& name, const Mat4& m);
    bool setTexture(const std::string& name, gpu::Texture* texture); // not add-referenced

    // The current technique has one pass; true when it could be set up.
    int passCount() const { return 1; }
    bool beginPass(int pass, gpu::Texture* fixedStage0);
    // The same with g_Tex read from a source instead. With storeOntoClear the
    // colour written is what blending it onto a cleared (transparent) target
    // gives, for a pass that covers its whole target without clear or blending.
    bool beginPass(int pass, const PictureSource& source, bool storeOntoClear);
    // The current technique's pixel stage over a source, as a source itself:
    // the colours a pass blended onto a cleared buffer would leave there.
    PictureSource asSource(const std::string& key, const PictureSource& inner);
    // Whether the current technique transforms through g_WVP.
    bool transforms3D() const { return techniques_[current_].transform3D; }

private:
    struct Param {
        std::string name;
        std::string glslName;
        Type type;
        float f[16] = {};
        int i = 0;
        gpu::Texture* texture = nullptr;
    };
    struct Technique {
        std::string name;
        bool transform3D = false;
        std::string pixel; // "none": fixed function
        GLuint program = 0;
        std::vector<GLint> locations; // per parameter
        struct Variant {
            GLuint program = 0;
            std::vector<GLint> locations;
        };
        std::map<std::string, Variant> variants; // per source key
    };

    Param* find(const std::string& name, Type type);
    // Sets the parameters on a bound program; returns the next free texture unit.
    int bindParameters(const std::vector<GLint>& locations, int unit) const;
    std::vector<GLint> locationsIn(GLuint program, const std::string& prefix) const;
    const Technique::Variant* variant(const PictureSource& source, bool storeOntoClear);

    std::string text_;
    gpu::Device* device_ = nullptr;
    std::vector<Param> params_;
    std::map<std::string, std::size_t> index_;
    std::vector<Technique> techniques_;
    std::size_t current_ = 0;
};

// The effect texts built into the library: name -> GLSL text (null when unknown).
const char* embeddedEffectText(const std::string& name);
// Resource number of an effect name (0 when the name is not an effect).
int effectResourceNumber(const std::string& name);

} // namespace pellumar
