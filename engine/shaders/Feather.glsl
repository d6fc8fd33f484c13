// Picture effect "Feather".
//! technique main none Feather

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float feather;

vec4 Feather(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    float s = 0.5 * feather;
    if (s <= 0.0)
        return c;
    const float PI = 3.1415926;
    float dx = 0.5 - abs(t.x - 0.5);
    float dy = 0.5 - abs(t.y - 0.5);
    c.a *= sin(min(dx / s, 1.0) * PI / 2.0) * sin(min(dy / s, 1.0) * PI / 2.0);
    return c;
}
