// Picture effect "Cover".
//! technique main none Cover

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform sampler2D coverImage;
uniform bool p_reverse;

vec4 Cover(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    float m = texture(coverImage, t).a;
    c.a *= p_reverse ? 1.0 - m : m;
    return c;
}
