// Picture effect "Shadow".
//! technique main none Shadow

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float r;
uniform float g;
uniform float b;
uniform float a;
uniform float size;
uniform int gram;
uniform int angle;
uniform int p_distance;

vec4 Shadow(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    // Everything in picture pixels, the picture at (0, 0)-(L, W).
    float L = g_Long, W = g_Wide;
    float ang = radians(float(angle));
    vec2 move = vec2(float(int(float(p_distance) * cos(ang))), float(int(float(p_distance) * sin(ang))));
    vec2 shadowMin = vec2(-10.0) + move;
    vec2 shadowMax = vec2(L + 10.0, W + 10.0) + move;
    vec2 lo = min(vec2(0.0), shadowMin);
    vec2 hi = max(vec2(L, W), shadowMax);
    vec2 span = hi - lo;
    // Widen the union to the picture's aspect, centred.
    float aspect = L / W;
    if (span.x / span.y < aspect) {
        float w = span.y * aspect;
        lo.x -= (w - span.x) / 2.0;
        span.x = w;
    } else {
        float h = span.x / aspect;
        lo.y -= (h - span.y) / 2.0;
        span.y = h;
    }
    vec2 p = lo + t * span;
    if (p.x >= 0.0 && p.x <= L && p.y >= 0.0 && p.y <= W)
        return texture(g_Tex, p / vec2(L, W));
    if (p.x >= shadowMin.x && p.x <= shadowMax.x && p.y >= shadowMin.y && p.y <= shadowMax.y) {
        vec2 half_ = (shadowMax - shadowMin) / 2.0;
        vec2 centre = (shadowMin + shadowMax) / 2.0;
        float gr = max(float(gram), 1.0);
        float ax = min(1.0, (half_.x - abs(centre.x - p.x)) / gr);
        float ay = min(1.0, (half_.y - abs(centre.y - p.y)) / gr);
        return vec4(r, g, b, ax * ay * a);
    }
    return vec4(r, g, b, 0.0);
}
