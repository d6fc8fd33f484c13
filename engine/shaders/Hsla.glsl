// Picture effect "Hsla".
//! technique main none Hsla

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float alpha;
uniform float bright;
uniform float saturation;
uniform float contrast;

vec4 Hsla(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    vec4 f = vec4(c.rgb, 1.0) * (2.0 * bright);
    float gr = 0.2125 * f.r + 0.7154 * f.g + 0.0721 * f.b;
    f = mix(vec4(gr, gr, gr, 1.0), f, 2.0 * saturation);
    f = mix(vec4(0.5, 0.5, 0.5, 1.0), f, 2.0 * contrast);
    return vec4(f.rgb, a0 * alpha);
}
