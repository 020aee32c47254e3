#pragma once
// The enemies as the levels place them: three types a player tells apart at a glance, each built of
// primitives like the player's bodies.
//
//   thug     average build, mustard bomber jacket, black beanie, red bandana over the face
//   brute    big and broad, bare arms, olive vest, bald with a beard: slow, takes many blows
//   lookout  tall and slim, grey hoodie with the hood up, white track trousers with cyan stripes:
//            fast and sharp-eyed, goes down quickly
//
// An enemy is a root (destroying it removes everything) holding its patrol waypoints, its minimap
// marker and its body. The body (tag "Enemy", layer "Enemy") carries a kinematic rigid body with a
// solid capsule, the navigation agent (its stopping distance is the punching range), the shared
// enemy animator, DetectCollision, EnemyController and the limb poser; under it the "Mesh" of
// primitives, the hand and leg volumes (triggers tagged "EnimyPunch", each on a kinematic body of
// its own so its contacts never reach the body's DetectCollision) and the health bar over the head.
//
// Level content kind "enemy": {"kind": "enemy", "type": "thug", "at": [x, y, z]} with optional
// "patrol" (a list of points), "hp", "lookRadius", "speed" (chase speed) and "fury" (how fast it
// attacks: the animator's playback speed) to set one enemy apart from its type's defaults.

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/nav/NavAgent.h"
#include "game/actors/DetectCollision.h"
#include "game/actors/EnemyController.h"
#include "game/common/ContentKinds.h"

#include <glm/glm.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mb::game {

struct EnemyType {
    const char* name;
    float healthPoints;
    float lookRadius;
    float chaseSpeed;        // AgentSpeed
    float stoppingDistance;  // the punching range
    float fury;              // the animator's speed: 1 lands a blow about every 1.1 s
    // The body.
    float height, shoulders, limb;
    glm::vec4 skin, top, sleeves, bottom, accent;
};

inline constexpr int kEnemyTypeCount = 3;
const std::array<EnemyType, kEnemyTypeCount>& enemyTypes();
// Null when no type has that name.
const EnemyType* findEnemyType(std::string_view name);

struct EnemySettings {
    std::string type = "thug";
    std::string name;  // the root's name; "Enemy_<type>" when empty
    glm::vec3 position{0.0f};
    std::vector<glm::vec3> patrol;
    // Unset: the type's value.
    std::optional<float> healthPoints, lookRadius, chaseSpeed, fury;
};

struct EnemyBuild {
    SceneObject* root = nullptr;
    SceneObject* body = nullptr;
    DetectCollision* health = nullptr;
    EnemyController* brain = nullptr;
    NavAgent* agent = nullptr;
    Animator* animator = nullptr;
    SceneObject* hand = nullptr;    // HandCollider
    SceneObject* leg = nullptr;     // LegCollider
    SceneObject* bar = nullptr;     // the health bar over the head
    SceneObject* marker = nullptr;  // the minimap's red marker
};

// Builds an enemy under `parent` (or at the scene's top). An unknown type is an error for the
// caller to catch first (enemySettingsFrom); here it falls back to the thug.
EnemyBuild buildEnemy(Transform* parent, const EnemySettings& settings);

// The settings of a level item of kind "enemy". Throws std::runtime_error naming the bad field.
EnemySettings enemySettingsFrom(const LevelItem& item);

// Registers the level content kind "enemy".
void registerEnemyKinds();

// Over an enemy's head: shows HealthReduse's fill as a small bar of two boxes that faces the main
// camera.
class WorldHealthBar : public Component {
    MB_COMPONENT(WorldHealthBar)
  public:
    Ref<Image> fill;
    Ref<SceneObject> front;  // the filled part, scaled from the left edge
    float width = 0.9f;

  protected:
    void onLateFrame() override;

  private:
    float shown_ = -1.0f;
};

}  // namespace mb::game
