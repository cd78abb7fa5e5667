#include "platform/render/GlShadows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/GlShaders.h"

namespace pw::gl {
namespace {

// Shadows are drawn only for a light this far above a surface's horizon at least (its direction's y).
constexpr float kMinLightHeight = 0.05f;

// The corners of lo..hi under `toLight`, as one box in light space; false when none is finite.
bool LightBox(const glm::mat4& toLight, glm::vec3 lo, glm::vec3 hi, glm::vec3& outLo, glm::vec3& outHi) {
  outLo = glm::vec3(std::numeric_limits<float>::max());
  outHi = glm::vec3(std::numeric_limits<float>::lowest());
  for (int corner = 0; corner < 8; ++corner) {
    const glm::vec3 p((corner & 1) != 0 ? hi.x : lo.x, (corner & 2) != 0 ? hi.y : lo.y,
                      (corner & 4) != 0 ? hi.z : lo.z);
    const glm::vec3 q(toLight * glm::vec4(p, 1.0f));
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) continue;
    outLo = glm::min(outLo, q);
    outHi = glm::max(outHi, q);
  }
  return outLo.x <= outHi.x;
}

}  // namespace

Result<ShadowMap> ShadowMap::Create(GlDialect dialect) {
  auto program = LinkProgram(dialect, "shadow depth", kDepthVertex, kDepthFragment);
  if (!program) return Result<ShadowMap>::Fail(program.error());
  ShadowMap map;
  map._program = *program;
  map._model = glGetUniformLocation(*program, "uModel");
  map._lightViewProjection = glGetUniformLocation(*program, "uLightViewProjection");
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &map._maxSize);
  return map;
}

ShadowMap::ShadowMap(ShadowMap&& other) noexcept {
  *this = std::move(other);
}

ShadowMap& ShadowMap::operator=(ShadowMap&& other) noexcept {
  if (this == &other) return *this;
  Free();
  _program = std::exchange(other._program, 0);
  _framebuffer = std::exchange(other._framebuffer, 0);
  _multisampled = std::exchange(other._multisampled, 0);
  _multisampledColor = std::exchange(other._multisampledColor, 0);
  _multisampledDepth = std::exchange(other._multisampledDepth, 0);
  _texture = std::exchange(other._texture, 0);
  _mask = std::exchange(other._mask, 0);
  _model = other._model;
  _lightViewProjection = other._lightViewProjection;
  _size = std::exchange(other._size, 0);
  _maxSize = other._maxSize;
  return *this;
}

ShadowMap::~ShadowMap() {
  Free();
}

void ShadowMap::Free() {
  if (_program != 0) glDeleteProgram(_program);
  if (_framebuffer != 0) glDeleteFramebuffers(1, &_framebuffer);
  FreeMultisampled();
  if (_texture != 0) glDeleteTextures(1, &_texture);
  if (_mask != 0) glDeleteTextures(1, &_mask);
  _program = _framebuffer = _texture = _mask = 0;
  _size = 0;
}

void ShadowMap::FreeMultisampled() {
  if (_multisampled != 0) glDeleteFramebuffers(1, &_multisampled);
  for (GLuint* buffer : {&_multisampledColor, &_multisampledDepth})
    if (*buffer != 0) glDeleteRenderbuffers(1, buffer);
  _multisampled = _multisampledColor = _multisampledDepth = 0;
}

void ShadowMap::EnsureMultisampled(int size) {
  // The casters are drawn multisampled and resolved into the map and its cover: the cover's edges then fade
  // over a texel rather than step, and a thin caster is not lost between texels.
  FreeMultisampled();
  GLint most = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &most);
  const GLsizei samples = std::min(4, static_cast<int>(most));
  if (samples < 2) return;
  glGenRenderbuffers(1, &_multisampledColor);
  glBindRenderbuffer(GL_RENDERBUFFER, _multisampledColor);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_R8, size, size);
  glGenRenderbuffers(1, &_multisampledDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, _multisampledDepth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, size, size);
  glGenFramebuffers(1, &_multisampled);
  glBindFramebuffer(GL_FRAMEBUFFER, _multisampled);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _multisampledColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _multisampledDepth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) FreeMultisampled();
}

void ShadowMap::EnsureTexture(int size) {
  if (_texture != 0 && _size == size) return;
  if (_texture == 0) glGenTextures(1, &_texture);
  if (_framebuffer == 0) glGenFramebuffers(1, &_framebuffer);
  glActiveTexture(GL_TEXTURE0 + kShadowUnit);
  glBindTexture(GL_TEXTURE_2D, _texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
               nullptr);
  // Linear comparison: each lookup answers with the four nearest texels' share in the light.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  // The casters' cover, beside their depth, for the floors that every caster stands above: read through
  // the linear filter, its edge fades over a texel.
  if (_mask == 0) glGenTextures(1, &_mask);
  glActiveTexture(GL_TEXTURE0 + kShadowMaskUnit);
  glBindTexture(GL_TEXTURE_2D, _mask);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glActiveTexture(GL_TEXTURE0);
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _texture, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _mask, 0);
  const GLenum colour = GL_COLOR_ATTACHMENT0;
  glDrawBuffers(1, &colour);
  if (size > 1) EnsureMultisampled(size);
  _size = size;
}

void ShadowMap::Bind() {
  if (_texture == 0) EnsureTexture(1);
  glActiveTexture(GL_TEXTURE0 + kShadowUnit);
  glBindTexture(GL_TEXTURE_2D, _texture);
  glActiveTexture(GL_TEXTURE0 + kShadowMaskUnit);
  glBindTexture(GL_TEXTURE_2D, _mask);
  glActiveTexture(GL_TEXTURE0);
}

void ShadowMap::Draw(const RenderFrame& frame, glm::vec3 lightDirection, glm::vec3 lightColor,
                     const std::array<glm::vec3, 9>& ambient, const MeshOf& meshOf) {
  _drawn = false;
  _casters.clear();
  const ShadowSettings& settings = frame.shadows;
  if (!settings.enabled || !(-lightDirection.y >= kMinLightHeight)) return;
  const glm::vec3 up = std::abs(lightDirection.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  _lightView = glm::lookAtRH(glm::vec3(0.0f), lightDirection, up);
  _lightDirection = lightDirection;
  // The casters' footprints, and their bounds: the light looks at these only, so the map's texels all fall
  // where shadows can be. A point outside the map is in the light: nothing between it and the light casts.
  glm::vec3 lo(std::numeric_limits<float>::max());
  glm::vec3 hi(std::numeric_limits<float>::lowest());
  for (const DrawItem& item : frame.items) {
    if (!Casts(item)) continue;
    const GpuMesh* mesh = meshOf(item);
    if (mesh == nullptr || mesh->indexCount == 0) continue;
    Caster caster;
    if (!LightBox(_lightView * item.model, mesh->boundsMin, mesh->boundsMax, caster.lo, caster.hi)) continue;
    if (!LightBox(item.model, mesh->boundsMin, mesh->boundsMax, caster.worldLo, caster.worldHi)) continue;
    lo = glm::min(lo, caster.lo);
    hi = glm::max(hi, caster.hi);
    _casters.push_back(caster);
  }
  if (_casters.empty()) return;
  const int size = std::clamp(settings.mapSize, 256, std::min(4096, static_cast<int>(_maxSize)));
  const float softness = std::isfinite(settings.softness) ? std::clamp(settings.softness, 0.0f, 8.0f) : 1.5f;
  const glm::vec2 extent = glm::max(glm::vec2(hi - lo), glm::vec2(1e-3f));
  const glm::vec2 margin = extent * ((softness + 2.0f) / static_cast<float>(size));
  const glm::vec2 from = glm::vec2(lo) - margin;
  const glm::vec2 to = glm::vec2(hi) + margin;
  // The light looks down its -z: the nearest caster has the largest z.
  const float pad = 0.01f + 0.01f * (hi.z - lo.z);
  const float nearPlane = -hi.z - pad;
  const float farPlane = -lo.z + pad;
  const glm::mat4 lightViewProjection =
      glm::orthoRH_NO(from.x, to.x, from.y, to.y, nearPlane, farPlane) * _lightView;
  const glm::mat4 toUnitCube =
      glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
  const glm::vec2 texel = (to - from) / static_cast<float>(size);

  EnsureTexture(size);
  glBindFramebuffer(GL_FRAMEBUFFER, _multisampled != 0 ? _multisampled : _framebuffer);
  glViewport(0, 0, size, size);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
  // Each caster's depth a little behind itself, by its slope: a surface the light falls on does not
  // shadow itself.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 4.0f);
  glUseProgram(_program);
  glUniformMatrix4fv(_lightViewProjection, 1, GL_FALSE, glm::value_ptr(lightViewProjection));
  for (const DrawItem& item : frame.items) {
    if (!Casts(item)) continue;
    const GpuMesh* mesh = meshOf(item);
    if (mesh == nullptr || mesh->indexCount == 0) continue;
    glUniformMatrix4fv(_model, 1, GL_FALSE, glm::value_ptr(item.model));
    glBindVertexArray(mesh->vao);
    glDrawElements(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  if (_multisampled != 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _multisampled);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _framebuffer);
    glBlitFramebuffer(0, 0, size, size, 0, 0, size, size, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
  }

  _drawn = true;
  _matrix = toUnitCube * lightViewProjection;
  _filter = {softness / static_cast<float>(size), softness / static_cast<float>(size),
             0.002f / (farPlane - nearPlane)};
  _normalOffset = 1.5f * std::max(texel.x, texel.y);
  // A depth lookup reaches the filter's radius and the normal offset's sideways share beyond its point; a
  // floor's, the cover's blur at the level it reads (two texels of it).
  _reach = texel * (softness + 2.0f) + glm::vec2(4.0f * _normalOffset);
  _floorReach = texel * 1.5f;
  _strength = std::isfinite(settings.strength) ? std::clamp(settings.strength, 0.0f, 1.0f) : 0.8f;
  // On a floor (facing up), a full shadow takes this share of what it receives away: the light's share.
  auto luminance = [](glm::vec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; };
  const float sun = std::max(luminance(lightColor) * -lightDirection.y, 0.0f);
  const float sky = std::max(luminance(ambient[0] + ambient[1] - ambient[6] - ambient[8]), 0.0f);
  _castDarkness = sun + sky > 1e-6f ? _strength * sun / (sun + sky) : 0.0f;
}

bool ShadowMap::Reaches(const glm::mat4& model, glm::vec3 lo, glm::vec3 hi, bool floor) const {
  if (!_drawn) return false;
  glm::vec3 boxLo, boxHi;
  if (!LightBox(_lightView * model, lo, hi, boxLo, boxHi)) return true;
  const glm::vec2 reach = floor ? _floorReach : _reach;
  for (const Caster& caster : _casters)
    if (Overlaps(caster, boxLo, boxHi, reach)) return true;
  return false;
}

bool ShadowMap::Overlaps(const Caster& caster, glm::vec3 boxLo, glm::vec3 boxHi, glm::vec2 reach) {
  if (caster.hi.z <= boxLo.z) return false;  // wholly beyond the box, seen from the light
  if (caster.lo.x - reach.x > boxHi.x || caster.hi.x + reach.x < boxLo.x) return false;
  return !(caster.lo.y - reach.y > boxHi.y || caster.hi.y + reach.y < boxLo.y);
}

bool ShadowMap::AllAbove(const glm::mat4& model, glm::vec3 lo, glm::vec3 hi) const {
  if (!_drawn) return true;
  // The plane's normal, toward the light; a plane the light does not reach from above is no floor.
  glm::vec3 normal = glm::transpose(glm::inverse(glm::mat3(model))) * glm::vec3(0.0f, 1.0f, 0.0f);
  const float length = glm::length(normal);
  if (!(length > 1e-6f)) return false;
  normal /= length;
  if (glm::dot(normal, _lightDirection) > 0.0f) normal = -normal;
  const glm::vec3 origin(model[3]);
  glm::vec3 boxLo, boxHi;
  if (!LightBox(_lightView * model, lo, hi, boxLo, boxHi)) return false;
  constexpr float kTouching = 0.001f;  // a caster standing on the floor still stands above it
  for (const Caster& caster : _casters) {
    if (!Overlaps(caster, boxLo, boxHi, _reach)) continue;
    for (int corner = 0; corner < 8; ++corner) {
      const glm::vec3 p((corner & 1) != 0 ? caster.worldHi.x : caster.worldLo.x,
                        (corner & 2) != 0 ? caster.worldHi.y : caster.worldLo.y,
                        (corner & 4) != 0 ? caster.worldHi.z : caster.worldLo.z);
      if (glm::dot(p - origin, normal) < -kTouching) return false;
    }
  }
  return true;
}

}  // namespace pw::gl
