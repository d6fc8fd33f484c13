#include "engine/render/effect.h"

#include <cstring>
#include <regex>
#include <sstream>

namespace pellumar {

struct EmbeddedEffect {
    const char* name;
    const char* text;
};
extern const EmbeddedEffect kEmbeddedEffects[];
extern const int kEmbeddedEffectCount;

namespace {

struct ResourceEntry {
    const char* name;
    int number;
};

constexpr ResourceEntry kResources[] = {
    {"main", 301},         {"Emboss", 302},       {"Invert", 303},      {"Sharpen", 304},   {"Denoise", 305},
    {"NightVision", 306},  {"Mosaic", 307},       {"Border", 308},      {"Fisheye", 309},   {"Swirl", 310},
    {"Magnify", 311},      {"Kaleidoscope", 312}, {"Adjust_rgb", 313},  {"Blur_zoom", 314}, {"Blur_radial", 315},
    {"Blur", 316},         {"Offset", 317},       {"Wave", 318},        {"Screen_blink", 319},
    {"Scale_shake", 320},  {"Matte", 321},        {"Mirror", 322},      {"Cover", 323},     {"Feather", 324},
    {"Hsla", 325},         {"Clip", 326},         {"Shadow", 327},      {"Adjust_rgb2", 328},
};

const char* kFragmentPrelude = "#version 330 core\nin vec4 v_color;\nin vec2 v_tex;\nout vec4 o_color;\n#line 1\n";

} // namespace

int effectResourceNumber(const std::string& name)
{
    for (const auto& r : kResources)
        if (name == r.name)
            return r.number;
    return 0;
}

const char* embeddedEffectText(const std::string& name)
{
    if (!effectResourceNumber(name))
        return nullptr;
    for (int i = 0; i < kEmbeddedEffectCount; ++i)
        if (name == kEmbeddedEffects[i].name)
            return kEmbeddedEffects[i].text;
    return nullptr;
}

std::unique_ptr<Effect> Effect::compile(gpu::Device* device, const std::string& text, std::string* messages)
{
    std::unique_ptr<Effect> e(new Effect());
    e->device_ = device;

    static const std::regex uniformRe(R"(^\s*uniform\s+(\w+)\s+(\w+)\s*;)");
    static const std::regex techRe(R"(^\s*//!\s*technique\s+(\w+)\s+(\w+)\s+(\w+))");
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, uniformRe)) {
            Param p;
            const std::string t = m[1];
            if (t == "float")
                p.type = Type::Float;
            else if (t == "int")
                p.type = Type::Int;
            else if (t == "bool")
                p.type = Type::Bool;
            else if (t == "vec4")
                p.type = Type::Vec4;
            else if (t == "mat4")
                p.type = Type::Mat4;
            else if (t == "sampler2D")
                p.type = Type::Texture;
            else
                continue;
            p.glslName = m[2];
            p.name = p.glslName.rfind("p_", 0) == 0 ? p.glslName.substr(2) : p.glslName;
            if (p.type == Type::Mat4)
                for (int i = 0; i < 4; ++i)
                    p.f[i * 5] = 1;
            e->index_[p.name] = e->params_.size();
            e->params_.push_back(p);
        } else if (std::regex_search(line, m, techRe)) {
            Technique t;
            t.name = m[1];
            t.transform3D = m[2] == "Transform3D_VS";
            t.pixel = m[3];
            e->techniques_.push_back(t);
        }
    }
    if (e->techniques_.empty()) {
        if (messages)
            *messages = "effect has no technique";
        return nullptr;
    }
    for (auto& t : e->techniques_) {
        if (t.pixel == "none")
            continue;
        std::string fragment = kFragmentPrelude + text + "\nvoid main()\n{\n    o_color = " + t.pixel
                               + "(v_color, v_tex);\n}\n";
        std::string log;
        t.program = device->compileProgram(gpu::Device::vertexShaderSource(), fragment, &log);
        if (!t.program) {
            if (messages)
                *messages = t.name + ": " + log;
            return nullptr;
        }
        for (const auto& p : e->params_)
            t.locations.push_back(glGetUniformLocation(t.program, p.glslName.c_str()));
    }
    return e;
}

Effect::~Effect()
{
    for (auto& t : techniques_)
        if (t.program)
            glDeleteProgram(t.program);
}

bool Effect::hasTechnique(const std::string& name) const
{
    for (const auto& t : techniques_)
        if (t.name == name)
            return true;
    return false;
}

bool Effect::setTechnique(const std::string& name)
{
    for (std::size_t i = 0; i < techniques_.size(); ++i)
        if (techniques_[i].name == name) {
            current_ = i;
            return true;
        }
    return false;
}

bool Effect::parameterType(const std::string& name, Type* type) const
{
    auto it = index_.find(name);
    if (it == index_.end())
        return false;
    if (type)
        *type = params_[it->second].type;
    return true;
}

Effect::Param* Effect::find(const std::string& name, Type type)
{
    auto it = index_.find(name);
    if (it == index_.end())
        return nullptr;
    Param& p = params_[it->second];
    // Numbers convert between the scalar kinds, as the effect framework does.
    const bool scalar = type == Type::Float || type == Type::Int || type == Type::Bool;
    const bool pscalar = p.type == Type::Float || p.type == Type::Int || p.type == Type::Bool;
    if (p.type != type && !(scalar && pscalar))
        return nullptr;
    return &p;
}

bool Effect::setFloat(const std::string& name, float v)
{
    Param* p = find(name, Type::Float);
    if (!p)
        return false;
    p->f[0] = v;
    p->i = static_cast<int>(v);
    return true;
}

bool Effect::setInt(const std::string& name, int v)
{
    Param* p = find(name, Type::Int);
    if (!p)
        return false;
    p->i = v;
    p->f[0] = static_cast<float>(v);
    return true;
}

bool Effect::setBool(const std::string& name, bool v) { return setInt(name, v ? 1 : 0); }

bool Effect::setVector(const std::string& name, const float v[4])
{
    Param* p = find(name, Type::Vec4);
    if (!p)
        return false;
    std::memcpy(p->f, v, sizeof(float) * 4);
    return true;
}

bool Effect::setMatrix(const std::string& name, const Mat4& m)
{
    Param* p = find(name, Type::Mat4);
    if (!p)
        return false;
    std::memcpy(p->f, &m.m[0][0], sizeof(float) * 16);
    return true;
}

bool Effect::setTexture(const std::string& name, gpu::Texture* texture)
{
    Param* p = find(name, Type::Texture);
    if (!p)
        return false;
    p->texture = texture;
    return true;
}

bool Effect::beginPass(int pass, gpu::Texture* fixedStage0)
{
    if (pass != 0)
        return false;
    Technique& t = techniques_[current_];
    Mat4 wvp = Mat4::identity();
    auto w = index_.find("g_WVP");
    if (w != index_.end())
        std::memcpy(&wvp.m[0][0], params_[w->second].f, sizeof(float) * 16);
    if (!t.program) {
        device_->useFixedFunction(fixedStage0, t.transform3D, wvp);
        return true;
    }
    device_->bindVertexStage(t.program, t.transform3D, wvp);
    int unit = 0;
    for (std::size_t i = 0; i < params_.size(); ++i) {
        const Param& p = params_[i];
        const GLint loc = t.locations[i];
        if (loc < 0)
            continue;
        switch (p.type) {
        case Type::Float: glUniform1f(loc, p.f[0]); break;
        case Type::Int:
        case Type::Bool: glUniform1i(loc, p.i); break;
        case Type::Vec4: glUniform4fv(loc, 1, p.f); break;
        case Type::Mat4: glUniformMatrix4fv(loc, 1, GL_FALSE, p.f); break;
        case Type::Texture:
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, p.texture && p.texture->valid() ? p.texture->glTexture() : 0);
            glUniform1i(loc, unit);
            ++unit;
            break;
        }
    }
    glActiveTexture(GL_TEXTURE0);
    return true;
}

} // namespace pellumar
