/*
 * Checks that an engine can be built and a created object keeps its name.
 */
#include "engine/Engine.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { mb::Engine e; auto* o = mb::GameObject::Create("a"); EXPECT_EQ(o->name, "a"); }
