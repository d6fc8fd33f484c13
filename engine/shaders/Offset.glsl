// Picture effect "Offset".
//! technique main none Offset

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float offx;
uniform float offy;
uniform float blend;

vec4 Offset(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    vec4 shifted = texture(g_Tex, fract(t - vec2(offx, offy)));
    return blend * c + (1.0 - blend) * shifted;
}
