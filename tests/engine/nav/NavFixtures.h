#pragma once
// Small baked worlds shared by the navigation tests.

#include <gtest/gtest.h>

#include <memory>

#include "engine/nav/NavMesh.h"

namespace mb::test {

// A flat floor at y = 0 spanning [x0, x1] x [z0, z1].
inline void AddFloor(NavMeshBuilder& b, float x0, float z0, float x1, float z1) {
    ASSERT_TRUE(b.addWalkableQuad({x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}));
}

// A 2 m tall box standing on the floor.
inline void AddWall(NavMeshBuilder& b, glm::vec3 centreXZ, glm::vec2 halfXZ, float yawDegrees = 0.0f) {
    ASSERT_TRUE(b.addObstacleBox({centreXZ.x, 1.0f, centreXZ.z}, {halfXZ.x, 1.0f, halfXZ.y},
                                 glm::angleAxis(glm::radians(yawDegrees), glm::vec3(0, 1, 0))));
}

inline std::shared_ptr<NavMesh> Bake(const NavMeshBuilder& b, NavBuildSettings s = {}) {
    NavBakeResult r = b.bake(s);
    EXPECT_TRUE(r) << r.error;
    return r.mesh;
}

// Floor [-15, 15] x [-10, 10] with a wall across the middle: x in [-0.5, 0.5], z in [-6, 6].
inline std::shared_ptr<NavMesh> WallWorld() {
    NavMeshBuilder b;
    AddFloor(b, -15, -10, 15, 10);
    AddWall(b, {0, 0, 0}, {0.5f, 6.0f});
    return Bake(b);
}

// Floor [-15, 15] x [-10, 10] with a closed square pen around (8, 0): walls enclose x, z in [5, 11] x [-3,
// 3].
inline std::shared_ptr<NavMesh> PenWorld() {
    NavMeshBuilder b;
    AddFloor(b, -15, -10, 15, 10);
    AddWall(b, {8, 0, -3}, {3.5f, 0.5f});
    AddWall(b, {8, 0, 3}, {3.5f, 0.5f});
    AddWall(b, {5, 0, 0}, {0.5f, 3.5f});
    AddWall(b, {11, 0, 0}, {0.5f, 3.5f});
    return Bake(b);
}

}  // namespace mb::test
