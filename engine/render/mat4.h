// Row-vector 4x4 matrices (v' = v M) for the camera and the output effects.
#pragma once

#include <cmath>

namespace pellumar {

// Builds 4x4 float matrices by value and applies them to points. Each builder starts from zeros or
// the identity and fills in cells, operator* chains the results, and transform yields four
// coordinates without dividing by w. Points are rows, so translation sits in row 3 and products
// apply left to right.
struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct Mat4 {
    float m[4][4] = {};

    static Mat4 identity()
    {
        Mat4 r;
        for (int i = 0; i < 4; ++i)
            r.m[i][i] = 1;
        return r;
    }

    // The left factor acts first: scaling(2) * translation(3, 0, 0) takes x = 1 to 5, the reverse
    // order to 8.
    friend Mat4 operator*(const Mat4& a, const Mat4& b)
    {
        Mat4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                float s = 0;
                for (int k = 0; k < 4; ++k)
                    s += a.m[i][k] * b.m[k][j];
                r.m[i][j] = s;
            }
        return r;
    }

    // (x, y, z, 1) M, as clip coordinates.
    void transform(float x, float y, float z, float out[4]) const
    {
        for (int j = 0; j < 4; ++j)
            out[j] = x * m[0][j] + y * m[1][j] + z * m[2][j] + m[3][j];
    }

    // up must not be parallel to at - eye, or x and y become zero and the view collapses.
    static Mat4 lookAtLH(Vec3 eye, Vec3 at, Vec3 up)
    {
        auto sub = [](Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
        auto cross = [](Vec3 a, Vec3 b) {
            return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        };
        auto dot = [](Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        auto norm = [&](Vec3 a) {
            float l = std::sqrt(dot(a, a));
            // A zero vector is returned as it is, which avoids dividing by zero.
            return l > 0 ? Vec3{a.x / l, a.y / l, a.z / l} : a;
        };
        Vec3 z = norm(sub(at, eye));
        Vec3 x = norm(cross(up, z));
        // Already unit length, since z and x are perpendicular unit vectors.
        Vec3 y = cross(z, x);
        Mat4 r = identity();
        r.m[0][0] = x.x; r.m[0][1] = y.x; r.m[0][2] = z.x;
        r.m[1][0] = x.y; r.m[1][1] = y.y; r.m[1][2] = z.y;
        r.m[2][0] = x.z; r.m[2][1] = y.z; r.m[2][2] = z.z;
        // Moves eye to the origin, measured along the new axes.
        r.m[3][0] = -dot(x, eye); r.m[3][1] = -dot(y, eye); r.m[3][2] = -dot(z, eye);
        return r;
    }

    // Angles are in radians; aspect must be nonzero and zn must differ from zf.
    static Mat4 perspectiveFovLH(float fovY, float aspect, float zn, float zf)
    {
        float ys = 1.0f / std::tan(fovY / 2);
        float xs = ys / aspect;
        Mat4 r;
        r.m[0][0] = xs;
        r.m[1][1] = ys;
        r.m[2][2] = zf / (zf - zn);
        // Copies view z into w, so the later divide by w shrinks distant points.
        r.m[2][3] = 1;
        // Depth after the divide runs from 0 at zn to 1 at zf: with 1 and 101, z = 101 gives
        // (102.01 - 1.01) / 101 = 1.
        r.m[3][2] = -zn * zf / (zf - zn);
        return r;
    }

    static Mat4 scaling(float s)
    {
        Mat4 r = identity();
        r.m[0][0] = r.m[1][1] = r.m[2][2] = s;
        return r;
    }

    static Mat4 translation(float x, float y, float z)
    {
        Mat4 r = identity();
        r.m[3][0] = x; r.m[3][1] = y; r.m[3][2] = z;
        return r;
    }

    // A positive quarter turn takes +y to +z.
    static Mat4 rotationX(float a)
    {
        Mat4 r = identity();
        r.m[1][1] = std::cos(a); r.m[1][2] = std::sin(a);
        r.m[2][1] = -std::sin(a); r.m[2][2] = std::cos(a);
        return r;
    }

    // A positive quarter turn takes +z to +x, hence the minus sign in row 0.
    static Mat4 rotationY(float a)
    {
        Mat4 r = identity();
        r.m[0][0] = std::cos(a); r.m[0][2] = -std::sin(a);
        r.m[2][0] = std::sin(a); r.m[2][2] = std::cos(a);
        return r;
    }

    // A positive quarter turn takes +x to +y.
    static Mat4 rotationZ(float a)
    {
        Mat4 r = identity();
        r.m[0][0] = std::cos(a); r.m[0][1] = std::sin(a);
        r.m[1][0] = -std::sin(a); r.m[1][1] = std::cos(a);
        return r;
    }
};

} // namespace pellumar
