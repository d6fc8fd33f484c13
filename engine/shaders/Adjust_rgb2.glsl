// Picture effect "Adjust_rgb2".
//! technique main none Adjust_rgb2

uniform sampler2D g_Tex;
uniform float g_Long;
uniform float g_Wide;
uniform float p0_r;
uniform float p0_g;
uniform float p0_b;
uniform float p1_r;
uniform float p1_g;
uniform float p1_b;
uniform float p2_r;
uniform float p2_g;
uniform float p2_b;
uniform float p3_r;
uniform float p3_g;
uniform float p3_b;
uniform float p4_r;
uniform float p4_g;
uniform float p4_b;
uniform int type;

vec4 Adjust_rgb2(vec4 color, vec2 t)
{
    vec4 c = texture(g_Tex, t);
    float a0 = c.a;
    const float PI = 3.1415926;
    vec3 p0 = vec3(p0_r, p0_g, p0_b);
    vec3 tl = vec3(p1_r, p1_g, p1_b);
    vec3 tr = vec3(p2_r, p2_g, p2_b);
    vec3 bl = vec3(p3_r, p3_g, p3_b);
    vec3 br = vec3(p4_r, p4_g, p4_b);
    // Pixel space, y down; angles measured clockwise from +x.
    vec2 d = (t - 0.5) * vec2(g_Long, g_Wide);
    float cornerA = atan(g_Wide, g_Long);
    float a = atan(d.y, d.x);
    if (a < 0.0)
        a += 2.0 * PI;
    vec3 edge;
    if (a < cornerA) {                      // right side, from the middle down to bottom-right
        edge = mix(mix(tr, br, 0.5), br, a / cornerA);
    } else if (a < PI - cornerA) {          // bottom side, bottom-right to bottom-left
        edge = mix(br, bl, (a - cornerA) / (PI - 2.0 * cornerA));
    } else if (a < PI + cornerA) {          // left side, bottom-left to top-left
        edge = mix(bl, tl, (a - (PI - cornerA)) / (2.0 * cornerA));
    } else if (a < 2.0 * PI - cornerA) {    // top side, top-left to top-right
        edge = mix(tl, tr, (a - (PI + cornerA)) / (PI - 2.0 * cornerA));
    } else {                                // right side, top-right to the middle
        edge = mix(tr, mix(tr, br, 0.5), (a - (2.0 * PI - cornerA)) / cornerA);
    }
    float halfDiag = 0.5 * length(vec2(g_Long, g_Wide));
    float f = clamp(length(d) / halfDiag, 0.0, 1.0);
    return vec4(c.rgb + mix(p0, edge, f), a0);
}
