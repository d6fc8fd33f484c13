// Master effect: every render item is drawn through one of these techniques.
//! technique Empty_Tech none none
//! technique EffectLow_3D_Tech Transform3D_VS Effect_LOW_PS
//! technique EffectMiddle_3D_Tech Transform3D_VS Effect_MIDDLE_PS
//! technique EffectHigh_3D_Tech Transform3D_VS Effect_HIGH_PS
//! technique EffectLow_2D_Tech none Effect_LOW_PS
//! technique EffectMiddle_2D_Tech none Effect_MIDDLE_PS
//! technique VertexColor_3D_Tech Transform3D_VS GetVertexColor_PS
//! technique TextureColor_3D_Tech Transform3D_VS GetTextureColor_PS
//! technique VertexColor_2D_Tech none GetVertexColor_PS
//! technique TextureColor_2D_Tech none GetTextureColor_PS

uniform mat4 g_WVP;
uniform float g_LeftClip;
uniform float g_RightClip;
uniform float g_UpClip;
uniform float g_DownClip;
uniform float g_Feather;
uniform float g_CircleCorner;
uniform float g_Long;
uniform float g_Wide;
uniform float g_Contrast;
uniform float g_Saturation;
uniform float g_Bright;
uniform float g_Alpha;
uniform bool g_bEnableFileAlpha;
uniform bool g_bEnable16_235To0_255;
uniform bool g_bEnableMatte;
uniform vec4 g_MatteColor;
uniform float g_MatteRange;
uniform sampler2D g_Tex;
uniform bool g_bEnableCover;
uniform bool g_bCoverReverse;
uniform sampler2D g_CoverTex;

const float PI = 3.1415926;

vec4 AdjustChroma(vec4 c, float bright, float saturation, float contrast)
{
    c.a = 1.0;
    vec4 f = c * (2.0 * bright);
    float g = 0.2125 * f.r + 0.7154 * f.g + 0.0721 * f.b;
    f = mix(vec4(g, g, g, 1.0), f, 2.0 * saturation);
    f = mix(vec4(0.5, 0.5, 0.5, 1.0), f, 2.0 * contrast);
    return f;
}

vec4 AdjustFeather(vec4 c, vec2 t, float feather)
{
    float s = 0.5 * feather;
    if (s <= 0.0)
        return c;
    float dx = 0.5 - abs(t.x - 0.5);
    float dy = 0.5 - abs(t.y - 0.5);
    c.a *= sin(min(dx / s, 1.0) * PI / 2.0) * sin(min(dy / s, 1.0) * PI / 2.0);
    return c;
}

vec4 AdjustCircleCorner(vec4 c, vec2 t, vec2 size, float corner)
{
    float hx = size.x / 2.0;
    float hy = size.y / 2.0;
    float ex = abs(size.x * t.x - hx);
    float ey = abs(size.y * t.y - hy);
    float r = min(hx, hy) * corner / 2.0;
    if (r <= 0.0)
        return c;
    // Distance past the inner corner point of the rounded rectangle.
    float rx = max(ex - (hx - r), 0.0);
    float ry = max(ey - (hy - r), 0.0);
    c.a *= 1.0 - step(hx - r, ex) * step(hy - r, ey) * step(r, length(vec2(rx, ry)));
    return c;
}

vec4 AdjustClip(vec4 c, vec2 t)
{
    if (t.x < g_LeftClip || t.x > 1.0 - g_RightClip || t.y < g_UpClip || t.y > 1.0 - g_DownClip)
        c.a = 0.0;
    return c;
}

vec4 AdjustMatte(vec4 c, vec4 key, float range)
{
    float z = range * 0.5;
    float d = distance(c.rgb, key.rgb);
    if (d <= z)
        c.a = 0.0;
    else
        c.a *= min((d - z) / 0.5, 1.0);
    return c;
}

vec4 AdjustCover(vec4 c, vec2 t)
{
    float m = texture(g_CoverTex, t).a;
    c.a *= g_bCoverReverse ? 1.0 - m : m;
    return c;
}

vec4 Expand(vec4 c)
{
    return vec4((c.rgb - 16.0 / 255.0) * 255.0 / 219.0, c.a);
}

vec4 Effect_LOW_PS(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    c = AdjustChroma(c, g_Bright, g_Saturation, g_Contrast);
    c.a = g_Alpha * a0;
    return c;
}

vec4 Effect_MIDDLE_PS(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    if (g_bEnable16_235To0_255)
        c = Expand(c);
    c = AdjustChroma(c, g_Bright, g_Saturation, g_Contrast);
    c.a = g_bEnableFileAlpha ? g_Alpha * a0 : g_Alpha;
    return AdjustFeather(c, t, g_Feather);
}

vec4 Effect_HIGH_PS(vec4 color, vec2 t)
{
    vec4 c = Effect_MIDDLE_PS(color, t);
    c = AdjustCircleCorner(c, t, vec2(g_Long, g_Wide), g_CircleCorner);
    c = AdjustClip(c, t);
    if (g_bEnableMatte)
        c = AdjustMatte(c, g_MatteColor, g_MatteRange);
    if (g_bEnableCover)
        c = AdjustCover(c, t);
    return c;
}

vec4 GetTextureColor_PS(vec4 color, vec2 t)
{
    return texture(g_Tex, t);
}

vec4 GetVertexColor_PS(vec4 color, vec2 t)
{
    return color;
}
