#include "platform/render/GlShaders.h"

#include <array>
#include <string>

namespace pw::gl {

constexpr std::string_view kPrefixEs = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
constexpr std::string_view kPrefixCore = "#version 330 core\n";

constexpr std::string_view kShadowedDefine = "#define SHADOWED 1\n";
constexpr std::string_view kBakedOnlyDefine = "#define BAKED_ONLY 1\n";
constexpr std::string_view kGroundDefine = "#define GROUND 1\n";

constexpr std::string_view kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
uniform int uMode;
uniform vec3 uCameraPosition;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uSh[9];
uniform vec4 uColor;
#ifdef SHADOWED
uniform mat4 uShadowMatrix;
uniform float uNormalOffset;  // a receiver's point is looked up this far off its surface: no self-shadowing
uniform float uShadowStrength;
out vec3 vLitFactor;     // in the light
out vec3 vShadedFactor;  // in full shadow
out vec3 vShadow;
#else
out vec3 vFactor;
#endif
out vec2 vUv;

vec3 Encode(vec3 linear) {
  return mix(linear * 12.92, 1.055 * pow(linear, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), linear));
}

vec3 Ambient(vec3 n) {
  return uSh[0]
       + uSh[1] * n.y + uSh[2] * n.z + uSh[3] * n.x
       + uSh[4] * (n.x * n.y) + uSh[5] * (n.y * n.z) + uSh[6] * (3.0 * n.z * n.z - 1.0)
       + uSh[7] * (n.x * n.z) + uSh[8] * (n.x * n.x - n.y * n.y);
}

void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vec3 n = normalize(uNormalMatrix * aNormal);
  // Two-sided: a face seen from behind is lit as its back.
  if (dot(n, uCameraPosition - world.xyz) < 0.0) n = -n;
#ifdef SHADOWED
  // Lit items only: the factor in the light and in full shadow, where the shadow takes its share of the sun
  // alone; the pixel blends the two by its visibility. Blending the encoded factors rather than the light
  // is exact in the light and in full shadow and a shade brighter in the soft edge, and it spares every pixel
  // the encoding.
  vec3 sun = uLightColor * max(dot(n, uToLight), 0.0);
  vec3 ambient = max(Ambient(n), vec3(0.0));
  vLitFactor = Encode(max(uColor.rgb * (ambient + sun), vec3(0.0)));
  vShadedFactor = Encode(max(uColor.rgb * (ambient + sun * (1.0 - uShadowStrength)), vec3(0.0)));
#ifdef GROUND
  vShadow = (uShadowMatrix * world).xyz;
#else
  // Off the surface by more where the light grazes it: a lookup beside the point then still compares
  // against the surface itself from further away.
  float facing = max(dot(n, uToLight), 0.05);
  float slope = clamp(sqrt(1.0 - facing * facing) / facing, 1.0, 4.0);
  vShadow = (uShadowMatrix * vec4(world.xyz + n * (uNormalOffset * slope), 1.0)).xyz;
#endif
#else
  vec3 light = uMode == 0 ? uLightColor * max(dot(n, uToLight), 0.0) + max(Ambient(n), vec3(0.0)) : vec3(1.0);
  // The linear tint times the light, sRGB-encoded (brighter than white where the light is).
  vFactor = Encode(max(uColor.rgb * light, vec3(0.0)));
#endif
  vUv = aUv;
  gl_Position = uViewProjection * world;
}
)";

// How much of the light reaches a point, from the shadow map: 1 in the light, 0 in full shadow. Four
// comparisons on a disc of the filter's radius, each blending the four nearest texels' answers (the map's
// linear comparison filter), so a shadow's edge fades over a few texels instead of stepping. Outside the map
// nothing casts, and a point beyond its far plane compares as lying on it. A floor under every caster that
// reaches it (GROUND) needs no depth: how much of the casters' cover lies over the point is how much light
// it misses, one filtered lookup of a byte (the cover was drawn multisampled, so its edges fade).
constexpr std::string_view kShadowSampling = R"(
uniform highp sampler2DShadow uShadowMap;
uniform sampler2D uShadowMask;
uniform vec3 uShadowFilter;  // xy: the filter's radius in map coordinates; z: the depth bias
float GroundVisibility(vec3 c) {
  if (c.x <= 0.0 || c.y <= 0.0 || c.x >= 1.0 || c.y >= 1.0) return 1.0;
  return 1.0 - textureLod(uShadowMask, c.xy, 0.0).r;
}
float SunVisibility(vec3 c) {
  if (c.x <= 0.0 || c.y <= 0.0 || c.x >= 1.0 || c.y >= 1.0) return 1.0;
  float depth = min(c.z, 1.0) - uShadowFilter.z;
  vec2 r = uShadowFilter.xy;
  float lit = texture(uShadowMap, vec3(c.xy + vec2(-0.94, -0.34) * r, depth))
            + texture(uShadowMap, vec3(c.xy + vec2(0.34, -0.94) * r, depth))
            + texture(uShadowMap, vec3(c.xy + vec2(0.94, 0.34) * r, depth))
            + texture(uShadowMap, vec3(c.xy + vec2(-0.34, 0.94) * r, depth));
  return lit * 0.25;
}
)";

// The light a surface receives (the sun and the ambient probe, or none when unlit) depends only on its
// normal, so it is worked out per vertex: exact for flat faces, smoothly interpolated over curved ones.
// The tint arrives linear with its alpha apart. Pictures are stored sRGB, premultiplied, and lit in sRGB:
// the picture's colour times the sRGB-encoded light and tint, which for a power curve is the same as
// lighting in linear and encoding after; the sRGB curve's straight foot makes it differ by at most
// two or three 8-bit steps at usual light, and it spares every pixel a decode and an encode. The output
// is sRGB, premultiplied. A surface that receives shadows (SHADOWED) blends its factors in the light and in
// full shadow by its visibility, per pixel.
constexpr std::string_view kLitFragment = R"(
#ifdef SHADOWED
in vec3 vLitFactor;
in vec3 vShadedFactor;
in vec3 vShadow;
#else
in vec3 vFactor;
#endif
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform int uOpaque;
layout(location = 0) out vec4 oColor;

void main() {
#ifdef GROUND
  vec3 vFactor = mix(vShadedFactor, vLitFactor, GroundVisibility(vShadow));
#elif defined(SHADOWED)
  vec3 vFactor = mix(vShadedFactor, vLitFactor, SunVisibility(vShadow));
#endif
  vec4 t = texture(uTexture, vUv);
  if (uOpaque == 1) {
    oColor = vec4(t.a > 0.0 ? t.rgb / t.a * vFactor : vec3(0.0), 1.0);
  } else {
    // Light brighter than white saturates the colour, never the alpha: the premultiplied colour stops at it.
    oColor = vec4(min(t.rgb * vFactor, vec3(t.a)), t.a) * uColor.a;
  }
}
)";

// The shadow map's pass: depth only, from the light.
constexpr std::string_view kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uLightViewProjection;
void main() {
  gl_Position = uLightViewProjection * (uModel * vec4(aPosition, 1.0));
}
)";

// It also marks the casters' cover, for the floors under them.
constexpr std::string_view kDepthFragment = R"(
layout(location = 0) out vec4 oCover;
void main() {
  oCover = vec4(1.0);
}
)";

// A shadow catcher: only darkness, premultiplied, in its colour. Its picture's alpha is the darkness baked
// into it; the cast shadow adds uCastDarkness where the light does not reach (none in BAKED_ONLY, the
// variant for the parts no shadow reaches, which reads no map).
constexpr std::string_view kCatcherVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat4 uShadowMatrix;
out vec3 vShadow;
out vec2 vUv;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vShadow = (uShadowMatrix * world).xyz;
  vUv = aUv;
  gl_Position = uViewProjection * world;
}
)";

constexpr std::string_view kCatcherFragment = R"(
in vec3 vShadow;
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform float uBaked;         // 1 with a picture, 0 without
uniform float uCastDarkness;
layout(location = 0) out vec4 oColor;
void main() {
  float baked = uBaked * texture(uTexture, vUv).a;
#ifdef BAKED_ONLY
  float shade = 0.0;
#elif defined(GROUND)
  float shade = uCastDarkness * (1.0 - GroundVisibility(vShadow));
#else
  float shade = uCastDarkness * (1.0 - SunVisibility(vShadow));
#endif
  float a = clamp(uColor.a * (1.0 - (1.0 - baked) * (1.0 - shade)), 0.0, 1.0);
  oColor = vec4(clamp(uColor.rgb, 0.0, 1.0) * a, a);
}
)";

// The room stands in for the camera picture: flat sRGB colours with a fixed shade per orientation and tile
// lines on the floor, not lit by the virtual light. Kept apart from the lit shader because it covers most
// of the screen every frame and so has to be cheap: the shade is worked out per vertex (the surfaces are
// flat), and only the floor's program draws tile lines.
constexpr std::string_view kRoomVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
uniform float uTileSize;
out float vShade;
out vec2 vTile;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vShade = 0.8 + 0.2 * abs(normalize(uNormalMatrix * aNormal).y);
  vTile = world.xz / max(uTileSize, 1e-6);
  gl_Position = uViewProjection * world;
}
)";

constexpr std::string_view kRoomFragment = R"(
in float vShade;
uniform vec4 uColor;
layout(location = 0) out vec4 oColor;
void main() {
  oColor = vec4(uColor.rgb * vShade, 1.0);
}
)";

constexpr std::string_view kRoomTiledFragment = R"(
in float vShade;
in vec2 vTile;
uniform vec4 uColor;
layout(location = 0) out vec4 oColor;
void main() {
  vec2 d = abs(fract(vTile - 0.5) - 0.5) / max(fwidth(vTile), vec2(1e-6));
  oColor = vec4(uColor.rgb * (vShade * (1.0 - 0.3 * clamp(1.0 - min(d.x, d.y), 0.0, 1.0))), 1.0);
}
)";

constexpr std::string_view kOverlayVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uViewport;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPosition.x / uViewport.x * 2.0 - 1.0, 1.0 - aPosition.y / uViewport.y * 2.0, 0.0, 1.0);
}
)";

// Vertex colours are sRGB, premultiplied. Three fragment stages, one per kind of quad, so that each pays
// only for its own work: a plain rectangle is its colour; a picture (stored sRGB, premultiplied) is
// multiplied by it; text samples coverage from the glyph atlas.
constexpr std::string_view kOverlayPlainFragment = R"(
in vec2 vUv;
in vec4 vColor;
layout(location = 0) out vec4 oColor;
void main() {
  oColor = vColor;
}
)";

constexpr std::string_view kOverlayFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
layout(location = 0) out vec4 oColor;
void main() {
  oColor = texture(uTexture, vUv) * vColor;
}
)";

constexpr std::string_view kOverlayTextFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
layout(location = 0) out vec4 oColor;
void main() {
  oColor = vColor * texture(uTexture, vUv).r;
}
)";

Result<GLuint> CompileShader(GLenum stage, GlDialect dialect, std::string_view name,
                             std::initializer_list<std::string_view> parts) {
  std::string source(dialect == GlDialect::Es300 ? kPrefixEs : kPrefixCore);
  for (std::string_view part : parts) source += part;
  const GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::array<char, 2048> log{};
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    glDeleteShader(shader);
    return Result<GLuint>::Fail("shader \"" + std::string(name) + "\" (" +
                                (dialect == GlDialect::Es300 ? "GLSL ES 3.00" : "GLSL 3.30") +
                                ") did not compile: " + log.data());
  }
  return shader;
}

Result<GLuint> LinkProgram(GlDialect dialect, std::string_view name, std::string_view vertex,
                           std::string_view fragment) {
  return LinkProgram(dialect, name, {vertex}, {fragment});
}

Result<GLuint> LinkProgram(GlDialect dialect, std::string_view name,
                           std::initializer_list<std::string_view> vertex,
                           std::initializer_list<std::string_view> fragment) {
  auto vs = CompileShader(GL_VERTEX_SHADER, dialect, std::string(name) + ".vert", vertex);
  if (!vs) return Result<GLuint>::Fail(vs.error());
  auto fs = CompileShader(GL_FRAGMENT_SHADER, dialect, std::string(name) + ".frag", fragment);
  if (!fs) {
    glDeleteShader(*vs);
    return Result<GLuint>::Fail(fs.error());
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, *vs);
  glAttachShader(program, *fs);
  glLinkProgram(program);
  glDeleteShader(*vs);
  glDeleteShader(*fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::array<char, 2048> log{};
    glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
    glDeleteProgram(program);
    return Result<GLuint>::Fail("program \"" + std::string(name) + "\" did not link: " + log.data());
  }
  return program;
}

}  // namespace pw::gl
