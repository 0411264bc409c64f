#pragma once
// Homogeneous vectors, 4x4 matrices and the pose conversions that the depth captures need.
// Everything is held inline and returned by value; nothing allocates. Every division goes
// through MathProc::inverse, so a magnitude below EPSILON reads as zero instead of blowing up.

#include "zano_array.hpp"
#include "zano_math.hpp"

#include <cstdint>

namespace ZANO {

template <class REAL> class Vector;
template <class REAL> class Matrix;

// x, y, z, w: w is 0 for a direction and 1 for a point.
template <class REAL> class Vector {
public:
    Vector() : mVector() {}

    Vector(const REAL &x, const REAL &y, const REAL &z, const REAL &w) : mVector() {
        mVector.mBuffer[0] = x;
        mVector.mBuffer[1] = y;
        mVector.mBuffer[2] = z;
        mVector.mBuffer[3] = w;
    }

    REAL &operator[](std::int64_t index) & { return mVector[index]; }
    const REAL &operator[](std::int64_t index) const & { return mVector[index]; }

    // Over all four components, w included.
    REAL dot(const Vector &that) const {
        return mVector[0] * that.mVector[0] + mVector[1] * that.mVector[1] + mVector[2] * that.mVector[2] +
               mVector[3] * that.mVector[3];
    }

    // A length only makes sense for a direction.
    REAL magnitude() const {
        dynamic_assert(mVector[3] == REAL (0));
        return MathProc::sqrt((mVector[0] * mVector[0] + mVector[1] * mVector[1]) + mVector[2] * mVector[2]);
    }

    // A direction shorter than EPSILON becomes the zero vector rather than a NaN.
    Vector normalize() const {
        const REAL r1x = MathProc::inverse(magnitude());
        return Vector(mVector[0] * r1x, mVector[1] * r1x, mVector[2] * r1x, REAL(0));
    }

    Vector cross(const Vector &that) const {
        dynamic_assert(mVector[3] == REAL (0));
        dynamic_assert(that.mVector[3] == REAL (0));
        return Vector(mVector[1] * that.mVector[2] - mVector[2] * that.mVector[1],
                      mVector[2] * that.mVector[0] - mVector[0] * that.mVector[2],
                      mVector[0] * that.mVector[1] - mVector[1] * that.mVector[0], REAL(0));
    }

    static const Vector &axis_x() {
        static const Vector ret(REAL(1), REAL(0), REAL(0), REAL(0));
        return ret;
    }

    static const Vector &axis_y() {
        static const Vector ret(REAL(0), REAL(1), REAL(0), REAL(0));
        return ret;
    }

    static const Vector &axis_z() {
        static const Vector ret(REAL(0), REAL(0), REAL(1), REAL(0));
        return ret;
    }

    static const Vector &axis_w() {
        static const Vector ret(REAL(0), REAL(0), REAL(0), REAL(1));
        return ret;
    }

    Buffer<REAL, ARGC<4>> mVector;
};

// Row-major: row y, column x at index x + 4 * y. Acts on column vectors (M * v), so a rigid
// transform keeps its translation in column 3.
template <class REAL> class Matrix {
public:
    // One row of a matrix that somebody else holds: row[x] is get (y, x).
    class ROW {
    public:
        ROW(const Matrix &that, std::int64_t y) : mThat(that), mY(y) {}

        const REAL &operator[](const std::int64_t &x) const { return mThat.to().get(mY, x); }

    private:
        PhanRef<const Matrix> mThat;
        std::int64_t mY;
    };

    // The zero matrix.
    Matrix() : mMatrix() {}

    // From four columns: M(y, k) = ck[y].
    Matrix(const Vector<REAL> &c0, const Vector<REAL> &c1, const Vector<REAL> &c2, const Vector<REAL> &c3)
        : mMatrix() {
        for (std::int64_t y = 0; y < 4; y++) {
            get(y, 0) = c0[y];
            get(y, 1) = c1[y];
            get(y, 2) = c2[y];
            get(y, 3) = c3[y];
        }
    }

    // The column is tested first, so a pair of bad indices names x.
    REAL &get(const std::int64_t &y, const std::int64_t &x) & {
        dynamic_assert(x >= 0 && x < 4);
        dynamic_assert(y >= 0 && y < 4);
        return mMatrix[x + 4 * y];
    }

    const REAL &get(const std::int64_t &y, const std::int64_t &x) const & {
        dynamic_assert(x >= 0 && x < 4);
        dynamic_assert(y >= 0 && y < 4);
        return mMatrix[x + 4 * y];
    }

    ROW operator[](const std::int64_t &y) const & { return ROW(*this, y); }
    // A row of a temporary would dangle at the end of the statement.
    ROW operator[](const std::int64_t &y) const && = delete;

    static Matrix make_diag(const REAL &a, const REAL &b, const REAL &c, const REAL &d) {
        Matrix ret;
        ret.get(0, 0) = a;
        ret.get(1, 1) = b;
        ret.get(2, 2) = c;
        ret.get(3, 3) = d;
        return ret;
    }

    static Matrix make_translation(const REAL &x, const REAL &y, const REAL &z) {
        return Matrix(Vector<REAL>::axis_x(), Vector<REAL>::axis_y(), Vector<REAL>::axis_z(),
                      Vector<REAL>(x, y, z, REAL(1)));
    }

    // Scale-free: the quaternion need not be of unit length, and the zero one gives the identity.
    static Matrix make_rotation(const REAL &qx, const REAL &qy, const REAL &qz, const REAL &qw) {
        const REAL n = qx * qx + qy * qy + qz * qz + qw * qw;
        const REAL s = REAL(2) * MathProc::inverse(n);
        Matrix ret;
        ret.get(0, 0) = REAL(1) - s * (qy * qy + qz * qz);
        ret.get(0, 1) = s * (qx * qy - qz * qw);
        ret.get(0, 2) = s * (qx * qz + qy * qw);
        ret.get(1, 0) = s * (qx * qy + qz * qw);
        ret.get(1, 1) = REAL(1) - s * (qx * qx + qz * qz);
        ret.get(1, 2) = s * (qy * qz - qx * qw);
        ret.get(2, 0) = s * (qx * qz - qy * qw);
        ret.get(2, 1) = s * (qy * qz + qx * qw);
        ret.get(2, 2) = REAL(1) - s * (qx * qx + qy * qy);
        ret.get(3, 3) = REAL(1);
        return ret;
    }

    // The coefficients of the normalized directions in the orthonormal frame that Gram-Schmidt
    // builds from them: upper 3x3 block [[1, a, b], [0, c, d], [0, 0, e]].
    static Matrix make_shear(const Vector<REAL> &vx, const Vector<REAL> &vy, const Vector<REAL> &vz) {
        dynamic_assert(vx[3] == REAL (0));
        dynamic_assert(vy[3] == REAL (0));
        dynamic_assert(vz[3] == REAL (0));
        const Vector<REAL> nx = vx.normalize();
        const Vector<REAL> ny = vy.normalize();
        const Vector<REAL> nz = vz.normalize();
        const REAL a = nx.dot(ny);
        const REAL b = nz.dot(nx);
        const REAL c = MathProc::sqrt(REAL(1) - a * a);
        const REAL d = (nz.dot(ny) - b * a) * MathProc::inverse(c);
        const REAL e = MathProc::sqrt(REAL(1) - b * b - d * d);
        return Matrix(Vector<REAL>(REAL(1), REAL(0), REAL(0), REAL(0)), Vector<REAL>(a, c, REAL(0), REAL(0)),
                      Vector<REAL>(b, d, e, REAL(0)), Vector<REAL>::axis_w());
    }

    // An orthonormal frame: vx gives the first axis, vy only chooses the plane. Parallel
    // directions give zero for the second and third axes.
    static Matrix make_view(const Vector<REAL> &vx, const Vector<REAL> &vy) {
        dynamic_assert(vx[3] == REAL (0));
        dynamic_assert(vy[3] == REAL (0));
        const Vector<REAL> ax = vx.normalize();
        const Vector<REAL> az = ax.cross(vy.normalize()).normalize();
        const Vector<REAL> ay = az.cross(ax).normalize();
        return Matrix(ax, ay, az, Vector<REAL>::axis_w());
    }

    Matrix operator*(const Matrix &that) const {
        Matrix ret;
        for (std::int64_t y = 0; y < 4; y++) {
            for (std::int64_t x = 0; x < 4; x++) {
                REAL sum = get(y, 0) * that.get(0, x);
                for (std::int64_t k = 1; k < 4; k++)
                    sum = sum + get(y, k) * that.get(k, x);
                ret.get(y, x) = sum;
            }
        }
        return ret;
    }

    Vector<REAL> operator*(const Vector<REAL> &v) const {
        Vector<REAL> ret;
        for (std::int64_t y = 0; y < 4; y++)
            ret[y] = ((get(y, 0) * v[0] + get(y, 1) * v[1]) + get(y, 2) * v[2]) + get(y, 3) * v[3];
        return ret;
    }

    // Bottom row (0, 0, 0, w) with w usable as a divisor. A NaN anywhere there fails.
    bool affine_matrix_like() const {
        if (!(get(3, 0) == REAL(0) && get(3, 1) == REAL(0) && get(3, 2) == REAL(0)))
            return false;
        return MathProc::inverse(get(3, 3)) != REAL(0);
    }

    // Gaussian elimination with partial pivoting. The row swapped down is negated, so the
    // product of the diagonal stays the determinant. A pivot below EPSILON leaves its column.
    Matrix triangular() const {
        Matrix ret = *this;
        for (std::int64_t i = 0; i < 4; i++) {
            std::int64_t ix = i;
            REAL pivot = MathProc::abs(ret.get(i, i));
            for (std::int64_t j = i + 1; j < 4; j++) {
                const REAL candidate = MathProc::abs(ret.get(j, i));
                if (candidate > pivot) {
                    ix = j;
                    pivot = candidate;
                }
            }
            if (ix != i) {
                for (std::int64_t c = i; c < 4; c++) {
                    const REAL moved = ret.get(i, c);
                    ret.get(i, c) = ret.get(ix, c);
                    ret.get(ix, c) = -moved;
                }
            }
            const REAL r1x = MathProc::inverse(ret.get(i, i));
            if (r1x == REAL(0))
                continue;
            for (std::int64_t j = i + 1; j < 4; j++) {
                const REAL f = r1x * ret.get(j, i);
                for (std::int64_t c = i + 1; c < 4; c++)
                    ret.get(j, c) = ret.get(j, c) - f * ret.get(i, c);
                ret.get(j, i) = REAL(0);
            }
        }
        return ret;
    }

    // The adjugate over the determinant. A determinant below EPSILON is refused. The inverse
    // of an affine matrix ending in 1 is rescaled so that it ends in an exact 1 too.
    Matrix inverse() const {
        const Matrix upper = triangular();
        const REAL det =
            (((REAL(1) * upper.get(0, 0)) * upper.get(1, 1)) * upper.get(2, 2)) * upper.get(3, 3);
        const REAL r1x = MathProc::inverse(det);
        dynamic_assert(r1x != REAL (0));
        Matrix ret;
        for (std::int64_t i = 0; i < 4; i++) {
            for (std::int64_t j = 0; j < 4; j++) {
                const REAL minor = minor_of(i, j);
                ret.get(j, i) = (i + j) % 2 == 0 ? minor : -minor;
            }
        }
        for (std::int64_t k = 0; k < 16; k++)
            ret.mMatrix[k] = ret.mMatrix[k] * r1x;
        if (affine_matrix_like() && get(3, 3) == REAL(1) && ret.get(3, 0) == REAL(0) &&
            ret.get(3, 1) == REAL(0) && ret.get(3, 2) == REAL(0)) {
            const REAL g = MathProc::inverse(ret.get(3, 3));
            if (g != REAL(0)) {
                for (std::int64_t k = 0; k < 16; k++)
                    ret.mMatrix[k] = ret.mMatrix[k] * g;
                ret.get(3, 3) = REAL(1);
            }
        }
        return ret;
    }

    // {shear, scale, rotation, translation}.
    Array<Matrix, ARGC<4>> decompose() const {
        dynamic_assert(affine_matrix_like ());
        const Vector<REAL> cx = *this * Vector<REAL>::axis_x();
        const Vector<REAL> cy = *this * Vector<REAL>::axis_y();
        const Vector<REAL> cz = *this * Vector<REAL>::axis_z();
        const Matrix shear = make_shear(cx, cy, cz);
        const Matrix rest = *this * shear.inverse();
        const Vector<REAL> nx = rest * Vector<REAL>::axis_x();
        const Vector<REAL> ny = rest * Vector<REAL>::axis_y();
        const Vector<REAL> nz = rest * Vector<REAL>::axis_z();
        const Vector<REAL> nw = rest * Vector<REAL>::axis_w();
        const REAL t = nx.cross(ny).dot(nz);
        const REAL sigma = t < REAL(0) ? REAL(-1) : REAL(1);
        const REAL k = sigma * MathProc::inverse(nw[3]);
        const Matrix scale = make_diag(nx.magnitude() * k, ny.magnitude() * k, nz.magnitude() * k, REAL(1));
        const Matrix rotation = make_view(nx, ny);
        const REAL f = MathProc::inverse(nw[3]);
        const Matrix translation = make_translation(nw[0] * f, nw[1] * f, nw[2] * f);
        return {shear, scale, rotation, translation};
    }

    // x, y, z, w of the rotation part, free of scale and shear. Of the two quaternions of one
    // rotation, the one whose largest component is positive.
    static Array<REAL, ARGC<4>> quaternion(const Matrix &m) {
        const Matrix rotation = m.decompose()[2];
        const auto r0 = rotation[0];
        const auto r1 = rotation[1];
        const auto r2 = rotation[2];
        const Array<REAL, ARGC<4>> a = {REAL(1) + r0[0] + r1[1] + r2[2], REAL(1) + r0[0] - r1[1] - r2[2],
                                        REAL(1) - r0[0] + r1[1] - r2[2], REAL(1) - r0[0] - r1[1] + r2[2]};
        std::int64_t k = 0;
        for (std::int64_t i = 1; i < 4; i++)
            if (a[i] > a[k])
                k = i;
        const REAL s = REAL(2) * MathProc::sqrt(a[k]);
        const REAL f = MathProc::inverse(s);
        switch (k) {
        case 0:
            return {(r2[1] - r1[2]) * f, (r0[2] - r2[0]) * f, (r1[0] - r0[1]) * f, a[0] * f};
        case 1:
            return {a[1] * f, (r0[1] + r1[0]) * f, (r2[0] + r0[2]) * f, (r2[1] - r1[2]) * f};
        case 2:
            return {(r1[0] + r0[1]) * f, a[2] * f, (r2[1] + r1[2]) * f, (r0[2] - r2[0]) * f};
        default:
            return {(r0[2] + r2[0]) * f, (r2[1] + r1[2]) * f, a[3] * f, (r1[0] - r0[1]) * f};
        }
    }

    // {qx, qy, qz, qw, tx, ty, tz}: translation after rotation.
    static Matrix make_pose(const Array<REAL, ARGC<7>> &pose) {
        return make_translation(pose[4], pose[5], pose[6]) *
               make_rotation(pose[0], pose[1], pose[2], pose[3]);
    }

    // The translation is column 3 as it stands, not divided by M(3, 3).
    static Array<REAL, ARGC<7>> pose(const Matrix &m) {
        const Array<REAL, ARGC<4>> q = quaternion(m);
        const Vector<REAL> c = m * Vector<REAL>::axis_w();
        return {q[0], q[1], q[2], q[3], c[0], c[1], c[2]};
    }

    Buffer<REAL, ARGC<16>> mMatrix;

private:
    // The determinant of the 3x3 matrix left without row i and column j.
    REAL minor_of(std::int64_t i, std::int64_t j) const {
        std::int64_t rows[3] = {0, 0, 0};
        std::int64_t cols[3] = {0, 0, 0};
        for (std::int64_t k = 0, n = 0; k < 4; k++)
            if (k != i)
                rows[n++] = k;
        for (std::int64_t k = 0, n = 0; k < 4; k++)
            if (k != j)
                cols[n++] = k;
        const std::int64_t a = rows[0], b = rows[1], c = rows[2];
        const std::int64_t p = cols[0], q = cols[1], r = cols[2];
        return get(a, p) * (get(b, q) * get(c, r) - get(c, q) * get(b, r)) -
               get(b, p) * (get(a, q) * get(c, r) - get(a, r) * get(c, q)) +
               get(c, p) * (get(a, q) * get(b, r) - get(a, r) * get(b, q));
    }
};

} // namespace ZANO
