/*
 * Exercises the vector and 4x4 matrix code with results worked out by hand, and with bad arguments
 * whose failing check must report the right expression, function and source file. Expected values
 * go through near_matrix or near_values when rounding is allowed, and through plain equality or
 * bits when it is not. Refusals run inside failure_text, whose text is_check then inspects. The
 * tests share nothing but constants and one constant identity matrix, so they can run in any
 * order.
 */
#include "zano_geometry.hpp"

#include "failure_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

using zano_test::failure_text;
using zano_test::is_check;
using Mat = ZANO::Matrix<double>;
using Vec = ZANO::Vector<double>;
using Pose = ZANO::Array<double, ZANO::ARGC<7>>;

const char *const kGeometry = "dependencies/__ZANO__/zano_geometry.hpp";
const char *const kMath = "dependencies/__ZANO__/zano_math.hpp";
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The raw 64-bit pattern, so that a comparison admits no rounding and tells 0.0 from -0.0, which
// plain equality does not.
std::uint64_t bits(const double &value) { return std::bit_cast<std::uint64_t>(value); }

// Takes the sixteen values row by row, as they read on the page: element (y, x) lies at index 4 *
// y + x.
Mat from_rows(const double (&rows)[16]) {
    Mat ret;
    for (std::int64_t k = 0; k < 16; k++)
        ret.mMatrix[k] = rows[k];
    return ret;
}

::testing::AssertionResult near_matrix(const Mat &a, const Mat &b, const double &tolerance) {
    // The condition is a negated <= and not a plain >, because a NaN makes both comparisons false
    // and must count as a mismatch. With tolerance 0.0 the elements must be equal, though 0.0 and
    // -0.0 still agree.
    for (std::int64_t y = 0; y < 4; y++)
        for (std::int64_t x = 0; x < 4; x++)
            if (!(std::fabs(a.get(y, x) - b.get(y, x)) <= tolerance))
                return ::testing::AssertionFailure()
                       << "(" << y << ", " << x << "): " << a.get(y, x) << " vs " << b.get(y, x);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult near_values(const double (&a)[], const double (&b)[], const std::int64_t &len,
                                       const double &tolerance) {
    // Both parameters are plain pointers here, so len must not exceed the shorter of the two
    // arrays. A NaN fails, as in near_matrix.
    for (std::int64_t k = 0; k < len; k++)
        if (!(std::fabs(a[k] - b[k]) <= tolerance))
            return ::testing::AssertionFailure() << "[" << k << "]: " << a[k] << " vs " << b[k];
    return ::testing::AssertionSuccess();
}

// Built on first use and shared by the tests; a test that needs a variant copies it and changes
// the copy.
const Mat &identity() {
    static const Mat ret = Mat::make_diag(1, 1, 1, 1);
    return ret;
}

} // namespace

TEST(Vector, NormalizeAndItsChecks) {
    // A vector of length 1e-17 is treated like the zero vector and comes back as zero, not
    // stretched to unit length. The last case has length 5, hence 3 / 5 = 0.6 and -4 / 5 = -0.8.
    const struct {
        Vec in;
        Vec out;
    } kCases[] = {
        {Vec(0, 0, 0, 0), Vec(0, 0, 0, 0)},
        {Vec(1e-17, 0, 0, 0), Vec(0, 0, 0, 0)},
        {Vec(0, 0, 2, 0), Vec(0, 0, 1, 0)},
        {Vec(3, 0, -4, 0), Vec(0.6, 0, -0.8, 0)},
    };
    for (const auto &c : kCases) {
        const Vec got = c.in.normalize();
        for (std::int64_t k = 0; k < 4; k++)
            EXPECT_DOUBLE_EQ(got[k], c.out[k]) << k;
    }
    // 9 + 16 + 144 = 169, whose root is exactly 13, so no tolerance is needed.
    EXPECT_EQ(Vec(3, 4, 12, 0).magnitude(), 13.0);
    // The check that refuses a non-zero fourth component sits in magnitude, which normalize calls,
    // so the report names magnitude.
    EXPECT_TRUE(is_check(failure_text([] { Vec(1, 0, 0, 1).normalize(); }), "mVector[3] == REAL (0)",
                         "ZANO::Vector<REAL>::magnitude", kGeometry));
    EXPECT_TRUE(is_check(failure_text([] { Vec(1, 0, 0, 1).cross(Vec(0, 1, 0, 0)); }),
                         "mVector[3] == REAL (0)", "ZANO::Vector<REAL>::cross", kGeometry));
    // The left operand is valid here, so the failure can only come from the check on the right
    // one.
    EXPECT_TRUE(is_check(failure_text([] { Vec(1, 0, 0, 0).cross(Vec(0, 1, 0, 1)); }),
                         "that.mVector[3] == REAL (0)", "ZANO::Vector<REAL>::cross", kGeometry));
    const Vec z = Vec::axis_x().cross(Vec::axis_y());
    EXPECT_EQ(z[0], 0.0);
    EXPECT_EQ(z[1], 0.0);
    EXPECT_EQ(z[2], 1.0);
    // Unlike magnitude and cross, dot accepts a fourth component and counts it: 5 + 12 + 21 + 32 =
    // 70.
    EXPECT_EQ(Vec(1, 2, 3, 4).dot(Vec(5, 6, 7, 8)), 70.0);
}

TEST(Matrix, ElementAccessChecksColumnFirst) {
    // The pair (-1, -1) is wrong in both indices and settles the order: the column is reported.
    // The other pairs are wrong in one index only.
    const struct {
        std::int64_t y;
        std::int64_t x;
        const char *expression;
    } kCases[] = {
        {0, 4, "x >= 0 && x < 4"},  {4, 0, "y >= 0 && y < 4"},  {-1, -1, "x >= 0 && x < 4"},
        {0, -1, "x >= 0 && x < 4"}, {-1, 3, "y >= 0 && y < 4"},
    };
    Mat m;
    // The constant reference selects the const overload of get, which must make the same checks as
    // the mutable one.
    const Mat &constant = m;
    for (const auto &c : kCases) {
        EXPECT_TRUE(is_check(failure_text([&] { m.get(c.y, c.x); }), c.expression, "ZANO::Matrix<REAL>::get",
                             kGeometry))
            << c.y << ", " << c.x;
        EXPECT_TRUE(is_check(failure_text([&] { constant.get(c.y, c.x); }), c.expression,
                             "ZANO::Matrix<REAL>::get", kGeometry))
            << c.y << ", " << c.x;
    }
    m.get(1, 2) = 7.0;
    // Row 1, column 2 is index 1 * 4 + 2 = 6.
    EXPECT_EQ(m.mMatrix[6], 7.0);
    EXPECT_EQ(m[1][2], 7.0);
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(m[1][4]); }), "x >= 0 && x < 4",
                         "ZANO::Matrix<REAL>::get", kGeometry));
    // The row is an object that refers to the matrix. Moving it hands the reference over, so the
    // new row still reads 7 while the old one must refuse access.
    auto row = m[1];
    const auto moved = std::move(row);
    EXPECT_EQ(moved[2], 7.0);
    EXPECT_TRUE(is_check(failure_text([&] { static_cast<void>(row[2]); }), "exist ()", "ZANO::PhanRef",
                         zano_test::kBasic));
}

TEST(Matrix, ProductsAndFactories) {
    const Mat a = from_rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const Mat b = Mat::make_translation(1, 2, 3);
    const Mat ab = a * b;
    // Column 3 of A * T is A * (1, 2, 3, 1).
    EXPECT_EQ(ab.get(0, 3), 1 + 4 + 9 + 4.0);
    EXPECT_EQ(ab.get(3, 3), 13 + 28 + 45 + 16.0);
    // A translation on the right changes only column 3, so this element keeps its value from a.
    EXPECT_EQ(ab.get(2, 1), 10.0);
    // Multiplying by the w axis picks out column 3 of the matrix: 4, 8, 12, 16.
    const Vec column = a * Vec::axis_w();
    EXPECT_EQ(column[0], 4.0);
    EXPECT_EQ(column[3], 16.0);
    // The constructor from four vectors takes columns, whereas from_rows takes rows: the 2 of the
    // first vector lands at row 1, column 0.
    const Mat from_columns(Vec(1, 2, 3, 4), Vec(5, 6, 7, 8), Vec(9, 10, 11, 12), Vec(13, 14, 15, 16));
    EXPECT_EQ(from_columns.get(1, 0), 2.0);
    EXPECT_EQ(from_columns.get(0, 1), 5.0);

    // The quaternion need not have unit length: (0, 0, 0, 2) must give the same as (0, 0, 0, 1),
    // and the all-zero one is taken as no rotation. Both must match the identity exactly.
    const Mat kRotations[] = {Mat::make_rotation(0, 0, 0, 0), Mat::make_rotation(0, 0, 0, 2)};
    for (const Mat &r : kRotations)
        EXPECT_TRUE(near_matrix(r, identity(), 0.0));
    // The arguments are x, y, z, w. Equal z and w mean a half angle of 45 degrees, thus a quarter
    // turn about z that carries the x axis onto the y axis.
    const Vec turned = Mat::make_rotation(0, 0, 1, 1) * Vec::axis_x();
    EXPECT_NEAR(turned[0], 0.0, 1e-15);
    EXPECT_NEAR(turned[1], 1.0, 1e-15);
    EXPECT_EQ(turned[3], 0.0);

    // Only directions matter: (2, 0, 0) is scaled to the x axis, and (1, 5, 0) loses its part
    // along x, which leaves the y axis.
    const Mat view = Mat::make_view(Vec(2, 0, 0, 0), Vec(1, 5, 0, 0));
    EXPECT_TRUE(near_matrix(view, identity(), 1e-15));
    // Parallel directions leave nothing for the second axis, so columns 1 and 2 must come out as
    // zeros and not as NaN from a division by zero length.
    const Mat flat = Mat::make_view(Vec(2, 0, 0, 0), Vec(4, 0, 0, 0));
    for (std::int64_t y = 0; y < 3; y++) {
        EXPECT_EQ(flat.get(y, 1), 0.0);
        EXPECT_EQ(flat.get(y, 2), 0.0);
    }
    // Directions at 60 degrees: the second has coefficients (cos, sin) in the frame of the first.
    const Mat shear = Mat::make_shear(Vec(1, 0, 0, 0), Vec(0.5, std::sqrt(0.75), 0, 0), Vec(0, 0, 3, 0));
    EXPECT_DOUBLE_EQ(shear.get(0, 1), 0.5);
    EXPECT_DOUBLE_EQ(shear.get(1, 1), std::sqrt(0.75));
    EXPECT_EQ(shear.get(1, 0), 0.0);
    // The third direction was given with length 3; the result is 1 because lengths are dropped.
    EXPECT_DOUBLE_EQ(shear.get(2, 2), 1.0);

    // Each entry spoils the fourth component of one argument only, so the expected expression can
    // come from no other argument. The lambdas capture nothing, which lets them convert to plain
    // function pointers.
    const struct {
        void (*call)();
        const char *expression;
        const char *signature;
    } kChecks[] = {
        {[] { Mat::make_shear(Vec(1, 0, 0, 1), Vec::axis_y(), Vec::axis_z()); }, "vx[3] == REAL (0)",
         "make_shear"},
        {[] { Mat::make_shear(Vec::axis_x(), Vec(0, 1, 0, 1), Vec::axis_z()); }, "vy[3] == REAL (0)",
         "make_shear"},
        {[] { Mat::make_shear(Vec::axis_x(), Vec::axis_y(), Vec(0, 0, 1, 1)); }, "vz[3] == REAL (0)",
         "make_shear"},
        {[] { Mat::make_view(Vec(1, 0, 0, 1), Vec::axis_y()); }, "vx[3] == REAL (0)", "make_view"},
        {[] { Mat::make_view(Vec::axis_x(), Vec(0, 1, 0, 1)); }, "vy[3] == REAL (0)", "make_view"},
    };
    for (const auto &c : kChecks)
        EXPECT_TRUE(is_check(failure_text(c.call), c.expression, c.signature, kGeometry)) << c.expression;
}

TEST(Matrix, AffineCheck) {
    // The first three entries must be exactly zero, of either sign: even 1e-300 is refused. The
    // last must be finite and not negligible, but need not be 1: 2 and -1e-3 pass, 1e-17 does not.
    const struct {
        double row[4];
        bool affine;
    } kCases[] = {
        {{0, 0, 0, 1}, true},     {{0, 0, 0, 2}, true},     {{0, 0, 0, -1e-3}, true},
        {{0, 0, 1, 1}, false},    {{-0.0, 0, 0, 1}, true},  {{0, 0, 0, 1e-17}, false},
        {{0, 0, 0, kInf}, false}, {{kNaN, 0, 0, 1}, false}, {{0, 1e-300, 0, 1}, false},
    };
    for (const auto &c : kCases) {
        Mat m = identity();
        for (std::int64_t x = 0; x < 4; x++)
            m.get(3, x) = c.row[x];
        EXPECT_EQ(m.affine_matrix_like(), c.affine) << c.row[0] << " " << c.row[1] << " " << c.row[3];
    }
    // A NaN in the corner raises a failure where one in the first three entries merely gives
    // false: abs requires its result to be at least 0, and no comparison with a NaN holds.
    Mat nan_corner = identity();
    nan_corner.get(3, 3) = kNaN;
    EXPECT_TRUE(
        is_check(failure_text([&] { nan_corner.affine_matrix_like(); }), "ret >= _ARG1 (0)", "abs", kMath));
}

TEST(Matrix, TriangularKeepsTheDeterminant) {
    // Rows 0 and 1 swapped: the determinant is -1, and so is the product of the diagonal.
    const Mat swapped = from_rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const Mat upper = swapped.triangular();
    EXPECT_EQ(upper.get(0, 0) * upper.get(1, 1) * upper.get(2, 2) * upper.get(3, 3), -1.0);
    // Elimination by hand without row swaps gives the diagonal 2, 3, 1, 17, whose product is 102.
    // Another choice of pivots may change the entries, but not the product.
    const Mat general = from_rows({2, -1, 0, 3, 4, 1, 5, -2, -6, 3, 1, 0, 1, 1, 1, 1});
    const Mat u = general.triangular();
    for (std::int64_t y = 1; y < 4; y++)
        for (std::int64_t x = 0; x < y; x++)
            EXPECT_EQ(u.get(y, x), 0.0) << y << ", " << x;
    // Expanded by cofactors.
    EXPECT_NEAR(u.get(0, 0) * u.get(1, 1) * u.get(2, 2) * u.get(3, 3), 102.0, 1e-12);
    Mat bad = identity();
    bad.get(2, 1) = kNaN;
    EXPECT_TRUE(is_check(failure_text([&] { bad.triangular(); }), "ret >= _ARG1 (0)", "abs", kMath));
}

TEST(Matrix, InverseOfIdentityAndRigidTransforms) {
    const Mat inverse = identity().inverse();
    EXPECT_TRUE(near_matrix(inverse, identity(), 0.0));
    EXPECT_EQ(bits(inverse.mMatrix[15]), bits(1.0));

    // The squares sum to 0.01 + 0.49 + 0.09 + 0.4096 = 0.9996, slightly off unit length, so the
    // transpose is the inverse only because make_rotation scales the quaternion.
    const Mat rotation = Mat::make_rotation(0.1, -0.7, 0.3, 0.64);
    const Mat rigid = Mat::make_translation(10, -20, 30) * rotation;
    const Mat got = rigid.inverse();
    // Entries (3, 0) to (3, 2) are never assigned below; the comparison relies on a
    // default-constructed matrix being zero there.
    Mat expected;
    for (std::int64_t y = 0; y < 3; y++) {
        for (std::int64_t x = 0; x < 3; x++)
            expected.get(y, x) = rotation.get(x, y);
        // For a rotation R followed by a translation t, the inverse has the transpose of R as its
        // upper block and minus that transpose times t as its last column.
        expected.get(y, 3) = -(rotation.get(0, y) * 10 + rotation.get(1, y) * -20 + rotation.get(2, y) * 30);
    }
    expected.get(3, 3) = 1;
    EXPECT_TRUE(near_matrix(got, expected, 1e-13));
    // Stricter than the tolerance above: the bottom row has to be exact, or the inverse might no
    // longer count as affine.
    for (std::int64_t x = 0; x < 3; x++)
        EXPECT_EQ(got.get(3, x), 0.0) << x;
    EXPECT_EQ(bits(got.get(3, 3)), bits(1.0));
}

TEST(Matrix, InverseRefusesSingularMatrices) {
    // Only two of these are singular in the strict sense. The diagonal of tiny multiplies to 1e-18
    // and that of infinite overflows, and both must be refused by the same check as a true zero.
    const Mat zero_row = from_rows({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 1});
    const Mat tiny = Mat::make_diag(1e-9, 1e-9, 1, 1);
    const Mat infinite = Mat::make_diag(1e300, 1e300, 1, 1);
    const Mat zero;
    for (const Mat *m : {&zero_row, &tiny, &infinite, &zero})
        EXPECT_TRUE(is_check(failure_text([&] { m->inverse(); }), "r1x != REAL (0)",
                             "ZANO::Matrix<REAL>::inverse", kGeometry));
    Mat nan_matrix = identity();
    nan_matrix.get(1, 2) = kNaN;
    EXPECT_TRUE(is_check(failure_text([&] { nan_matrix.inverse(); }), "ret >= _ARG1 (0)", "abs", kMath));
}

// Rotation, scale, shear and translation drawn at random but bounded, so that every matrix is well
// conditioned and the bound says something about the inverse, not about the draw.
TEST(Matrix, RandomAffineTimesInverseIsIdentity) {
    // The seed is fixed so that a run can be repeated with the same build.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> scale(0.5, 2.0);
    std::uniform_real_distribution<double> offset(-100.0, 100.0);
    for (int n = 0; n < 10000; n++) {
        // The order in which the arguments of a call are evaluated is unspecified, so another
        // compiler may draw other matrices from the same seed. The bound below must therefore hold
        // for any draw.
        const Mat rotation = Mat::make_rotation(unit(random), unit(random), unit(random), unit(random));
        // The factor is upper triangular, so its determinant is the product of the diagonal and
        // stays between 0.125 and 8, far from what inverse refuses.
        Mat shear = Mat::make_diag(scale(random), scale(random), scale(random), 1);
        shear.get(0, 1) = 0.5 * unit(random);
        shear.get(0, 2) = 0.5 * unit(random);
        shear.get(1, 2) = 0.5 * unit(random);
        const Mat m =
            Mat::make_translation(offset(random), offset(random), offset(random)) * rotation * shear;
        const Mat inverse = m.inverse();
        ASSERT_TRUE(near_matrix(m * inverse, identity(), 1e-12)) << n;
        ASSERT_EQ(bits(inverse.get(3, 3)), bits(1.0)) << n;
    }
}

TEST(Matrix, DecomposeExamples) {
    // Index 1 holds the scale, 2 the rotation and 3 the translation; index 0 must stay the
    // identity for a pure translation or a pure scale along the axes.
    const auto moved = Mat::make_translation(1, 2, 3).decompose();
    EXPECT_TRUE(near_matrix(moved[0], identity(), 0.0));
    EXPECT_TRUE(near_matrix(moved[1], identity(), 0.0));
    EXPECT_TRUE(near_matrix(moved[2], identity(), 0.0));
    EXPECT_TRUE(near_matrix(moved[3], Mat::make_translation(1, 2, 3), 0.0));

    const auto scaled = Mat::make_diag(2, 3, 4, 1).decompose();
    EXPECT_TRUE(near_matrix(scaled[0], identity(), 0.0));
    EXPECT_TRUE(near_matrix(scaled[1], Mat::make_diag(2, 3, 4, 1), 0.0));
    EXPECT_TRUE(near_matrix(scaled[2], identity(), 0.0));
    EXPECT_TRUE(near_matrix(scaled[3], identity(), 0.0));

    const Mat rotation = Mat::make_rotation(0.2, 0.4, -0.1, 0.9);
    // The scale is uniform and so commutes with the rotation: the expected parts do not depend on
    // which of the two is applied first.
    const auto turned = (Mat::make_translation(4, 5, 6) * rotation * Mat::make_diag(2, 2, 2, 1)).decompose();
    EXPECT_TRUE(near_matrix(turned[1], Mat::make_diag(2, 2, 2, 1), 1e-14));
    EXPECT_TRUE(near_matrix(turned[2], rotation, 1e-14));
    EXPECT_TRUE(near_matrix(turned[3], Mat::make_translation(4, 5, 6), 1e-14));

    Mat projective = identity();
    projective.get(3, 2) = 1;
    EXPECT_TRUE(is_check(failure_text([&] { projective.decompose(); }), "affine_matrix_like ()",
                         "ZANO::Matrix<REAL>::decompose", kGeometry));
    // The failure is reported from decompose, since pose obtains its parts there and inherits its
    // precondition.
    EXPECT_TRUE(is_check(failure_text([&] { Mat::pose(projective); }), "affine_matrix_like ()",
                         "ZANO::Matrix<REAL>::decompose", kGeometry));
}

TEST(Matrix, QuaternionsAndPoses) {
    const auto still = Mat::quaternion(identity());
    const double kStill[] = {0, 0, 0, 1};
    EXPECT_TRUE(near_values(still.mArray.mBuffer, kStill, 4, 0.0));
    // A half turn about z has w = 0, the case that a formula dividing by w could not handle.
    const auto half_turn = Mat::quaternion(Mat::make_diag(-1, -1, 1, 1));
    const double kHalfTurn[] = {0, 0, 1, 0};
    EXPECT_TRUE(near_values(half_turn.mArray.mBuffer, kHalfTurn, 4, 0.0));

    // Unit quaternions whose largest component is positive come back as they went in.
    const double kPoses[][7] = {
        {0, 0, 0, 1, 1, 2, 3},
        {0.5, 0.5, 0.5, 0.5, -4, 0, 9},
        {0.1, 0.7, -0.3, 0.64, 10, -20, 30},
        {0.9, 0.1, -0.3, 0.2, 0, 0, 0},
    };
    for (const auto &p : kPoses) {
        // The last two rows are not of unit length and have to be scaled before they can be
        // compared with what comes back. Their largest components are y and x, while the first row
        // has w and the second a tie of all four.
        const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3]);
        const Pose pose = {p[0] / n, p[1] / n, p[2] / n, p[3] / n, p[4], p[5], p[6]};
        const Pose back = Mat::pose(Mat::make_pose(pose));
        EXPECT_TRUE(near_values(back.mArray.mBuffer, pose.mArray.mBuffer, 7, 1e-13)) << p[0];
    }
    // The negated quaternion is the same rotation: the positive one comes back.
    const Pose negated = {0, 0, -0.6, -0.8, 0, 0, 0};
    // The largest component is -0.8, so all four signs flip to make it positive.
    const Pose back = Mat::pose(Mat::make_pose(negated));
    const double kPositive[] = {0, 0, 0.6, 0.8, 0, 0, 0};
    EXPECT_TRUE(near_values(back.mArray.mBuffer, kPositive, 7, 1e-15));

    Mat doubled = Mat::make_translation(1, 2, 3);
    // The translation comes back as 1, 2, 3 even with 2 in the corner; it is not divided down to
    // 0.5, 1, 1.5.
    doubled.mMatrix[15] = 2;
    const Pose unscaled = Mat::pose(doubled);
    EXPECT_EQ(unscaled[4], 1.0);
    EXPECT_EQ(unscaled[5], 2.0);
    EXPECT_EQ(unscaled[6], 3.0);
}
