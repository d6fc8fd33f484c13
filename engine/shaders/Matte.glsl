// Picture effect "Matte".
//! technique main none Matte

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float r;
uniform float g;
uniform float b;
uniform float range;

vec4 Matte(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    float z = range * 0.5;
    float d = distance(c.rgb, vec3(r, g, b));
    if (d <= z)
        c.a = 0.0;
    else
        c.a *= min((d - z) / 0.5, 1.0);
    return c;
}
