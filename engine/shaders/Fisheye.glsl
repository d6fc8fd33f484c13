// Picture effect "Fisheye".
//! technique main none Fisheye

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float centerx;
uniform float centery;
uniform float amount;
uniform float radius;

vec4 Fisheye(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    vec2 centre = vec2(centerx, centery);
    vec2 d = t - centre;
    float dist = length(d);
    if (dist < radius && radius > 0.0) {
        float a = atan(d.y, d.x);
        float r = pow(dist / radius, amount) * radius;
        return texture(g_Tex, centre + r * vec2(cos(a), sin(a)));
    }
    return c;
}
