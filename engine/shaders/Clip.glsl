// Picture effect "Clip".
//! technique main none Clip

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform bool p_stretch;
uniform float left;
uniform float right;
uniform float up;
uniform float down;

vec4 Clip(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    if (p_stretch)
        return texture(g_Tex, vec2(left + (1.0 - right - left) * t.x, up + (1.0 - down - up) * t.y));
    if (t.x < left || t.x > 1.0 - right || t.y < up || t.y > 1.0 - down)
        return vec4(0.0);
    return c;
}
