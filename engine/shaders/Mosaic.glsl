// Picture effect "Mosaic".
//! technique main none Mosaic

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float bottom;
uniform float left;
uniform float width;
uniform float height;
uniform float ph;
uniform float pv;

vec4 Mosaic(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    if (t.x > left && t.x < left + width && t.y > bottom && t.y < bottom + height && ph > 0.0 && pv > 0.0) {
        vec2 cell = vec2(width / ph, height / pv);
        vec2 origin = vec2(left, bottom);
        vec2 centre = origin + (floor((t - origin) / cell) + 0.5) * cell;
        return texture(g_Tex, centre);
    }
    return c;
}
