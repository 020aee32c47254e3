// Contacts: which pairs Bullet tests, and the begin and end events of the pairs it found.

#include "engine/physics/PhysicsWorldImpl.h"

#include <algorithm>

namespace mb {

// Decides which broadphase pairs go to Bullet's narrow phase, then turns the manifolds into begin
// and end events. Once a step, collectContacts passes the touching part pairs to track, which
// stamps known entries of the shared `pairs` map and adds new ones; an entry left with an old
// stamp ends. Between steps, endContactsOf and remapParts edit the same map and queue their ends
// in pendingEnds. Both bodies count their tracked pairs, so an entry dropped for good goes through
// release before it is erased.
void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // Bullet's own flags first: they are at hand, our bodies would be a look-up per pair.
    if (pair.m_algorithm && o0->isStaticOrKinematicObject() && o1->isStaticOrKinematicObject()) {
        const Body* a = bodyOf(o0);
        const Body* b = bodyOf(o1);
        // The pair's algorithm keeps its manifold from an earlier test, so a resting trigger
        // contact still has points for collectContacts to find. A pair with no algorithm yet has
        // to be tested once.
        if (a && b && !a->dynamic() && !b->dynamic() && !a->moved && !b->moved) return;
    }
    ++static_cast<Dispatcher&>(dispatcher).tested;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Ends every tracked contact of `b` now; the events go out with the next step.
void PhysicsWorld::Impl::endContactsOf(Body& b) {
    if (b.pairs == 0) return;
    std::vector<std::pair<PairKey, ContactEvent>> ends;
    for (auto it = pairs.begin(); it != pairs.end();) {
        const Pair& p = it->second;
        if (p.a == b.id || p.b == b.id) {
            // `p` refers into the map entry, so endEvent and release must read it before the
            // erase.
            ends.emplace_back(it->first, endEvent(p));
            release(p);
            it = pairs.erase(it);
        } else {
            ++it;
        }
    }
    // Sorted by key, so the order of events does not hang on the map's iteration order.
    std::sort(ends.begin(), ends.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& e : ends) pendingEnds.push_back(e.second);
}

void PhysicsWorld::Impl::release(const Pair& p) {
    if (Body* a = get(p.a)) --a->pairs;
    if (Body* b = get(p.b)) --b->pairs;
}

// The user ids come from the pair as stored, not from the bodies, whose parts may have changed
// since. Normal and point keep their defaults.
ContactEvent PhysicsWorld::Impl::endEvent(const Pair& p) {
    ContactEvent e;
    e.phase = ContactEvent::Phase::End;
    e.kind = p.kind;
    e.a = p.a;
    e.b = p.b;
    e.userA = p.userA;
    e.userB = p.userB;
    return e;
}

// After a body's parts changed: contacts of parts that remain (same user id) carry on under
// their new part numbers; the others end.
void PhysicsWorld::Impl::remapParts(Body& b) {
    if (b.pairs == 0) return;
    std::vector<std::pair<PairKey, ContactEvent>> ends;
    std::vector<Pair> kept;
    for (auto it = pairs.begin(); it != pairs.end();) {
        // A copy, because the entry is erased below while the pair may live on in `kept`.
        Pair p = it->second;
        if (p.a != b.id && p.b != b.id) {
            ++it;
            continue;
        }
        const bool isA = p.a == b.id;
        const uint64_t user = isA ? p.userA : p.userB;
        int part = -1;
        if (!b.compound()) {
            if (user == b.userId) part = 0;
        } else {
            for (size_t i = 0; i < b.partUsers.size() && part < 0; ++i)
                if (b.partUsers[i] == user) part = static_cast<int>(i);
        }
        if (part < 0) {
            ends.emplace_back(it->first, endEvent(p));
            release(p);
        } else {
            (isA ? p.partA : p.partB) = part;
            kept.push_back(p);
        }
        it = pairs.erase(it);
    }
    // Put back only after the walk: if parts 0 and 1 trade places, the new key of one is the old
    // key of the other, and emplace would refuse it while that entry stood.
    for (const Pair& p : kept) pairs.emplace(pairKey(p.a, p.partA, p.b, p.partB), p);
    std::sort(ends.begin(), ends.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& e : ends) pendingEnds.push_back(e.second);
}

void PhysicsWorld::Impl::track(Body& b0, int p0, Body& b1, int p1, ContactEvent::Kind kind,
                               const btManifoldPoint& cp, std::vector<ContactEvent>& begins,
                               std::vector<std::pair<PairKey, ContactEvent>>& ends) {
    const PairKey key = pairKey(b0.id, p0, b1.id, p1);
    auto it = pairs.find(key);
    if (it != pairs.end()) {
        if (it->second.kind == kind) {
            // A known pair stays alive at whatever distance its manifold still reports; kBeginSlop
            // limits only new ones, so a contact hovering about that distance does not flicker.
            it->second.stamp = stepCount;
            return;
        }
        // A trigger switched on or off mid-contact: one kind of contact ends, the other may begin.
        ends.emplace_back(key, endEvent(it->second));
        release(it->second);
        pairs.erase(it);
    }
    if (cp.getDistance() > kBeginSlop) return;
    // The body with the lower index becomes `a`, whichever order Bullet used: indices 9 and 4 are
    // swapped, and the parts with them.
    const bool swap = b1.id.index < b0.id.index;
    Body& a = swap ? b1 : b0;
    Body& b = swap ? b0 : b1;
    const int pa = swap ? p1 : p0, pb = swap ? p0 : p1;
    pairs.emplace(key, Pair{a.id, b.id, pa, pb, a.userOf(pa), b.userOf(pb), kind, stepCount});
    ++a.pairs;
    ++b.pairs;
    ContactEvent e;
    e.phase = ContactEvent::Phase::Begin;
    e.kind = kind;
    e.a = a.id;
    e.b = b.id;
    e.userA = a.userOf(pa);
    e.userB = b.userOf(pb);
    // Bullet's normal points from body1 to body0.
    const glm::vec3 normal = toGlm(cp.m_normalWorldOnB);
    // Either way the event's normal points from its `b` to its `a`.
    e.normal = swap ? -normal : normal;
    // Halfway between the two surfaces: at distance -0.02 the point on body1 moves 0.01 against
    // the normal.
    e.point = toGlm(cp.getPositionWorldOnB() + cp.m_normalWorldOnB * (cp.getDistance() * 0.5f));
    begins.push_back(e);
}

void PhysicsWorld::Impl::collectContacts() {
    // Raised before any track call, so that stamps of this step differ from all older ones.
    ++stepCount;
    std::vector<ContactEvent> begins;
    std::vector<std::pair<PairKey, ContactEvent>> ends;
    struct Group {
        int partA, partB, deepest;
    };
    std::vector<Group> groups;
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        // A manifold can outlast the touch; without points it stamps nothing, and its pair ends
        // below.
        if (points == 0) continue;
        Body* b0 = bodyOf(m->getBody0());
        Body* b1 = bodyOf(m->getBody1());
        if (!b0 || !b1) continue;
        const auto kind =
            (b0->trigger || b1->trigger) ? ContactEvent::Kind::Trigger : ContactEvent::Kind::Collision;
        if (kind == ContactEvent::Kind::Collision && !b0->dynamic() && !b1->dynamic()) continue;
        if (!b0->multiPart() && !b1->multiPart()) {
            int deepest = 0;
            for (int k = 1; k < points; ++k)
                if (m->getContactPoint(k).getDistance() < m->getContactPoint(deepest).getDistance())
                    deepest = k;
            track(*b0, 0, *b1, 0, kind, m->getContactPoint(deepest), begins, ends);
            continue;
        }
        // The points of one manifold may belong to several pairs of parts of compound bodies.
        groups.clear();
        // Distances -0.01 and -0.02 on parts (0, 2), then 0 on (1, 2), make two groups, with
        // deepest points 1 and 2.
        for (int k = 0; k < points; ++k) {
            const btManifoldPoint& cp = m->getContactPoint(k);
            const int p0 = b0->partOf(cp.m_index0), p1 = b1->partOf(cp.m_index1);
            auto g = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& x) { return x.partA == p0 && x.partB == p1; });
            if (g == groups.end())
                groups.push_back({p0, p1, k});
            else if (cp.getDistance() < m->getContactPoint(g->deepest).getDistance())
                g->deepest = k;
        }
        for (const Group& g : groups)
            track(*b0, g.partA, *b1, g.partB, kind, m->getContactPoint(g.deepest), begins, ends);
    }
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (it->second.stamp != stepCount) {
            ends.emplace_back(it->first, endEvent(it->second));
            release(it->second);
            it = pairs.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(ends.begin(), ends.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    // Ends go first, so a pair that changed kind is seen to end before it begins again.
    for (auto& e : ends) events.push_back(e.second);
    events.insert(events.end(), begins.begin(), begins.end());
}

const std::vector<ContactEvent>& PhysicsWorld::events() const {
    return impl_->events;
}

// The swap empties the queue, so a second call returns nothing until more ends are queued.
std::vector<ContactEvent> PhysicsWorld::takeQueuedEnds() {
    std::vector<ContactEvent> out;
    out.swap(impl_->pendingEnds);
    return out;
}

}  // namespace mb
