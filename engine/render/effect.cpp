/*
 * Turns an effect's GLSL text into parameters and techniques, and runs those techniques as OpenGL
 * programs. Compiling scans the text line by line for uniforms and technique lines, then links one
 * program per technique that names a pixel function. The setters just store values; beginPass
 * uploads them, so they must be set before it. An effect can also read its picture from a
 * PictureSource, through variants built on first use, or become such a source itself, which lets a
 * chain of effects run in one program. Parameters are shared by the techniques, and each location
 * list runs parallel to params_.
 */
#include "engine/render/effect.h"

#include "engine/base/log.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <set>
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

// The names an effect may be loaded under. Numbers must not be 0, which effectResourceNumber
// returns for an unknown name.
constexpr ResourceEntry kResources[] = {
    {"main", 301},         {"Emboss", 302},       {"Invert", 303},      {"Sharpen", 304},   {"Denoise", 305},
    {"NightVision", 306},  {"Mosaic", 307},       {"Border", 308},      {"Fisheye", 309},   {"Swirl", 310},
    {"Magnify", 311},      {"Kaleidoscope", 312}, {"Adjust_rgb", 313},  {"Blur_zoom", 314}, {"Blur_radial", 315},
    {"Blur", 316},         {"Offset", 317},       {"Wave", 318},        {"Screen_blink", 319},
    {"Scale_shake", 320},  {"Matte", 321},        {"Mirror", 322},      {"Cover", 323},     {"Feather", 324},
    {"Hsla", 325},         {"Clip", 326},         {"Shadow", 327},      {"Adjust_rgb2", 328},
};

// The version directive has to come first in a GLSL shader. The closing line directive restarts
// the count, so that compile messages give line numbers of the effect's own text.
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
    // A text is handed out just for names in the resource table, even if the embedded list holds
    // others.
    if (!effectResourceNumber(name))
        return nullptr;
    for (int i = 0; i < kEmbeddedEffectCount; ++i)
        if (name == kEmbeddedEffects[i].name)
            return kEmbeddedEffects[i].text;
    return nullptr;
}

// Returns null when the text has no technique or when one program fails to build, with the reason
// in messages if given. The effect is then destroyed, which deletes the programs already linked.
std::unique_ptr<Effect> Effect::compile(gpu::Device* device, const std::string& text, std::string* messages)
{
    std::unique_ptr<Effect> e(new Effect());
    e->device_ = device;
    e->text_ = text;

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
            // The p_ prefix belongs to the GLSL side alone: a uniform p_Angle is set as "Angle",
            // while g_WVP keeps its full name.
            p.name = p.glslName.rfind("p_", 0) == 0 ? p.glslName.substr(2) : p.glslName;
            // Elements 0, 5, 10 and 15 are the diagonal, so a matrix that was never set is the
            // identity.
            if (p.type == Type::Mat4)
                for (int i = 0; i < 4; ++i)
                    p.f[i * 5] = 1;
            e->index_[p.name] = e->params_.size();
            e->params_.push_back(p);
        } else if (std::regex_search(line, m, techRe)) {
            Technique t;
            t.name = m[1];
            // A line "//! technique Simple Transform3D_VS Plain" gives the name Simple, the 3D
            // transform and the pixel function Plain. Another vertex name means no 3D transform.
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
        // Such a technique keeps program 0, which sends beginPass to the fixed-function path.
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
        // One location per parameter, in the order of params_. A uniform the program does not use
        // gets -1 and is skipped on binding.
        for (const auto& p : e->params_)
            t.locations.push_back(glGetUniformLocation(t.program, p.glslName.c_str()));
    }
    return e;
}

// Deletes GL programs, so the context that owns them must be current. Textures set as parameters
// are not owned and stay untouched.
Effect::~Effect()
{
    for (auto& t : techniques_) {
        if (t.program)
            glDeleteProgram(t.program);
        for (auto& [key, v] : t.variants)
            if (v.program)
                glDeleteProgram(v.program);
    }
}

namespace {

bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The effect text reading its picture through a function instead of g_Tex.
std::string readingThrough(const std::string& text, const std::string& function)
{
    std::string out;
    // Matched to the letter: "texture(g_Tex, uv)" becomes "name( uv)", but a read written with
    // other spacing keeps sampling g_Tex.
    const std::string from = "texture(g_Tex,";
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size())
        out += text.substr(at, hit - at) + function + "(";
    return out + text.substr(at);
}

// The names an effect text declares at file level (uniforms, constants, functions).
std::set<std::string> declaredNames(const std::string& text)
{
    // Anchored at the first column, so indented locals are not collected. "vec4 Plain(vec4 c, vec2
    // t)" gives Plain, "const float k = 2.0;" gives k.
    static const std::regex declRe(R"(^(?:const\s+|uniform\s+)?\w+\s+(\w+)\s*[\(=;\[])");
    std::set<std::string> names;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!line.empty() && identifierChar(line[0]) && std::regex_search(line, m, declRe))
            names.insert(m[1]);
    }
    return names;
}

// The text with its declared names prefixed, so that it can sit beside another
// effect's text in one program. Members and swizzles (after a dot) are left alone.
std::string prefixed(const std::string& text, const std::set<std::string>& names, const std::string& prefix)
{
    std::string out;
    out.reserve(text.size() + 256);
    for (std::size_t i = 0; i < text.size();) {
        if (!identifierChar(text[i]) || std::isdigit(static_cast<unsigned char>(text[i]))) {
            // Numbers are copied whole so that their digits and exponents are not taken as names.
            std::size_t j = i + 1;
            if (std::isdigit(static_cast<unsigned char>(text[i])))
                while (j < text.size() && (identifierChar(text[j]) || text[j] == '.'))
                    ++j;
            out.append(text, i, j - i);
            i = j;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && identifierChar(text[j]))
            ++j;
        const std::string word = text.substr(i, j - i);
        // Looks back over blanks for a dot. With k declared and the prefix fx7_, "c.k * k + 1e5"
        // becomes "c.k * fx7_k + 1e5".
        std::size_t k = i;
        while (k > 0 && (text[k - 1] == ' ' || text[k - 1] == '\t'))
            --k;
        const bool member = k > 0 && text[k - 1] == '.';
        out += !member && names.count(word) ? prefix + word : word;
        i = j;
    }
    return out;
}

} // namespace

std::vector<GLint> Effect::locationsIn(GLuint program, const std::string& prefix) const
{
    std::vector<GLint> locations;
    for (const auto& p : params_)
        locations.push_back(glGetUniformLocation(program, (prefix + p.glslName).c_str()));
    return locations;
}

// Gives the current technique's program that reads the picture through the source, building it on
// first use. Null for a technique without a pixel function and when the build failed.
const Effect::Technique::Variant* Effect::variant(const PictureSource& source, bool storeOntoClear)
{
    Technique& t = techniques_[current_];
    if (t.pixel == "none")
        return nullptr;
    // Sources with the same key share a program, so a key must differ whenever the GLSL does.
    const std::string key = source.key + (storeOntoClear ? "|store" : "");
    auto it = t.variants.find(key);
    if (it != t.variants.end())
        return it->second.program ? &it->second : nullptr;
    // The store form computes in the shader what source-alpha blending leaves on a target cleared
    // to zero: (1, 0.5, 0, 0.5) is written as (0.5, 0.25, 0, 0.25).
    const std::string result = storeOntoClear
                                   ? "    vec4 e = clamp(" + t.pixel
                                         + "(v_color, v_tex), 0.0, 1.0);\n    o_color = vec4(e.rgb * e.a, e.a * e.a);\n"
                                   : "    o_color = " + t.pixel + "(v_color, v_tex);\n";
    const std::string fragment = kFragmentPrelude + source.glsl + "#line 1\n" + readingThrough(text_, source.function)
                                 + "\nvoid main()\n{\n" + result + "}\n";
    std::string log;
    Technique::Variant v;
    v.program = device_->compileProgram(gpu::Device::vertexShaderSource(), fragment, &log);
    if (v.program)
        v.locations = locationsIn(v.program, "");
    else
        writeLog("Effect %s: the program reading %s failed: %s", t.name.c_str(), source.key.c_str(), log.c_str());
    // A failed build is stored too, with program 0, so that it is neither retried nor logged again
    // on later draws.
    auto& stored = t.variants[key] = std::move(v);
    return stored.program ? &stored : nullptr;
}

// Wraps the current technique as a GLSL function that another effect can call for its picture. The
// technique is fixed at this call, but parameter values are read when the source is bound.
PictureSource Effect::asSource(const std::string& key, const PictureSource& inner)
{
    const Technique& t = techniques_[current_];
    // The prefix keeps this text's names apart from those of the effect it is joined to, and lets
    // bind find its uniforms again in the joint program.
    const std::string prefix = "fx" + std::to_string(reinterpret_cast<std::uintptr_t>(this) % 100000) + "_";
    PictureSource s;
    s.key = key + "(" + t.name + "," + inner.key + ")";
    s.function = prefix + "picture";
    // The inner source's text goes in first and unprefixed, since GLSL needs a function declared
    // before its call. Its function name is not declared in this text, so prefixing leaves the
    // calls to it alone.
    s.glsl = inner.glsl + prefixed(readingThrough(text_, inner.function), declaredNames(text_), prefix)
             + "\nvec4 " + s.function + "(vec2 t)\n{\n    vec4 e = clamp(" + prefix + t.pixel
             + "(v_color, t), 0.0, 1.0);\n    return vec4(e.rgb * e.a, e.a * e.a);\n}\n";
    s.opaque = false;
    auto bindInner = inner.bind;
    // Captures this, so the source must not outlive the effect. The inner source takes its texture
    // units first and returns the next free one. Locations are looked up here because the joint
    // program is not known earlier.
    s.bind = [this, prefix, bindInner](GLuint program, int unit) {
        unit = bindInner ? bindInner(program, unit) : unit;
        return bindParameters(locationsIn(program, prefix), unit);
    };
    return s;
}

// Each technique has a single pass, numbered 0. False means nothing was bound and the caller must
// not draw with this effect.
bool Effect::beginPass(int pass, const PictureSource& source, bool storeOntoClear)
{
    if (pass != 0)
        return false;
    const Technique::Variant* v = variant(source, storeOntoClear);
    if (!v)
        return false;
    const Technique& t = techniques_[current_];
    Mat4 wvp = Mat4::identity();
    auto w = index_.find("g_WVP");
    if (w != index_.end())
        std::memcpy(&wvp.m[0][0], params_[w->second].f, sizeof(float) * 16);
    // glUniform calls act on the program in use, so the vertex stage is bound before the
    // parameters.
    device_->bindVertexStage(v->program, t.transform3D, wvp);
    // The effect's own textures start at unit 0 and the source's follow, so that neither
    // overwrites the other's bindings.
    int unit = bindParameters(v->locations, 0);
    if (source.bind)
        source.bind(v->program, unit);
    // Binding leaves a higher unit active; later texture calls that expect unit 0 would otherwise
    // change the wrong one.
    glActiveTexture(GL_TEXTURE0);
    return true;
}

bool Effect::hasTechnique(const std::string& name) const
{
    for (const auto& t : techniques_)
        if (t.name == name)
            return true;
    return false;
}

// An unknown name leaves the current technique as it was.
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
    // Vectors, matrices and textures must match their declared type exactly; a mismatch makes the
    // setter return false and change nothing.
    if (p.type != type && !(scalar && pscalar))
        return nullptr;
    return &p;
}

bool Effect::setFloat(const std::string& name, float v)
{
    Param* p = find(name, Type::Float);
    if (!p)
        return false;
    // Both forms are stored, since the upload picks one by the declared type: 2.7 set on an int
    // parameter is uploaded as 2.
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
    // Just the pointer is kept and it is used at each pass, so the texture must live until it is
    // replaced or set to null.
    p->texture = texture;
    return true;
}

// Runs the technique with g_Tex as an ordinary texture parameter. fixedStage0 counts only for a
// technique without a program.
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
    bindParameters(t.locations, 0);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

// Uploads the stored values to the program in use and returns the first texture unit still free:
// two textures bound from unit 0 give 2. The locations must come from the same params_ order.
int Effect::bindParameters(const std::vector<GLint>& locations, int unit) const
{
    for (std::size_t i = 0; i < params_.size(); ++i) {
        const Param& p = params_[i];
        const GLint loc = locations[i];
        if (loc < 0)
            continue;
        switch (p.type) {
        case Type::Float: glUniform1f(loc, p.f[0]); break;
        case Type::Int:
        case Type::Bool: glUniform1i(loc, p.i); break;
        case Type::Vec4: glUniform4fv(loc, 1, p.f); break;
        // Not transposed: the sixteen floats go up in stored order, and GLSL takes each four as a
        // column.
        case Type::Mat4: glUniformMatrix4fv(loc, 1, GL_FALSE, p.f); break;
        case Type::Texture:
            glActiveTexture(GL_TEXTURE0 + unit);
            // A missing or invalid texture binds 0, so that the unit does not keep the picture of
            // an earlier draw.
            glBindTexture(GL_TEXTURE_2D, p.texture && p.texture->valid() ? p.texture->glTexture() : 0);
            glUniform1i(loc, unit);
            ++unit;
            break;
        }
    }
    return unit;
}

} // namespace pellumar
