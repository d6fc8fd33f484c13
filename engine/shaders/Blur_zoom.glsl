// Picture effect "Blur_zoom".
//! technique main none Blur_zoom

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float centerx;
uniform float centery;
uniform float sampleSpeed;

vec4 Blur_zoom(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    vec2 centre = vec2(centerx, centery);
    vec2 p = t;
    vec3 rgb = vec3(0.0);
    float sa = 0.0;
    for (int i = 0; i < 49; ++i) {
        vec4 s = texture(g_Tex, p);
        rgb += s.rgb * s.a;
        sa += s.a;
        p += (centre - p) * 0.007 * sampleSpeed;
    }
    return vec4(sa > 0.0 ? rgb / sa : vec3(0.0), sa / 49.0);
}
