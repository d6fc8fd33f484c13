// Picture effect "Emboss".
//! technique main none Emboss

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;

vec4 P(float dx, float dy) { return texture(g_Tex, v_tex + vec2(dx / g_Long, dy / g_Wide)); }
vec4 Emboss(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    vec2 px = vec2(1.0 / g_Long, 1.0 / g_Wide);
    vec4 s = -P(-1.0, -1.0) - P(0.0, -1.0) - P(-1.0, 0.0) + P(1.0, 0.0) + P(0.0, 1.0) + P(1.0, 1.0);
    float v = (s.r + s.g + s.b) / 3.0 + 0.5;
    return vec4(v, v, v, a0);
}
