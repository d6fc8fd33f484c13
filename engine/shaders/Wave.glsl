// Picture effect "Wave".
//! technique main none Wave

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform int p_clock;
uniform int period;
uniform float x;
uniform float y;

vec4 Wave(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    const float PI = 3.1415926;
    float s = period != 0 ? sin(2.0 * PI * float(p_clock % period) / float(period)) : 0.0;
    vec2 q = t + s * vec2(x, y);
    if (q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0)
        return vec4(0.0);
    return texture(g_Tex, q);
}
