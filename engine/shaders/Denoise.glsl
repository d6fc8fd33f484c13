// Picture effect "Denoise".
//! technique main none Denoise

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;

vec4 Denoise(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    vec4 s = c;
    for (int k = 1; k <= 16; ++k) {
        vec2 d = vec2(0.1 * float(k) / g_Long, 0.1 * float(k) / g_Wide);
        vec4 ring = vec4(0.0);
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                if (i != 0 || j != 0)
                    ring += texture(g_Tex, t + vec2(float(i), float(j)) * d);
        s += 0.125 * ring;
    }
    s /= 16.0;
    return vec4(s.rgb, a0);
}
