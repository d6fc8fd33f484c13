// Picture effect "Adjust_rgb".
//! technique main none Adjust_rgb

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float r;
uniform float g;
uniform float b;

vec4 Adjust_rgb(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    return c + vec4(r, g, b, 0.0);
}
