#pragma once
// The drawing core's shadows of the directional light: one depth map a frame, seen from the light over the
// casters' bounds, and what a receiver needs to read it (the matrix, the filter, the biases), with the answer
// to "can a shadow fall anywhere in this box?" that lets the core shade only the parts of a surface a
// shadow can reach with the map's lookups. Part of the GL backend: only its own .cpp files include this
// header (it brings in the GL header).
#include "platform/render/GlApi.h"

#include <array>
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Result.h"
#include "platform/render/GlMeshes.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/RenderFrame.h"

namespace pw::gl {

// The shadow map's texture units, its depth and its casters' cover; pictures use unit 0.
inline constexpr GLint kShadowUnit = 1;
inline constexpr GLint kShadowMaskUnit = 2;

class ShadowMap {
 public:
  using MeshOf = std::function<const GpuMesh*(const DrawItem&)>;

  static Result<ShadowMap> Create(GlDialect dialect);
  ShadowMap() = default;
  ShadowMap(ShadowMap&& other) noexcept;
  ShadowMap& operator=(ShadowMap&& other) noexcept;
  ShadowMap(const ShadowMap&) = delete;
  ShadowMap& operator=(const ShadowMap&) = delete;
  ~ShadowMap();

  static bool Casts(const DrawItem& item) {
    return item.material.castsShadow && !item.material.transparent && !item.material.shadowCatcher;
  }

  // Draws the map of this frame's casters for a light travelling along the unit lightDirection, into the
  // map's own framebuffer (the caller binds its target again after). lightColor (linear) and the ambient
  // coefficients as the lit shader takes them give a shadow catcher's darkness. Leaves no map (Drawn()
  // false) when the frame's shadows are off, nothing casts or the light is at or below the horizon.
  void Draw(const RenderFrame& frame, glm::vec3 lightDirection, glm::vec3 lightColor,
            const std::array<glm::vec3, 9>& ambient, const MeshOf& meshOf);
  bool Drawn() const { return _drawn; }
  // Binds the map's textures to their units, made (empty) when no map was drawn yet: a sampler in a
  // program names one either way.
  void Bind();

  // Whether some caster's shadow can reach into the box lo..hi of a model's own frame (under `model`): the
  // box, as the light sees it, overlaps a caster's footprint grown by the reach of a lookup (a floor's,
  // reading the cover, or a depth comparison's), and the caster is nearer the light than the box's far side.
  bool Reaches(const glm::mat4& model, glm::vec3 lo, glm::vec3 hi, bool floor = false) const;
  // Whether the box lo..hi of a plane (a model's x/z, facing its y) lies under every caster whose shadow
  // reaches it, seen from the light: the casters' blurred cover then says how much light it gets, with no
  // depth to compare (one lookup instead of the comparisons' several).
  bool AllAbove(const glm::mat4& model, glm::vec3 lo, glm::vec3 hi) const;

  const glm::mat4& Matrix() const { return _matrix; }  // world to the map's 0..1 cube
  glm::vec3 Filter() const { return _filter; }  // the filter's radius in map coordinates, the depth bias
  float NormalOffset() const { return _normalOffset; }  // world units a lookup moves off its surface
  float Strength() const { return _strength; }
  float CastDarkness() const { return _castDarkness; }  // a catcher's darkness in full shadow

 private:
  struct Caster {
    glm::vec3 lo{0.0f}, hi{0.0f};            // as the light sees it
    glm::vec3 worldLo{0.0f}, worldHi{0.0f};  // in the world
  };
  static bool Overlaps(const Caster& caster, glm::vec3 boxLo, glm::vec3 boxHi, glm::vec2 reach);
  void Free();
  void EnsureTexture(int size);
  void EnsureMultisampled(int size);
  void FreeMultisampled();

  GLuint _program = 0;
  GLint _model = -1;
  GLint _lightViewProjection = -1;
  GLuint _framebuffer = 0;
  GLuint _texture = 0;
  GLuint _mask = 0;
  GLuint _multisampled = 0;  // where the casters are drawn, resolved into the map's framebuffer
  GLuint _multisampledColor = 0;
  GLuint _multisampledDepth = 0;
  int _size = 0;
  GLint _maxSize = 4096;

  bool _drawn = false;
  glm::vec3 _lightDirection{0.0f, -1.0f, 0.0f};
  glm::mat4 _lightView{1.0f};
  glm::mat4 _matrix{1.0f};
  glm::vec3 _filter{0.0f};
  float _normalOffset = 0.0f;
  float _strength = 0.0f;
  float _castDarkness = 0.0f;
  glm::vec2 _reach{0.0f};       // a depth lookup's reach in light-space units, beyond a footprint
  glm::vec2 _floorReach{0.0f};  // a floor's
  std::vector<Caster> _casters;
};

}  // namespace pw::gl
