#include "platform/render/GlShaders.h"

#include <array>
#include <string>

namespace pw::gl {

constexpr std::string_view kPrefixEs = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
constexpr std::string_view kPrefixCore = "#version 330 core\n";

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
out vec3 vFactor;
out vec2 vUv;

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
  vec3 light = uMode == 0 ? uLightColor * max(dot(n, uToLight), 0.0) + max(Ambient(n), vec3(0.0)) : vec3(1.0);
  // The linear tint times the light, sRGB-encoded (brighter than white where the light is).
  vec3 lit = max(uColor.rgb * light, vec3(0.0));
  vFactor = mix(lit * 12.92, 1.055 * pow(lit, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), lit));
  vUv = aUv;
  gl_Position = uViewProjection * world;
}
)";

// The light a surface receives (the sun and the ambient probe, or none when unlit) depends only on its
// normal, so it is worked out per vertex: exact for flat faces, smoothly interpolated over curved ones.
// The tint arrives linear with its alpha apart. Pictures are stored sRGB, premultiplied, and lit in sRGB:
// the picture's colour times the sRGB-encoded light and tint, which for a power curve is the same as
// lighting in linear and encoding after; the sRGB curve's straight foot makes it differ by at most
// two or three 8-bit steps at usual light, and it spares every pixel a decode and an encode. The output
// is sRGB, premultiplied.
constexpr std::string_view kLitFragment = R"(
in vec3 vFactor;
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform int uOpaque;
layout(location = 0) out vec4 oColor;

void main() {
  vec4 t = texture(uTexture, vUv);
  if (uOpaque == 1) {
    oColor = vec4(t.a > 0.0 ? t.rgb / t.a * vFactor : vec3(0.0), 1.0);
  } else {
    // Light brighter than white saturates the colour, never the alpha: the premultiplied colour stops at it.
    oColor = vec4(min(t.rgb * vFactor, vec3(t.a)), t.a) * uColor.a;
  }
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
  auto vs = CompileShader(GL_VERTEX_SHADER, dialect, std::string(name) + ".vert", {vertex});
  if (!vs) return Result<GLuint>::Fail(vs.error());
  auto fs = CompileShader(GL_FRAGMENT_SHADER, dialect, std::string(name) + ".frag", {fragment});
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
