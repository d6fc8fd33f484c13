// Picture effect "Magnify".
//! technique main none Magnify

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float size;
uniform float mag;
uniform float centerx;
uniform float centery;
uniform float featheramount;

vec4 Magnify(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    float k = g_Wide / g_Long;
    vec2 centre = vec2(centerx, centery);
    vec2 d = t - centre;
    float dist = length(vec2(d.x, d.y * k));
    if (dist < size && mag != 0.0) {
        vec4 m = texture(g_Tex, centre + d / mag);
        float inner = size - featheramount;
        if (featheramount > 0.0 && dist > inner) {
            float f = (dist - inner) / featheramount;
            return vec4(mix(m.rgb, c.rgb, f), a0);
        }
        return m;
    }
    return c;
}
