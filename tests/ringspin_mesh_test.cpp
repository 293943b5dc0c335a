// The three-angle transform (a reflection in each step) and the two-ring
// mesh that init_3d builds from it: vertices, faces and their orientation.
#include "3d.h"
#include "torus.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace torus;  // the engine this file is about

namespace {
// The cosine of the float nearest to a quarter turn: not 0.
const float kEps = static_cast<float>(std::cos(static_cast<double>(static_cast<float>(M_PI / 2))));
const float kQuarter = static_cast<float>(M_PI / 2);

// One input point, the three angles handed to rotate3d and the point expected back, which is
// compared exactly, without a tolerance.
struct turn_case {
    const char* what;
    point3d in;
    float ax, ay, az;
    point3d out;
};

TEST(TorusRotate3d, ExactResultsOfTable)
{
    // The table expects kEps where ideal maths gives 0. The float quarter turn lies slightly past
    // pi/2, so its cosine is a tiny negative number, while its sine rounds to exactly 1.
    ASSERT_NE(kEps, 0.0f);
    EXPECT_NEAR(kEps, -4.37e-8, 0.01e-8);
    const turn_case cases[] = {
        {"zero angles only flip z", {1, 2, 3}, 0, 0, 0, {1, 2, -3}},
        {"quarter about z", {1, 0, 0}, 0, 0, kQuarter, {kEps, -1, 0}},
        {"quarter about y", {1, 0, 0}, 0, kQuarter, 0, {kEps, 0, 1}},
        {"quarter about x", {0, 1, 0}, kQuarter, 0, 0, {0, kEps, -1}},
    };
    for (const auto& c : cases) {
        float x = c.in.x, y = c.in.y, z = c.in.z;
        rotate3d(&x, &y, &z, c.ax, c.ay, c.az);
        // Float equality takes 0 and -0 as the same, so the sign of a zero result is left open.
        EXPECT_EQ(x, c.out.x) << c.what;
        EXPECT_EQ(y, c.out.y) << c.what;
        EXPECT_EQ(z, c.out.z) << c.what;
    }
}

TEST(TorusRotate3d, KeepsLengths)
{
    // The last two sets are 100 and 10000 frame steps of 0.06, 0.04 and 0.08.
    const float angles[][3] = {{0.3f, -1.2f, 2.5f}, {6.0f, 4.0f, 8.0f}, {600.0f, 400.0f, 800.0f}};
    for (const auto& a : angles) {
        float x = 30, y = -40, z = 12;
        rotate3d(&x, &y, &z, a[0], a[1], a[2]);
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), std::sqrt(30.0 * 30 + 40 * 40 + 12 * 12), 1e-4);
    }
}

// The mesh is built once for the whole suite, so tests must leave tore_point3d as they found it.
// index_of holds only for pointers into rotated_point3d, where the face corners point.
class TorusMesh : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_3d(); }
    static int index_of(const point3d* p) { return static_cast<int>(p - rotated_point3d); }
};

TEST_F(TorusMesh, SampleRestPositions)
{
    // Sections of 12 vertices, 14 to a ring. Vertex 12 opens the second section: x = 73 sin(360/14
    // degrees) = 31.67, y = 73 cos(360/14 degrees) - 23 = 42.77. The second ring starts at 168,
    // shifted by +23 instead.
    const struct {
        int vertex;
        point3d at;
    } cases[] = {
        {0, {0, 50, 0}},        {1, {0, 46.9186f, -11.5f}}, {12, {31.6735f, 42.7707f, 0}},
        {84, {0, -96, 0}},      {168, {0, 96, 0}},          {169, {11.5f, 92.9186f, 0}},
        {90, {0, -50, 0}},      {174, {0, 50, 0}},          {252, {0, -50, 0}},
    };
    for (const auto& c : cases) {
        const point3d& p = tore_point3d[c.vertex];
        EXPECT_NEAR(p.x, c.at.x, 5e-5) << "vertex " << c.vertex;
        EXPECT_NEAR(p.y, c.at.y, 5e-5) << "vertex " << c.vertex;
        EXPECT_NEAR(p.z, c.at.z, 5e-5) << "vertex " << c.vertex;
    }
}

// Turning keeps lengths, so this radius bounds every pose: around the screen centre (160, 100)
// columns stay within 64 to 256 and lines within 4 to 196.
TEST_F(TorusMesh, EveryVertexWithin96AndTheExtremesReachIt)
{
    double farthest = 0;
    float min_y = 0, max_y = 0;
    for (const point3d& p : tore_point3d) {
        farthest = std::max(farthest, std::sqrt(double{p.x} * p.x + double{p.y} * p.y + double{p.z} * p.z));
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    EXPECT_NEAR(farthest, 96.0, 1e-4);
    EXPECT_LE(farthest, 96.0 + 1e-4);
    EXPECT_EQ(min_y, tore_point3d[84].y);
    EXPECT_EQ(max_y, tore_point3d[168].y);
}

// The rows cover the wraps: vertex 11 joins back to 0 within its section, and vertex 167, the
// first ring's last, joins to 156 and to section 0.
TEST_F(TorusMesh, FacesAsVertexTriples)
{
    const struct {
        int face, a, b, c;
    } cases[] = {
        {0, 0, 1, 13},       {1, 0, 13, 12},      {22, 11, 0, 12},      {23, 11, 12, 23},
        {334, 167, 156, 0},  {335, 167, 0, 11},   {336, 168, 169, 181}, {671, 335, 168, 179},
    };
    for (const auto& c : cases) {
        const triangle& t = tore_triangle[c.face];
        EXPECT_EQ(index_of(t.a), c.a) << "face " << c.face;
        EXPECT_EQ(index_of(t.b), c.b) << "face " << c.face;
        EXPECT_EQ(index_of(t.c), c.c) << "face " << c.face;
    }
}

// Both faces start at the same vertex, and the depth key is corner a's z, so the pair sorts with
// equal keys.
TEST_F(TorusMesh, EachVertexOwnsTwoFacesSharingTheDiagonal)
{
    for (int n = 0; n < kVertices; ++n) {
        const triangle& even = tore_triangle[2 * n];
        const triangle& odd = tore_triangle[2 * n + 1];
        EXPECT_EQ(index_of(even.a), n);
        EXPECT_EQ(index_of(odd.a), n);
        EXPECT_EQ(even.c, odd.b) << "vertex " << n;
        for (const point3d* p : {even.a, even.b, even.c, odd.b, odd.c}) {
            // Corners point into the rotated copy, inside the vertex's own ring.
            const int ring = n / (kVertices / kRings);
            EXPECT_EQ(index_of(p) / (kVertices / kRings), ring) << "vertex " << n;
        }
    }
}

// Signed volume of one ring, from corners taken at the given positions:
// negative when the corner order makes the normals point into the tube.
double ring_volume(int ring, const point3d* at)
{
    double volume = 0;
    // Ring 0 takes faces 0 to 335, ring 1 faces 336 to 671.
    for (int f = ring * kFaces / kRings; f < (ring + 1) * kFaces / kRings; ++f) {
        const triangle& t = tore_triangle[f];
        // The pointer difference serves only as an index, so the same faces can be measured on any
        // array of kVertices positions.
        const point3d& a = at[t.a - rotated_point3d];
        const point3d& b = at[t.b - rotated_point3d];
        const point3d& c = at[t.c - rotated_point3d];
        // Each term is the signed volume of the tetrahedron from the origin to the face. The sum
        // is the enclosed volume wherever the origin lies, provided the ring is closed.
        volume += (double{a.x} * (double{b.y} * c.z - double{b.z} * c.y) -
                   double{a.y} * (double{b.x} * c.z - double{b.z} * c.x) +
                   double{a.z} * (double{b.x} * c.y - double{b.y} * c.x)) / 6;
    }
    return volume;
}

// Three reflections make an odd number, so one transform reverses the orientation. The inscribed
// mesh holds less than the smooth torus, hence the lower threshold.
TEST_F(TorusMesh, NormalsPointIntoTheTubeAtRestAndOutAfterOneMoreTurn)
{
    // A smooth torus of radii 50 and 23 holds 2 pi^2 50 23^2, about 522000.
    for (int ring = 0; ring < kRings; ++ring)
        EXPECT_LT(ring_volume(ring, tore_point3d), -400000) << "ring " << ring;

    // Sets one, two and four are the nominal angles of frames 1, 2 and 10000: 9999 steps of 0.06
    // make 599.94.
    const float angles[][3] = {{0, 0, 0}, {0.06f, 0.04f, 0.08f}, {1.0f, 2.0f, 3.0f}, {599.94f, 399.96f, 799.92f}};
    static point3d turned[kVertices];
    for (const auto& a : angles) {
        for (int i = 0; i < kVertices; ++i) {
            // Each set starts again from the rest position; turning an already turned point would
            // reverse the orientation back.
            turned[i] = tore_point3d[i];
            rotate3d(&turned[i].x, &turned[i].y, &turned[i].z, a[0], a[1], a[2]);
        }
        for (int ring = 0; ring < kRings; ++ring)
            EXPECT_GT(ring_volume(ring, turned), 400000) << "ring " << ring << " angles " << a[0];
    }
}
}  // namespace
