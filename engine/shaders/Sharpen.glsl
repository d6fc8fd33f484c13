// Picture effect "Sharpen".
//! technique main none Sharpen

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;

vec4 Sharpen(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    vec2 d = vec2(1.6 / g_Long, 1.6 / g_Wide);
    vec4 s = 2.0 * c;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            if (i != 0 || j != 0)
                s -= 0.125 * texture(g_Tex, t + vec2(float(i), float(j)) * d);
    return vec4(s.rgb, a0);
}
