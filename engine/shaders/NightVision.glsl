// Picture effect "NightVision".
//! technique main none NightVision

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;

vec4 NightVision(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    return vec4(0.0, dot(c, vec4(0.375, 0.5, 0.125, 0.0)), 0.0, a0);
}
