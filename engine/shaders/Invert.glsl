// Picture effect "Invert".
//! technique main none Invert

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;

vec4 Invert(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    return vec4(1.0 - c.rgb, a0);
}
