#include "platform/vehicle/RaycastCar.h"

#include "engine/core/Log.h"
#include "engine/core/SameBits.h"
#include "engine/physics/BulletAccess.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>

namespace mb::vehicle {

namespace {

// Entry of the ray from + t (to - from), t in [0, 1], into a box of half extents `half` placed at
// `box`; false when it misses or starts inside (a wheel ray never hits from within).
bool rayIntoBox(const btTransform& box, const btVector3& half, const btVector3& from, const btVector3& to,
                btScalar& t, btVector3& normal) {
    const btTransform inv = box.inverse();
    const btVector3 o = inv(from), d = inv(to) - o;
    btScalar enter = 0, leave = 1;
    int axis = -1;
    btScalar side = 0;
    for (int i = 0; i < 3; ++i) {
        if (btFabs(d[i]) < SIMD_EPSILON) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        btScalar t0 = (-half[i] - o[i]) / d[i], t1 = (half[i] - o[i]) / d[i];
        btScalar s = -1;
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        if (t0 > enter) {
            enter = t0;
            axis = i;
            side = s;
        }
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    if (axis < 0) return false;  // the start is inside
    btVector3 n(0, 0, 0);
    n[axis] = side;
    t = enter;
    normal = box.getBasis() * n;
    return true;
}

// The wheels' rays: the nearest solid surface, never the car's own chassis, and never a trigger
// volume (a pickup or a traffic car's sensor is not ground to stand on).
//
// Boxes are intersected exactly here: Bullet's own ray test against a box is only as precise as
// the box is small, and on a road slab hundreds of metres long it misses the surface by tens of
// centimetres, which makes a fast car shake and drift. Other shapes go to Bullet's test.
class WheelRaycaster final : public btVehicleRaycaster {
  public:
    WheelRaycaster(btDynamicsWorld& world, const btRigidBody& chassis) : world_(world), chassis_(chassis) {}

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Callback final : btCollisionWorld::ClosestRayResultCallback {
            Callback(const btVector3& a, const btVector3& b, const btCollisionObject* self)
                : ClosestRayResultCallback(a, b), self_(self) {}

            bool needsCollision(btBroadphaseProxy* proxy) const override {
                const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (o == self_ || !o->hasContactResponse()) return false;
                if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
                return !testBoxes(o);  // boxes answered here; the rest by Bullet
            }
            // False when the object holds anything but boxes (Bullet tests it then).
            bool testBoxes(const btCollisionObject* o) const {
                const btCollisionShape* shape = o->getCollisionShape();
                const btTransform& at = o->getWorldTransform();
                if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
                    testBox(o, at, *static_cast<const btBoxShape*>(shape));
                    return true;
                }
                if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return false;
                const auto* compound = static_cast<const btCompoundShape*>(shape);
                for (int i = 0; i < compound->getNumChildShapes(); ++i)
                    if (compound->getChildShape(i)->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
                for (int i = 0; i < compound->getNumChildShapes(); ++i)
                    testBox(o, at * compound->getChildTransform(i),
                            *static_cast<const btBoxShape*>(compound->getChildShape(i)));
                return true;
            }
            void testBox(const btCollisionObject* o, const btTransform& at, const btBoxShape& box) const {
                btScalar t;
                btVector3 n;
                if (!rayIntoBox(at, box.getHalfExtentsWithMargin(), m_rayFromWorld, m_rayToWorld, t, n))
                    return;
                if (t >= m_closestHitFraction) return;
                auto& self = const_cast<Callback&>(*this);  // Bullet's candidate test is const
                self.m_closestHitFraction = t;
                self.m_collisionObject = o;
                self.m_hitNormalWorld = n;
                self.m_hitPointWorld = m_rayFromWorld.lerp(m_rayToWorld, t);
            }
            const btCollisionObject* self_;
        } cb(from, to, &chassis_);
        world_.rayTest(from, to, cb);
        if (!cb.hasHit()) return nullptr;
        const btRigidBody* body = btRigidBody::upcast(cb.m_collisionObject);
        if (!body) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btRigidBody*>(body);
    }

  private:
    btDynamicsWorld& world_;
    const btRigidBody& chassis_;
};

}  // namespace

struct RaycastCar::Impl {
    btRigidBody* body = nullptr;  // the chassis as Bullet knows it; checked against the world each step
    btRaycastVehicle::btVehicleTuning tuning;
    std::unique_ptr<WheelRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    // Each wheel's turn, kept with the steering and spin it was made from: a parked car's wheels
    // (and a rolling car's between steps) ask for the same turn every frame.
    struct Turn {
        float steering = 0.0f, spin = 0.0f;
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        bool made = false;
    };
    std::array<Turn, kWheelCount> turns;
};

RaycastCar::RaycastCar(PhysicsWorld& world, BodyId chassis, const CarSettings& settings)
    : world_(world), chassis_(chassis), settings_(settings), impl_(std::make_unique<Impl>()) {
    btRigidBody* body = bulletBody(world, chassis);
    if (!body) {
        log::get().warn("car: the chassis body ({}:{}) is not in the physics world; the car cannot drive",
                        chassis.index, chassis.generation);
        return;
    }
    Impl& m = *impl_;
    m.body = body;
    m.tuning.m_suspensionStiffness = settings.suspensionStiffness;
    m.tuning.m_suspensionCompression = settings.suspensionCompression;
    m.tuning.m_suspensionDamping = settings.suspensionRelaxation;
    m.tuning.m_maxSuspensionTravelCm = settings.maxSuspensionTravelCm;
    m.tuning.m_frictionSlip = settings.grip;
    m.tuning.m_maxSuspensionForce = settings.mass * 9.81f * 4.0f;
    m.raycaster = std::make_unique<WheelRaycaster>(bulletWorld(world), *body);
    m.vehicle = std::make_unique<btRaycastVehicle>(m.tuning, body, m.raycaster.get());
    m.vehicle->setCoordinateSystem(0, 1, 2);  // x right, y up, z forward: the engine's own axes

    // The wheels hang from hard points in the body's frame; the ground point sits originHeight
    // below the body's origin.
    const btVector3 down(0, -1, 0), axle(-1, 0, 0);
    const float x = settings.track * 0.5f, z = settings.wheelBase * 0.5f;
    // Raised by the springs' sag under the car's weight, so the car rests with its ground point on
    // the ground (Bullet's spring force is stiffness x compression x chassis mass, per wheel).
    const float sag = 9.81f / (static_cast<float>(kWheelCount) * settings.suspensionStiffness);
    const float y = settings.wheelRadius + settings.suspensionRest - sag - settings.originHeight;
    const btVector3 points[kWheelCount] = {{-x, y, z}, {x, y, z}, {-x, y, -z}, {x, y, -z}};
    for (int i = 0; i < kWheelCount; ++i) {
        btWheelInfo& w = m.vehicle->addWheel(points[i], down, axle, settings.suspensionRest,
                                             settings.wheelRadius, m.tuning, i < 2);
        w.m_rollInfluence = settings.rollInfluence;
        w.m_wheelsDampingCompression = settings.suspensionCompression;
        w.m_wheelsDampingRelaxation = settings.suspensionRelaxation;
    }
    m.vehicle->resetSuspension();
    for (int i = 0; i < kWheelCount; ++i) m.vehicle->updateWheelTransform(i, false);
}

RaycastCar::~RaycastCar() = default;

bool RaycastCar::valid() const {
    return impl_->vehicle != nullptr;
}

bool RaycastCar::step(const CarInputs& inputs, float dt) {
    Impl& m = *impl_;
    if (!m.vehicle) return false;
    if (bulletBody(world_, chassis_) != m.body) {
        // The chassis went away (its object was destroyed): drop the vehicle before it is used.
        m.vehicle.reset();
        m.raycaster.reset();
        m.body = nullptr;
        return false;
    }
    if (world_.type(chassis_) != BodyType::Dynamic || !world_.isEnabled(chassis_) || !(dt > 0.0f))
        return true;

    command_ = computeDrive(settings_, inputs, forwardSpeed(), steer_, dt);
    steer_ = command_.steerAngle;
    btRaycastVehicle& v = *m.vehicle;
    const float steerRad = glm::radians(command_.steerAngle);
    for (int i = 0; i < kWheelCount; ++i) {
        const bool front = i < 2;
        v.setSteeringValue(front ? steerRad : 0.0f, i);
        v.applyEngineForce(front ? 0.0f : command_.engineForce, i);
        v.setBrake(front ? command_.frontBrake : command_.rearBrake, i);
        v.getWheelInfo(i).m_frictionSlip = front ? settings_.grip : command_.rearGrip;
    }
    const bool asked = inputs.acceleration > 0.0f || inputs.brake > 0.0f || inputs.steering != 0.0f;
    if (asked && world_.isSleeping(chassis_)) world_.wakeUp(chassis_);
    if (!world_.isSleeping(chassis_)) v.updateVehicle(dt);
    return true;
}

float RaycastCar::forwardSpeed() const {
    if (!valid()) return 0.0f;
    const glm::vec3 velocity = world_.velocity(chassis_);
    const glm::vec3 forward = world_.rotation(chassis_) * glm::vec3(0, 0, 1);
    return glm::dot(velocity, forward);
}

WheelPose RaycastCar::wheel(int index) const {
    WheelPose p;
    if (!valid() || index < 0 || index >= kWheelCount) return p;
    const btWheelInfo& w = impl_->vehicle->getWheelInfo(index);
    const btVector3& c = w.m_chassisConnectionPointCS;
    const float length = w.m_raycastInfo.m_suspensionLength;
    // Reported in the car's frame (origin on the ground point), as the wheel objects hang there.
    p.position = glm::vec3(c.x(), c.y() - length + settings_.originHeight, c.z());
    Impl::Turn& turn = impl_->turns[static_cast<size_t>(index)];
    const float steering = w.m_steering, spin = w.m_rotation;
    if (!turn.made || !sameBits(steering, turn.steering) || !sameBits(spin, turn.spin))
        turn = {steering, spin,
                glm::angleAxis(steering, glm::vec3(0, 1, 0)) * glm::angleAxis(spin, glm::vec3(1, 0, 0)), true};
    p.rotation = turn.rotation;
    p.grounded = w.m_raycastInfo.m_isInContact;
    return p;
}

int RaycastCar::wheelsOnGround() const {
    if (!valid()) return 0;
    int n = 0;
    for (int i = 0; i < kWheelCount; ++i)
        n += impl_->vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact ? 1 : 0;
    return n;
}

}  // namespace mb::vehicle
