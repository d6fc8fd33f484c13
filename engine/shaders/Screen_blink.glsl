// Picture effect "Screen_blink".
//! technique main none Screen_blink

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float r;
uniform float g;
uniform float b;
uniform int p_clock;
uniform int period;
uniform int duration;
uniform int gradual;

vec4 Screen_blink(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    int cycle = 5050 - 50 * period;
    if (cycle <= 0)
        return c;
    float onTime = float(cycle) * float(duration) / 100.0;
    if (float(p_clock % cycle) < onTime)
        return vec4(r, g, b, 1.0);
    return c;
}
