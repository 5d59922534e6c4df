/*
 * Describes the render components to a class registry. Each Describe call gives a class name, the
 * name of its base and a chain of fields, every field a string paired with a pointer to a public
 * member. Fields shared by renderers are listed once, under Renderer, and SpriteRenderer and
 * MeshRenderer name it as their base instead of repeating them. The strings are separate from the
 * C++ identifiers, so the compiler will not notice if the two drift apart.
 */
#include "platform/render/render_classes.h"

#include "platform/core/class_builder.h"
#include "platform/render/animator.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/text_mesh.h"

namespace engine {

void RegisterRenderClasses(ClassRegistry& registry) {
  // Camera stands for the whole set: it is the first class described below, so finding it means an
  // earlier call has been here. Were Camera described by other code beforehand, everything below
  // would be skipped.
  if (registry.Find<Camera>() != nullptr) return;

  Describe<Camera>(registry, "Camera", "Component")
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("rect", &Camera::rect)
      .Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("clearFlags", &Camera::clearFlags)
      .Field("backgroundColor", &Camera::backgroundColor);

  Describe<Light>(registry, "Light", "Component")
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("ambient", &Light::ambient);

  // The private own_ has no entry. A copy made by material() still shows up through
  // sharedMaterial, which then points at it.
  Describe<Renderer>(registry, "Renderer", "Component")
      .Field("sortingOrder", &Renderer::sortingOrder)
      .Field("sortingLayerName", &Renderer::sortingLayerName)
      .Field("sharedMaterial", &Renderer::sharedMaterial);

  Describe<SpriteRenderer>(registry, "SpriteRenderer", "Renderer")
      .Field("sprite", &SpriteRenderer::sprite)
      .Field("color", &SpriteRenderer::color)
      .Field("flipX", &SpriteRenderer::flipX)
      .Field("flipY", &SpriteRenderer::flipY);

  Describe<MeshRenderer>(registry, "MeshRenderer", "Renderer").Field("mesh", &MeshRenderer::mesh);

  // TextMesh derives from Component, not Renderer, so it has no sorting or material fields here.
  Describe<TextMesh>(registry, "TextMesh", "Component")
      .Field("text", &TextMesh::text)
      .Field("color", &TextMesh::color)
      .Field("fontSize", &TextMesh::fontSize)
      .Field("characterSize", &TextMesh::characterSize);

  // Only the settings are described. The playback state (playing_, paused_, time_) and the live
  // particles are left out, and a setting added to ParticleSystem needs its own line here to be
  // included.
  Describe<ParticleSystem>(registry, "ParticleSystem", "Component")
      .Field("loop", &ParticleSystem::loop)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("duration", &ParticleSystem::duration)
      .Field("rateOverTime", &ParticleSystem::rateOverTime)
      .Field("maxParticles", &ParticleSystem::maxParticles)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("startSpeed", &ParticleSystem::startSpeed)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("coneAngle", &ParticleSystem::coneAngle)
      .Field("gravity", &ParticleSystem::gravity)
      .Field("startColor", &ParticleSystem::startColor)
      .Field("endColor", &ParticleSystem::endColor)
      .Field("endSizeScale", &ParticleSystem::endSizeScale)
      .Field("seed", &ParticleSystem::seed);

  Describe<Animator>(registry, "Animator", "Component")
      .Field("clips", &Animator::clips)
      .Field("speed", &Animator::speed);
}

}  // namespace engine
