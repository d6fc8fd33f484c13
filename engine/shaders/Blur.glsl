// Picture effect "Blur".
//! technique main none Blur

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float sampleSpeed;

vec4 Blur(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    vec2 px = vec2(sampleSpeed / g_Long, sampleSpeed / g_Wide);
    vec3 rgb = c.rgb * c.a;
    float sa = c.a;
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j) {
            vec4 s = texture(g_Tex, t + vec2(float(i), float(j)) * px);
            rgb += s.rgb * s.a;
            sa += s.a;
        }
    return vec4(sa > 0.0 ? rgb / sa : vec3(0.0), sa / 50.0);
}
