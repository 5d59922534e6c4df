#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/coin_collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/sphere_collider.h"
#include "support/test_engine.h"

namespace engine::testing {

// Records the physics events its object receives, in order, into a shared log.
class EventRecorder : public Component {
 public:
  struct Entry {
    std::string kind;  // "enter", "exit", "contact"
    int self;          // this object's instance id
    int other;         // the other collider's object id
  };
  std::vector<Entry>* log = nullptr;
  int enters = 0, exits = 0, contacts = 0;
  std::vector<Collision> collisions;

  void OnTriggerEnter(Collider& other) override {
    ++enters;
    Record("enter", other.sceneObject().instanceId());
  }
  void OnTriggerExit(Collider& other) override {
    ++exits;
    Record("exit", other.sceneObject().instanceId());
  }
  void OnCollisionEnter(const Collision& c) override {
    ++contacts;
    collisions.push_back(c);
    Record("contact", c.sceneObject->instanceId());
  }

 private:
  void Record(const char* kind, int other) {
    if (log != nullptr) log->push_back({kind, sceneObject().instanceId(), other});
  }
};

// An engine with helpers that build the usual bodies.
class PhysicsTest : public ::testing::Test {
 protected:
  explicit PhysicsTest(EngineConfig config = {}) : test_(std::move(config)) {}

  Engine& engine() { return *test_; }
  PhysicsWorld& world() { return test_->Service<PhysicsWorld>(); }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) test_->Step(0.02);
  }

  // A static box; its top face at y = top when placed with MakeFloor.
  SceneObject& MakeStaticBox(const std::string& name, Vector3 position, Vector3 size) {
    SceneObject& o = test_->CreateObject(name);
    o.transform().SetPosition(position);
    o.AddComponent<BoxCollider>().SetSize(size);
    return o;
  }
  SceneObject& MakeFloor(float top = 0.0f, float width = 40.0f) {
    return MakeStaticBox("Floor", {0, top - 0.5f, 0}, {width, 1.0f, width});
  }
  SceneObject& MakeDynamicBox(const std::string& name, Vector3 position, Vector3 size,
                              float mass = 1.0f) {
    SceneObject& o = test_->CreateObject(name);
    o.transform().SetPosition(position);
    o.AddComponent<BoxCollider>().SetSize(size);
    o.AddComponent<PhysicsBody>().SetMass(mass);
    return o;
  }
  SceneObject& MakeSphere(const std::string& name, Vector3 position, float radius) {
    SceneObject& o = test_->CreateObject(name);
    o.transform().SetPosition(position);
    o.AddComponent<SphereCollider>().SetRadius(radius);
    o.AddComponent<PhysicsBody>();
    return o;
  }
  // A coin of the table's size, with the CCD settings the table uses against tunnelling.
  SceneObject& MakeCoin(const std::string& name, Vector3 position, bool ccd = true) {
    SceneObject& o = test_->CreateObject(name);
    o.transform().SetPosition(position);
    auto& c = o.AddComponent<CoinCollider>();
    c.SetRadius(0.35f);
    c.SetHeight(0.1f);
    auto& b = o.AddComponent<PhysicsBody>();
    b.SetMass(0.01f);
    if (ccd) {
      b.SetCcdMotionThreshold(0.05f);
      b.SetCcdSweptSphereRadius(0.04f);
    }
    return o;
  }

  TestEngine test_;
};

}  // namespace engine::testing
