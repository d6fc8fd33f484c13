// Picture effect "Blur_radial".
//! technique main none Blur_radial

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float centerx;
uniform float centery;
uniform float sampleSpeed;

vec4 Blur_radial(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    float k = g_Wide / g_Long;
    vec2 centre = vec2(centerx, centery);
    vec2 d = vec2(t.x - centre.x, (t.y - centre.y) * k);
    vec3 rgb = vec3(0.0);
    float sa = 0.0;
    for (int i = 0; i < 43; ++i) {
        float a = radians(0.5 * sampleSpeed * float(i));
        vec2 q = vec2(d.x * cos(a) - d.y * sin(a), d.x * sin(a) + d.y * cos(a));
        vec4 s = texture(g_Tex, centre + vec2(q.x, q.y / k));
        rgb += s.rgb * s.a;
        sa += s.a;
    }
    return vec4(sa > 0.0 ? rgb / sa : vec3(0.0), sa / 43.0);
}
