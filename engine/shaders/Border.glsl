// Picture effect "Border".
//! technique main none Border

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float border;
uniform float color_r;
uniform float color_g;
uniform float color_b;
uniform float color_a;

vec4 Border(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    float k = g_Wide / g_Long;
    float y = t.y * k;
    if (t.x < border || t.x > 1.0 - border || y < border || y > k - border)
        return vec4(color_r, color_g, color_b, color_a);
    return c;
}
