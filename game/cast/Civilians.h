#pragma once
// The people of the streets: civilians built of primitives (round, soft shapes in everyday colours,
// some with a hat or a shopping bag, so they read apart from the boxy fighters), walking the
// pavements round their blocks in small groups. Each group hangs under an AIDetector standing at its
// block's middle, so only the groups near the player exist at a time; each drivable car's root (the
// grandparent of the car) switches a pair of its own on the pavement nearest to it.
//
// A civilian: a kinematic body with a solid capsule (it pushes and is bumped, never falls), the
// CivilianController walking it toward its point, a CivilianRoute moving that point round the
// corners, an Animator with "Walk" and a poser that swings its limbs while it walks.

#include "engine/core/SceneObject.h"
#include "game/world/City.h"
#include "game/world/CityLayout.h"

#include <glm/glm.hpp>

#include <vector>

namespace mb::game {

inline constexpr float kCivilianSwitchDistance = 70.0f;  // a block and a street away
inline constexpr int kCiviliansPerBlock = 3;

// One civilian at `position` walking the loop `corners` from corner `first`, in style `style` (any
// number; the styles repeat). Returns the civilian's root.
SceneObject* buildCivilian(Transform* parent, glm::vec3 position, const std::vector<glm::vec3>& corners,
                           int first, int style);

// A group of `count` civilians spread round the pavement loop of block (column, row), under a new
// inactive object. Returns the group.
SceneObject* buildCivilianGroup(Transform* parent, const CityLayout& layout, int column, int row, int count,
                                int firstStyle);

struct CivilianInfo {
    std::vector<Ref<SceneObject>> switches;  // every AIDetector's object (the blocks' and the cars')
    int civilians = 0;
};

// Every block's group and every drivable car's pair, with their switches.
CivilianInfo buildCivilians(const CityInfo& city, const CityLayout& layout);

}  // namespace mb::game
