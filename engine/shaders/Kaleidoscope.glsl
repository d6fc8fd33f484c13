// Picture effect "Kaleidoscope".
//! technique main none Kaleidoscope

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float centerx;
uniform float centery;
uniform float angleIn;
uniform float offsetAngle;

vec4 Kaleidoscope(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    const float PI = 3.1415;
    float k = g_Wide / g_Long;
    vec2 centre = vec2(centerx, centery);
    vec2 d = vec2(t.x - centre.x, (t.y - centre.y) * k);
    float n = float(int(720.0 / (angleIn + 0.1)));
    float sector = PI / max(n, 1.0);
    float a = atan(d.y, d.x) - offsetAngle * PI / 180.0;
    a = mod(a, 2.0 * PI);
    float idx = floor(a / sector);
    float inSector = a - idx * sector;
    if (mod(idx, 2.0) >= 1.0)
        inSector = sector - inSector;
    a = inSector + offsetAngle * PI / 180.0;
    float r = length(d);
    vec2 q = centre + vec2(cos(a) * r, sin(a) * r / k);
    return texture(g_Tex, q);
}
