// Picture effect "Mirror".
//! technique main none Mirror

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform bool bx;
uniform bool by;

vec4 Mirror(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    vec2 q = t;
    if (bx)
        q.x = 1.0 - q.x;
    if (by)
        q.y = 1.0 - q.y;
    return texture(g_Tex, q);
}
