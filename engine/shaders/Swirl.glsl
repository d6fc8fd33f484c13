// Picture effect "Swirl".
//! technique main none Swirl

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float cx;
uniform float cy;
uniform float r;
uniform float angle;

vec4 Swirl(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    float k = g_Wide / g_Long;
    vec2 p = vec2(t.x, t.y * k);
    vec2 centre = vec2(cx, cy * k);
    vec2 d = p - centre;
    float dist = length(d);
    if (dist < r && r > 0.0) {
        float a = radians((r - dist) / r * angle);
        vec2 q = centre + vec2(d.x * cos(a) - d.y * sin(a), d.x * sin(a) + d.y * cos(a));
        return texture(g_Tex, vec2(q.x, q.y / k));
    }
    return c;
}
