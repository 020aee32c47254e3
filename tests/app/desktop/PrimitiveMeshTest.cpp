/*
 * Checks the meshes made by buildPrimitiveMesh for winding, normals, size and triangle count. The
 * parameterised tests run once per shape listed at the end and go through both levels of detail,
 * so a fault in either mesh is reported with its shape and level. A separate test compares the two
 * levels with each other.
 */
#include "app/desktop/PrimitiveMesh.h"

#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

namespace mb {
namespace {

struct ShapeCase {
    PrimitiveShape shape;
    // Becomes the last part of the test's name, so it has to be unique and made of characters
    // GoogleTest accepts there.
    const char* name;
    glm::vec3 halfExtent;  // the documented size, half of it per axis
};

class PrimitiveMeshTest : public ::testing::TestWithParam<ShapeCase> {};

// Back-face culling and lighting both depend on this: a triangle wound the wrong way disappears,
// a normal pointing inwards turns a face black.
TEST_P(PrimitiveMeshTest, TrianglesWindOutwardsAndNormalsAgree) {
  for (MeshDetail detail : {MeshDetail::Fine, MeshDetail::Coarse}) {
    SCOPED_TRACE(detail == MeshDetail::Fine ? "fine" : "coarse");
    const MeshData mesh = buildPrimitiveMesh(GetParam().shape, detail);
    ASSERT_FALSE(mesh.indices.empty());
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    // Counts the triangles really examined, so a mesh made up only of collapsed triangles cannot
    // pass by having them all skipped.
    int nonDegenerate = 0;
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
        ASSERT_LT(mesh.indices[i + 2], mesh.vertices.size());
        const MeshVertex& a = mesh.vertices[mesh.indices[i]];
        const MeshVertex& b = mesh.vertices[mesh.indices[i + 1]];
        const MeshVertex& c = mesh.vertices[mesh.indices[i + 2]];
        // Points to the side from which a, b, c run counter-clockwise. For a = (-0.5, 0, 0.5), b =
        // (0.5, 0, 0.5), c = (0.5, 0, -0.5) it is (0, 1, 0), straight up.
        glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
        if (glm::length(face) < 1e-7f) continue;  // the sphere's pole fans
        ++nonDegenerate;
        // Serves as the outward direction for solids around the origin. It fails for the plane,
        // whose centroids lie in the plane itself and give a dot product of zero.
        glm::vec3 centroid = (a.position + b.position + c.position) / 3.0f;
        // Every shape is convex about its origin; the plane faces +Y.
        glm::vec3 outward = GetParam().shape == PrimitiveShape::Plane ? glm::vec3(0, 1, 0) : centroid;
        EXPECT_GT(glm::dot(face, outward), 0.0f) << "triangle " << i / 3 << " winds inwards";
        for (const MeshVertex* v : {&a, &b, &c}) {
            EXPECT_NEAR(glm::length(v->normal), 1.0f, 1e-4f);
            // Only the side is checked, not the exact angle, because the smooth normals of a round
            // shape lean away from the flat triangle they belong to.
            EXPECT_GT(glm::dot(v->normal, face), 0.0f) << "normal disagrees with triangle " << i / 3;
        }
    }
    EXPECT_GT(nonDegenerate, 0);
  }
}

TEST_P(PrimitiveMeshTest, FillsItsDocumentedSize) {
  for (MeshDetail detail : {MeshDetail::Fine, MeshDetail::Coarse}) {
    SCOPED_TRACE(detail == MeshDetail::Fine ? "fine" : "coarse");
    const MeshData mesh = buildPrimitiveMesh(GetParam().shape, detail);
    // Starts inside out, so the first vertex replaces both bounds.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const MeshVertex& v : mesh.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    // Both corners are compared, so a mesh of the right size but off centre fails too. The coarse
    // round shapes must therefore still have vertices at their outermost points.
    EXPECT_TRUE(glm::all(glm::epsilonEqual(hi, GetParam().halfExtent, 1e-4f)))
        << hi.x << " " << hi.y << " " << hi.z;
    EXPECT_TRUE(glm::all(glm::epsilonEqual(lo, -GetParam().halfExtent, 1e-4f)))
        << lo.x << " " << lo.y << " " << lo.z;
  }
}

// The coarse mesh is what makes small round shapes cheap; boxes and planes have nothing to spare.
TEST(PrimitiveMeshDetail, CoarseRoundShapesHaveFarFewerTriangles) {
    // Doubling the coarse count asks for at most half the indices: a fine mesh of 600 allows a
    // coarse one of up to 300.
    for (PrimitiveShape shape : {PrimitiveShape::Sphere, PrimitiveShape::Capsule, PrimitiveShape::Cylinder})
        EXPECT_LE(buildPrimitiveMesh(shape, MeshDetail::Coarse).indices.size() * 2,
                  buildPrimitiveMesh(shape, MeshDetail::Fine).indices.size());
    EXPECT_EQ(buildPrimitiveMesh(PrimitiveShape::Box, MeshDetail::Coarse).indices.size(),
              buildPrimitiveMesh(PrimitiveShape::Box, MeshDetail::Fine).indices.size());
}

INSTANTIATE_TEST_SUITE_P(Shapes, PrimitiveMeshTest,
                         ::testing::Values(ShapeCase{PrimitiveShape::Box, "Box", {0.5f, 0.5f, 0.5f}},
                                           ShapeCase{PrimitiveShape::Sphere, "Sphere", {0.5f, 0.5f, 0.5f}},
                                           ShapeCase{PrimitiveShape::Capsule, "Capsule", {0.5f, 1.0f, 0.5f}},
                                           ShapeCase{
                                               PrimitiveShape::Cylinder, "Cylinder", {0.5f, 1.0f, 0.5f}},
                                           ShapeCase{PrimitiveShape::Plane, "Plane", {0.5f, 0.0f, 0.5f}}),
                         [](const auto& shapeCase) { return std::string(shapeCase.param.name); });

}  // namespace
}  // namespace mb
