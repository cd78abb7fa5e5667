#include "platform/render/GlRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "platform/render/GlApi.h"
#include "platform/render/GlGlyphAtlas.h"
#include "platform/render/GlMeshes.h"
#include "platform/render/GlPictures.h"
#include "platform/render/GlShaders.h"
#include "platform/render/GlShadows.h"

namespace pw {

// The backend's parts (shaders, meshes, pictures, the glyph atlas) are in their own files; this one draws.
using namespace gl;

namespace {

// Uploaded as raw bytes, so the members must match the attribute setup in Create: locations 0, 1
// and 2 with 2, 2 and 4 floats. The colour is already premultiplied by alpha.
struct OverlayVertex {
  glm::vec2 position;
  glm::vec2 uv;
  glm::vec4 color;
};

// 16384 quads of 4 vertices make 65536 vertices, so the highest index is 65535, the largest a
// 16-bit index holds.
constexpr std::size_t kMaxOverlayQuads = 16384;  // 16-bit indices

// The floor's tile lines are drawn as lines up to this many; a floor with more (tiles far smaller than
// the room) shades them per pixel instead.
constexpr std::size_t kMaxTileLines = 1024;
// A tile line darkens the floor by this much.
constexpr float kTileLineShade = 0.7f;

// Uniforms are looked up once; -1 (absent, optimised out) is ignored by glUniform*.
struct LitUniforms {
  GLint model, viewProjection, normalMatrix, texture, color, mode, opaque, cameraPosition, toLight,
      lightColor, sh;
  // The variant that receives shadows only.
  GLint shadowMatrix, shadowMap, shadowMask, shadowFilter, shadowStrength, normalOffset;
};

struct CatcherUniforms {
  GLint model, viewProjection, shadowMatrix, texture, color, baked, castDarkness, shadowMap, shadowMask,
      shadowFilter;
};

// The lit programs and the catchers' by what they read of the shadows: nothing, the map's depth, or the
// casters' cover (a floor under them all).
enum ShadowRead : std::size_t { kNoShadow, kDepth, kCover, kShadowReads };

// A plane that receives shadows is drawn in tiles about this size (world units), at most this many a side,
// and only the tiles a shadow can reach read the map: its lookups cost a software rasterizer a few
// milliseconds a frame for every surface that fills the screen, and most of a floor is nowhere near a caster.
constexpr float kShadowTile = 0.3f;
constexpr int kMaxShadowTiles = 32;

// Shared by the plain and the tiled room program, each with its own set of locations.
struct RoomUniforms {
  GLint model, viewProjection, normalMatrix, color, tileSize;
};

struct OverlayUniforms {
  GLint viewport, texture;
};

// The overlay's kinds of quad, each drawn by a program of its own.
enum class OverlayKind : std::uint8_t { Plain, Picture, Text };
// Must equal the number of OverlayKind values: it sizes the program and uniform arrays that are
// indexed by kind.
constexpr std::size_t kOverlayKinds = 3;

// Band factors: the real SH basis constants times the cosine-lobe convolution (pi, 2pi/3, pi/4) over pi,
// so the shader's sum is the irradiance over pi, the light a white diffuse surface reflects.
constexpr std::array<float, 9> kShFactors = {0.282095f, 0.325735f, 0.325735f, 0.325735f, 0.273137f,
                                             0.273137f, 0.078848f, 0.273137f, 0.136569f};

}  // namespace

struct GlRenderer::Impl {
  GlDialect dialect = GlDialect::Es300;
  std::unique_ptr<Font> font;
  // By ShadowRead: lit items (kNoShadow is litProgram), and the shadow catchers.
  std::array<GLuint, kShadowReads> litPrograms{};
  std::array<LitUniforms, kShadowReads> litUniforms{};
  std::array<GLuint, kShadowReads> catcherPrograms{};
  std::array<CatcherUniforms, kShadowReads> catcher{};
  GLuint litProgram = 0;
  ShadowMap shadows;
  std::unordered_map<std::uint32_t, GpuMesh> planeTiles;  // the plane in tiles, by across * 1024 + along
  std::array<GLuint, kOverlayKinds> overlayPrograms{};    // by OverlayKind
  GLuint roomProgram = 0;                                 // the room's plain surfaces
  GLuint roomTiledProgram = 0;                            // its floor, with tile lines shaded per pixel
  LitUniforms lit{};
  RoomUniforms roomUniforms{};
  RoomUniforms roomTiledUniforms{};
  std::array<OverlayUniforms, kOverlayKinds> overlay{};
  std::array<GpuMesh, 6> builtIn{};  // by MeshKind
  // The floor's tile lines (pairs of indices), made again only when the floor or its tiles change.
  GpuMesh tileLines;
  std::array<float, 7> tileLinesFor{};  // the floor's corners and tile size they were made for
  std::unordered_map<MeshId, GpuMesh> meshes;
  MeshId nextMeshId = 1;
  std::unordered_map<std::uint64_t, GpuTexture> textures;
  // Counts each picture upload, including a repeated one after a change; it never goes down.
  std::uint64_t uploadCount = 0;
  GLuint whiteTexture = 0;
  GlyphAtlas atlas;
  GLint maxTextureSize = 2048;

  GLuint overlayVao = 0;
  GLuint overlayVbo = 0;
  GLuint overlayIbo = 0;
  // Quads waiting to be drawn, four vertices each, all sharing batchTexture and batchKind.
  std::vector<OverlayVertex> batch;
  GLuint batchTexture = 0;
  OverlayKind batchKind = OverlayKind::Plain;
  // The overlay program in use, so that Flush can skip a needless glUseProgram. It holds only
  // during the overlay pass; Draw sets it anew each frame.
  GLuint boundOverlayProgram = 0;

  std::vector<std::uint8_t> scratch;
  std::vector<std::size_t> order;
  std::vector<std::size_t> catchers;
  struct TileRun {
    int first, count;  // indices of the plane's tiles
    bool reached;
  };
  std::vector<TileRun> runs;
  GLint maxSamples = 0;

  // DrawScaled's offscreen target: the scene at its own size, in multisampled buffers resolved into a texture
  // (or straight into the texture without multisampling); made again only when the size or samples change.
  struct ScaledTarget {
    glm::ivec2 size{0};
    int samples = -1;
    GLuint texture = 0;
    GLuint textureFramebuffer = 0;
    GLuint drawFramebuffer = 0;  // textureFramebuffer itself without multisampling
    GLuint color = 0;
    GLuint depth = 0;
    GLuint resolvesInto = 0;  // the target a texture-less one was made for

    // withTexture: the scene is stretched, so it needs its texture; without, it is only multisampled (at the
    // target's size), resolved straight into `target`, whose colour format its buffer must then have (a
    // canvas without alpha has none).
    Result<void> Fit(glm::ivec2 wanted, int wantedSamples, bool withTexture, GLuint target) {
      if (drawFramebuffer != 0 && wanted == size && wantedSamples == samples &&
          withTexture == (texture != 0) && (withTexture || target == resolvesInto))
        return {};
      Free();
      GLenum colorFormat = GL_RGBA8;
      if (!withTexture) {
        GLint alphaBits = 8;
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, target == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alphaBits);
        if (alphaBits == 0) colorFormat = GL_RGB8;
        resolvesInto = target;
      }
      if (withTexture) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, wanted.x, wanted.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      }
      auto buffer = [&](GLenum format) {
        GLuint name = 0;
        glGenRenderbuffers(1, &name);
        glBindRenderbuffer(GL_RENDERBUFFER, name);
        if (wantedSamples > 0) {
          glRenderbufferStorageMultisample(GL_RENDERBUFFER, wantedSamples, format, wanted.x, wanted.y);
        } else {
          glRenderbufferStorage(GL_RENDERBUFFER, format, wanted.x, wanted.y);
        }
        return name;
      };
      depth = buffer(GL_DEPTH_COMPONENT24);
      GLenum status = GL_FRAMEBUFFER_COMPLETE;
      if (withTexture) {
        glGenFramebuffers(1, &textureFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, textureFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        if (wantedSamples == 0)
          glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        drawFramebuffer = textureFramebuffer;
      }
      if (status == GL_FRAMEBUFFER_COMPLETE && wantedSamples > 0) {
        color = buffer(colorFormat);
        glGenFramebuffers(1, &drawFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
      }
      const std::string what = "making the offscreen target of " + std::to_string(wanted.x) + "x" +
                               std::to_string(wanted.y) + " with " + std::to_string(wantedSamples) +
                               " samples";
      std::string failed = GlFailure(what);
      if (failed.empty() && status != GL_FRAMEBUFFER_COMPLETE)
        failed = what + ": incomplete (status " + std::to_string(status) + ")";
      if (!failed.empty()) {
        Free();
        return Result<void>::Fail("renderer: " + failed);
      }
      size = wanted;
      samples = wantedSamples;
      return {};
    }

    void Free() {
      if (drawFramebuffer != 0 && drawFramebuffer != textureFramebuffer)
        glDeleteFramebuffers(1, &drawFramebuffer);
      if (textureFramebuffer != 0) glDeleteFramebuffers(1, &textureFramebuffer);
      for (GLuint* name : {&color, &depth}) {
        if (*name != 0) glDeleteRenderbuffers(1, name);
        *name = 0;
      }
      if (texture != 0) glDeleteTextures(1, &texture);
      texture = textureFramebuffer = drawFramebuffer = 0;
      size = glm::ivec2(0);
      samples = -1;
    }
  } scaled;

  static float Aspect(glm::ivec2 viewport) {
    return static_cast<float>(viewport.x) / static_cast<float>(std::max(viewport.y, 1));
  }
  // The frame's light as the lit shaders take it: the way to the light, its linear colour, the ambient
  // probe's coefficients with the irradiance factors applied.
  struct FrameLight {
    glm::vec3 toLight{0.0f, 1.0f, 0.0f};
    glm::vec3 color{0.0f};
    std::array<glm::vec3, 9> sh{};
  };
  static FrameLight LightOf(const RenderFrame& frame);
  // The light's shadow map of the frame (or none, with shadows off or nothing casting), in its own framebuffer,
  // unless `reuse` keeps the last one; then the map's textures bound for every shadowed program's samplers.
  // Before the target's framebuffer is bound: the map binds its own.
  void PrepareShadows(const RenderFrame& frame, bool reuse);
  // The parts of a frame: the scene (cleared, the room, the items) into the bound framebuffer's viewport, the
  // overlay over what is there, and the state every draw leaves behind with its report.
  void DrawScene(const RenderFrame& frame, glm::ivec2 viewport, glm::ivec2 viewportOrigin, float aspect,
                 bool smooth, std::string& error);
  void DrawOverlay(const RenderFrame& frame, glm::ivec2 viewport, std::string& error);
  static Result<void> Finish(const std::string& error);

  // A texture over the whole of the bound framebuffer's viewport, as it is (no blending).
  void Stretch(GLuint texture, glm::ivec2 viewport) {
    constexpr auto kPicture = static_cast<std::size_t>(OverlayKind::Picture);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(overlayPrograms[kPicture]);
    boundOverlayProgram = overlayPrograms[kPicture];
    glUniform2f(overlay[kPicture].viewport, static_cast<float>(viewport.x), static_cast<float>(viewport.y));
    batch.clear();
    batchTexture = texture;
    batchKind = OverlayKind::Picture;
    // GL's rows run bottom-up, the overlay's top-down.
    AddQuad(texture, OverlayKind::Picture, {0.0f, 0.0f}, glm::vec2(viewport), {0.0f, 1.0f}, {1.0f, 0.0f},
            glm::vec4(1.0f));
    Flush();
  }

  ~Impl() {
    scaled.Free();
    for (GpuMesh& mesh : builtIn) {
      if (mesh.vao != 0) FreeMesh(mesh);
    }
    for (auto& [id, mesh] : meshes) FreeMesh(mesh);
    if (tileLines.vao != 0) FreeMesh(tileLines);
    for (auto& [id, texture] : textures) glDeleteTextures(1, &texture.name);
    if (whiteTexture != 0) glDeleteTextures(1, &whiteTexture);
    atlas.Destroy();
    if (overlayVao != 0) glDeleteVertexArrays(1, &overlayVao);
    if (overlayVbo != 0) glDeleteBuffers(1, &overlayVbo);
    if (overlayIbo != 0) glDeleteBuffers(1, &overlayIbo);
    for (auto& [key, tiles] : planeTiles) FreeMesh(tiles);
    for (std::size_t read = kDepth; read < kShadowReads; ++read)
      if (litPrograms[read] != 0) glDeleteProgram(litPrograms[read]);
    for (GLuint program : catcherPrograms)
      if (program != 0) glDeleteProgram(program);
    for (GLuint program : overlayPrograms) {
      if (program != 0) glDeleteProgram(program);
    }
    if (roomProgram != 0) glDeleteProgram(roomProgram);
    if (roomTiledProgram != 0) glDeleteProgram(roomTiledProgram);
  }

  // GL's error flag asks the driver, which in a browser waits for the GPU process, so it is read once at
  // start-up and after each resource is made (a picture, a mesh, glyphs baked or the glyph atlas grown for them),
  // never in a steady frame.
  // Empty when GL reports nothing, else the text naming what was being made.
  static std::string GlFailure(const std::string& what) {
    const GLenum glError = glGetError();
    if (glError == GL_NO_ERROR) return {};
    return "GL error " + std::to_string(glError) + " while " + what;
  }

  // The GPU texture for a picture, uploading it when new or changed; 0 with an error text when unusable.
  GLuint Texture(const TextureRef& ref, std::string& error) {
    if (ref.id == 0) return whiteTexture;
    auto it = textures.find(ref.id);
    if (it != textures.end() && it->second.version == ref.version && it->second.width == ref.width &&
        it->second.height == ref.height) {
      return it->second.name;
    }
    if (ref.pixels == nullptr || ref.width <= 0 || ref.height <= 0 || ref.width > maxTextureSize ||
        ref.height > maxTextureSize) {
      error = "picture " + std::to_string(ref.id) + ": " +
              (ref.pixels == nullptr
                   ? std::string("no pixels")
                   : "bad size " + std::to_string(ref.width) + "x" + std::to_string(ref.height));
      return 0;
    }
    if (it == textures.end()) {
      it = textures.emplace(ref.id, GpuTexture{}).first;
      glGenTextures(1, &it->second.name);
    }
    GpuTexture& texture = it->second;
    PremultiplySrgb(ref.pixels, static_cast<std::size_t>(ref.width) * static_cast<std::size_t>(ref.height),
                    scratch);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ref.width, ref.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 scratch.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    std::vector<std::uint8_t>().swap(scratch);  // GL has its own copy; uploads are rare, the copy large
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    texture.version = ref.version;
    texture.width = ref.width;
    texture.height = ref.height;
    ++uploadCount;
    if (std::string failed = GlFailure("uploading picture " + std::to_string(ref.id)); !failed.empty()) {
      glDeleteTextures(1, &texture.name);
      textures.erase(it);  // the next frame uploads it again
      error = std::move(failed);
      return 0;
    }
    return texture.name;
  }

  const GpuMesh* Mesh(const DrawItem& item) const {
    if (item.mesh != MeshKind::Custom && item.mesh != MeshKind::Sphere)
      return &builtIn[static_cast<std::size_t>(item.mesh)];
    auto it = meshes.find(item.meshId);
    return it == meshes.end() ? nullptr : &it->second;
  }

  // The uniforms of one item, its picture bound.
  void SetItemUniforms(const LitUniforms& u, const glm::mat4& model, glm::vec4 linearTint, GLuint texture,
                       int mode, bool opaque) {
    glUniformMatrix4fv(u.model, 1, GL_FALSE, glm::value_ptr(model));
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix3fv(u.normalMatrix, 1, GL_FALSE, glm::value_ptr(normalMatrix));
    glUniform4fv(u.color, 1, glm::value_ptr(linearTint));
    glUniform1i(u.mode, mode);
    glUniform1i(u.opaque, opaque ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, texture);
  }

  void DrawMesh(const LitUniforms& u, const GpuMesh& mesh, const glm::mat4& model, glm::vec4 linearTint,
                GLuint texture, int mode, bool opaque) {
    SetItemUniforms(u, model, linearTint, texture, mode, opaque);
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
  }

  // The built-in plane in across (x) by along (z) tiles, the same corners, normal and picture; tile (i, j)'s
  // six indices start at 6 * (j * across + i), so a row's run of tiles is one range.
  const GpuMesh& PlaneTiles(int across, int along) {
    const auto key = static_cast<std::uint32_t>(across * 1024 + along);
    auto it = planeTiles.find(key);
    if (it != planeTiles.end()) return it->second;
    MeshData tiles;
    for (int j = 0; j < along; ++j)
      for (int i = 0; i < across; ++i) {
        const float x0 = static_cast<float>(i) / static_cast<float>(across) - 0.5f;
        const float x1 = static_cast<float>(i + 1) / static_cast<float>(across) - 0.5f;
        const float z0 = static_cast<float>(j) / static_cast<float>(along) - 0.5f;
        const float z1 = static_cast<float>(j + 1) / static_cast<float>(along) - 0.5f;
        const auto base = static_cast<std::uint32_t>(tiles.vertices.size());
        // As the plane's own quad: the far edge (+z) is the picture's top row.
        tiles.vertices.push_back({{x0, 0.0f, z0}, {0.0f, 1.0f, 0.0f}, {x0 + 0.5f, 0.5f - z0}});
        tiles.vertices.push_back({{x1, 0.0f, z0}, {0.0f, 1.0f, 0.0f}, {x1 + 0.5f, 0.5f - z0}});
        tiles.vertices.push_back({{x1, 0.0f, z1}, {0.0f, 1.0f, 0.0f}, {x1 + 0.5f, 0.5f - z1}});
        tiles.vertices.push_back({{x0, 0.0f, z1}, {0.0f, 1.0f, 0.0f}, {x0 + 0.5f, 0.5f - z1}});
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) tiles.indices.push_back(base + k);
      }
    return planeTiles.emplace(key, UploadMesh(tiles)).first->second;
  }

  // Draws a plane item tile by tile, each row's runs of alike tiles in one go, the runs a shadow reaches with
  // the program that reads it (`read`) and the others with the plain one: setUp(read) makes a program
  // current with the item's uniforms, once per program; then every range of the tiles' indices is drawn.
  template <typename SetUp>
  void DrawPlaneInTiles(const glm::mat4& model, std::size_t read, SetUp setUp) {
    const auto tilesAlong = [](glm::vec4 axis) {
      const float size = glm::length(glm::vec3(axis));
      return std::isfinite(size)
                 ? std::clamp(static_cast<int>(std::ceil(size / kShadowTile)), 1, kMaxShadowTiles)
                 : 1;
    };
    const int across = tilesAlong(model[0]);
    const int along = tilesAlong(model[2]);
    const GpuMesh& tiles = PlaneTiles(across, along);
    runs.clear();
    for (int j = 0; j < along; ++j) {
      int runStart = 0;
      bool runReached = false;
      for (int i = 0; i <= across; ++i) {
        bool here = false;
        if (i < across) {
          const glm::vec3 lo(static_cast<float>(i) / static_cast<float>(across) - 0.5f, 0.0f,
                             static_cast<float>(j) / static_cast<float>(along) - 0.5f);
          const glm::vec3 hi(lo.x + 1.0f / static_cast<float>(across), 0.0f,
                             lo.z + 1.0f / static_cast<float>(along));
          here = shadows.Reaches(model, lo, hi, read == kCover);
        }
        if (i > 0 && (i == across || here != runReached)) {
          runs.push_back({6 * (j * across + runStart), 6 * (i - runStart), runReached});
          runStart = i;
        }
        runReached = here;
      }
    }
    glBindVertexArray(tiles.vao);
    for (const bool reached : {false, true}) {
      bool set = false;
      for (const TileRun& run : runs) {
        if (run.reached != reached) continue;
        if (!set) setUp(reached ? read : kNoShadow);
        set = true;
        glDrawElements(
            GL_TRIANGLES, static_cast<GLsizei>(run.count), GL_UNSIGNED_INT,
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(run.first) * sizeof(std::uint32_t)));
      }
    }
  }

  // A material's colour as the lit shader takes it: linear, its alpha apart.
  static glm::vec4 LinearTint(glm::vec4 srgb) {
    return {SrgbToLinear(glm::clamp(glm::vec3(srgb), 0.0f, 1.0f)), std::clamp(srgb.w, 0.0f, 1.0f)};
  }

  // Draws with whichever room program is in use, so the caller selects it, sets its viewProjection
  // and passes the matching uniforms. Unlike LinearTint, the colour goes in as sRGB, clamped but
  // not decoded. The mesh's indices must suit primitive: pairs for GL_LINES, triples for
  // triangles.
  static void DrawRoomSurface(const RoomUniforms& uniforms, const GpuMesh& mesh, const glm::mat4& model,
                              glm::vec4 srgb, float tileSize, GLenum primitive = GL_TRIANGLES) {
    glUniformMatrix4fv(uniforms.model, 1, GL_FALSE, glm::value_ptr(model));
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix3fv(uniforms.normalMatrix, 1, GL_FALSE, glm::value_ptr(normalMatrix));
    glUniform4fv(uniforms.color, 1, glm::value_ptr(glm::clamp(srgb, 0.0f, 1.0f)));
    glUniform1f(uniforms.tileSize, tileSize);
    glBindVertexArray(mesh.vao);
    glDrawElements(primitive, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
  }

  // The lines between the floor's tiles, at every multiple of the tile size across the floor from lo to hi
  // (at height lo.y); false when there would be more than kMaxTileLines.
  bool TileLines(glm::vec3 lo, glm::vec3 hi, float tileSize) {
    const std::array<float, 7> key = {lo.x, lo.y, lo.z, hi.x, hi.z, tileSize, 1.0f};
    if (key == tileLinesFor) return tileLines.vao != 0;
    if (tileLines.vao != 0) FreeMesh(tileLines);
    tileLinesFor = key;
    const double firstX = std::ceil(lo.x / tileSize), lastX = std::floor(hi.x / tileSize);
    const double firstZ = std::ceil(lo.z / tileSize), lastZ = std::floor(hi.z / tileSize);
    const double count = std::max(lastX - firstX + 1.0, 0.0) + std::max(lastZ - firstZ + 1.0, 0.0);
    if (!std::isfinite(count) || count > static_cast<double>(kMaxTileLines)) return false;
    MeshData mesh;
    auto line = [&](glm::vec3 from, glm::vec3 to) {
      mesh.indices.push_back(static_cast<std::uint32_t>(mesh.vertices.size()));
      mesh.vertices.push_back({from});
      mesh.indices.push_back(static_cast<std::uint32_t>(mesh.vertices.size()));
      mesh.vertices.push_back({to});
    };
    for (double k = firstX; k <= lastX; ++k) {
      const auto x = static_cast<float>(k * tileSize);
      line({x, lo.y, lo.z}, {x, lo.y, hi.z});
    }
    for (double k = firstZ; k <= lastZ; ++k) {
      const auto z = static_cast<float>(k * tileSize);
      line({lo.x, lo.y, z}, {hi.x, lo.y, z});
    }
    if (mesh.indices.empty()) return false;
    tileLines = UploadMesh(mesh);
    if (std::string failed = GlFailure("making the floor's tile lines"); !failed.empty()) {
      FreeMesh(tileLines);
      return false;  // the floor shades them per pixel instead
    }
    return true;
  }

  // The room's six surfaces, then its boxes. Seen from inside, the surfaces of the box-shaped room never
  // cover one another and every box stands in front of them, so they draw without the depth buffer; the
  // boxes test against each other only. From outside the room, depth sorts the surfaces too.
  void DrawRoom(const RoomBackground& room, const glm::mat4& viewProjection, glm::vec3 cameraPosition,
                bool tileLinesAsLines) {
    const glm::vec3 lo = glm::min(room.minCorner, room.maxCorner);
    const glm::vec3 hi = glm::max(room.minCorner, room.maxCorner);
    const glm::vec3 size = hi - lo;
    const glm::vec3 centre = (lo + hi) * 0.5f;
    const GpuMesh& plane = builtIn[static_cast<std::size_t>(MeshKind::Plane)];
    const bool inside =
        glm::all(glm::greaterThan(cameraPosition, lo)) && glm::all(glm::lessThan(cameraPosition, hi));
    if (inside) glDisable(GL_DEPTH_TEST);
    // A plane's local x and z axes span the surface and its y axis is the normal.
    auto surface = [](glm::vec3 axisX, glm::vec3 normal, glm::vec3 axisZ, glm::vec3 at) {
      return glm::mat4(glm::vec4(axisX, 0), glm::vec4(normal, 0), glm::vec4(axisZ, 0), glm::vec4(at, 1));
    };
    const float tileSize = std::isfinite(room.floorTileSize) ? std::max(room.floorTileSize, 0.0f) : 0.0f;
    const bool floorShown = size.x > 0.0f && size.z > 0.0f;
    // Tile lines are a few dozen lines over a plain floor; shading them per pixel costs a software
    // rasterizer more than the rest of the room.
    const bool lines = floorShown && tileSize > 0.0f && tileLinesAsLines && TileLines(lo, hi, tileSize);
    if (floorShown && tileSize > 0.0f && !lines) {
      glUseProgram(roomTiledProgram);
      glUniformMatrix4fv(roomTiledUniforms.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
      DrawRoomSurface(roomTiledUniforms, plane,
                      surface({size.x, 0, 0}, {0, 1, 0}, {0, 0, size.z}, {centre.x, lo.y, centre.z}),
                      room.floorColor, tileSize);
    }
    glUseProgram(roomProgram);
    glUniformMatrix4fv(roomUniforms.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    const RoomUniforms& u = roomUniforms;
    if (floorShown) {
      if (tileSize <= 0.0f || lines) {
        DrawRoomSurface(u, plane,
                        surface({size.x, 0, 0}, {0, 1, 0}, {0, 0, size.z}, {centre.x, lo.y, centre.z}),
                        room.floorColor, 0.0f);
      }
      if (lines) {
        const glm::vec4 lineColor(glm::vec3(room.floorColor) * kTileLineShade, room.floorColor.w);
        DrawRoomSurface(u, tileLines, glm::mat4(1.0f), lineColor, 0.0f, GL_LINES);
      }
      if (size.y > 0.0f) {
        DrawRoomSurface(u, plane,
                        surface({size.x, 0, 0}, {0, -1, 0}, {0, 0, size.z}, {centre.x, hi.y, centre.z}),
                        room.ceilingColor, 0.0f);
      }
    }
    if (size.y > 0.0f) {
      if (size.z > 0.0f) {
        DrawRoomSurface(u, plane,
                        surface({0, 0, size.z}, {-1, 0, 0}, {0, size.y, 0}, {hi.x, centre.y, centre.z}),
                        room.wallColor, 0.0f);
        DrawRoomSurface(u, plane,
                        surface({0, 0, size.z}, {1, 0, 0}, {0, size.y, 0}, {lo.x, centre.y, centre.z}),
                        room.wallColor, 0.0f);
      }
      if (size.x > 0.0f) {
        DrawRoomSurface(u, plane,
                        surface({size.x, 0, 0}, {0, 0, -1}, {0, size.y, 0}, {centre.x, centre.y, hi.z}),
                        room.wallColor, 0.0f);
        DrawRoomSurface(u, plane,
                        surface({size.x, 0, 0}, {0, 0, 1}, {0, size.y, 0}, {centre.x, centre.y, lo.z}),
                        room.wallColor, 0.0f);
      }
    }
    if (inside) glEnable(GL_DEPTH_TEST);
    const GpuMesh& box = builtIn[static_cast<std::size_t>(MeshKind::Box)];
    for (const RoomBox& b : room.boxes) {
      const glm::vec3 bLo = glm::min(b.minCorner, b.maxCorner);
      const glm::vec3 bHi = glm::max(b.minCorner, b.maxCorner);
      const glm::vec3 extent = glm::max(bHi - bLo, glm::vec3(1e-4f));
      const glm::mat4 model = glm::mat4(glm::vec4(extent.x, 0, 0, 0), glm::vec4(0, extent.y, 0, 0),
                                        glm::vec4(0, 0, extent.z, 0), glm::vec4((bLo + bHi) * 0.5f, 1));
      DrawRoomSurface(u, box, model, b.color, 0.0f);
    }
  }

  // ------------------------------------------------------------ overlay batching

  void Flush() {
    if (batch.empty()) return;
    glBindVertexArray(overlayVao);
    glBindBuffer(GL_ARRAY_BUFFER, overlayVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(OverlayVertex)), batch.data(),
                 GL_STREAM_DRAW);
    const GLuint program = overlayPrograms[static_cast<std::size_t>(batchKind)];
    if (program != boundOverlayProgram) {
      glUseProgram(program);
      boundOverlayProgram = program;
    }
    glBindTexture(GL_TEXTURE_2D, batchTexture);
    // Six indices for every four vertices: 3 quads are 12 vertices and 18 indices, taken from the
    // start of the shared index buffer.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.size() / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
    batch.clear();
  }

  // Adds a quad to the batch, drawing the batch first when the texture or kind differs or the
  // index buffer's limit is reached. Drawing on each change, rather than sorting by texture, keeps
  // later items on top of earlier ones.
  void AddQuad(GLuint texture, OverlayKind kind, glm::vec2 p0, glm::vec2 p1, glm::vec2 uv0, glm::vec2 uv1,
               glm::vec4 color) {
    if (texture != batchTexture || kind != batchKind || batch.size() / 4 >= kMaxOverlayQuads) {
      // Must come before the new texture and kind are stored, since Flush draws with the stored
      // ones.
      Flush();
      batchTexture = texture;
      batchKind = kind;
    }
    // The corners go around the quad, which the shared indices 0 1 2, 0 2 3 rely on.
    batch.push_back({{p0.x, p0.y}, {uv0.x, uv0.y}, color});
    batch.push_back({{p1.x, p0.y}, {uv1.x, uv0.y}, color});
    batch.push_back({{p1.x, p1.y}, {uv1.x, uv1.y}, color});
    batch.push_back({{p0.x, p1.y}, {uv0.x, uv1.y}, color});
  }

  // Multiplies the colour by its final alpha to suit the GL_ONE, GL_ONE_MINUS_SRC_ALPHA blending
  // of the overlay. A red of 1 with alpha 0.5 and opacity 0.5 becomes red 0.25 with alpha 0.25.
  static glm::vec4 SrgbPremultiplied(glm::vec4 color, float opacity) {
    const float a = std::clamp(color.w * std::clamp(opacity, 0.0f, 1.0f), 0.0f, 1.0f);
    return {glm::clamp(glm::vec3(color), 0.0f, 1.0f) * a, a};
  }

  void DrawOverlayRect(const OverlayRect& rect, std::string& error) {
    const glm::vec4 color = SrgbPremultiplied(rect.color, rect.opacity);
    // An invisible or empty rectangle leaves before Texture is called, so its picture is neither
    // uploaded nor reported as unusable.
    if (color.w <= 0.0f || rect.size.x <= 0.0f || rect.size.y <= 0.0f) return;
    std::string textureError;
    const GLuint texture = Texture(rect.texture, textureError);
    if (texture == 0) {
      if (error.empty()) error = "overlay rectangle: " + textureError;
      return;
    }
    // uvRect holds two corners, (x, y) and (z, w), not a corner and a size.
    AddQuad(texture, rect.texture.id == 0 ? OverlayKind::Plain : OverlayKind::Picture, rect.position,
            rect.position + rect.size, {rect.uvRect.x, rect.uvRect.y}, {rect.uvRect.z, rect.uvRect.w}, color);
  }

  void DrawOverlayText(const OverlayText& text, std::string& error) {
    const glm::vec4 color = SrgbPremultiplied(text.color, text.opacity);
    if (color.w <= 0.0f || text.text.empty()) return;
    const TextLayout layout =
        font->Layout(text.text, text.fontSize, text.wrapWidth, text.align, text.maxLines);
    for (std::size_t i = 0; i < layout.glyphs.size();) {
      const PlacedGlyph& glyph = layout.glyphs[i];
      const GlyphAtlas::Entry* entry = atlas.Find(*font, glyph);
      if (entry == nullptr) {
        // The atlas is full. What is batched so far refers to glyphs in place now, so it is drawn before the
        // atlas grows or is emptied; GL orders the draw before the new uploads overwrite those places.
        Flush();
        if (!atlas.MakeRoom() && error.empty())
          error = "text: the glyph atlas is full at its bound of " + std::to_string(atlas.Size()) + " x " +
                  std::to_string(atlas.Size()) + " pixels; its glyphs are made again as they are drawn";
        continue;
      }
      ++i;
      if (entry->width == 0) continue;
      const glm::vec2 p0 =
          glm::round(text.position + glyph.origin +
                     glm::vec2(static_cast<float>(entry->left), static_cast<float>(-entry->top)));
      const glm::vec2 p1 =
          p0 + glm::vec2(static_cast<float>(entry->width), static_cast<float>(entry->height));
      AddQuad(atlas.Texture(), OverlayKind::Text, p0, p1, entry->uv0, entry->uv1, color);
    }
  }
};

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
// Defined here, where Impl is complete, because destroying the unique_ptr runs the Impl destructor
// and its GL deletes.
GlRenderer::~GlRenderer() = default;

Result<std::unique_ptr<GlRenderer>> GlRenderer::Create(const GlRendererOptions& options) {
  using R = Result<std::unique_ptr<GlRenderer>>;
  if (auto loaded = LoadGl(); !loaded) return R::Fail("renderer: " + loaded.error());
  auto impl = std::make_unique<Impl>();
  impl->dialect = options.dialect;
  auto font = Font::Load(options.fontPath);
  if (!font) return R::Fail("renderer: " + font.error());
  impl->font = std::move(*font);

  auto litProgram = LinkProgram(options.dialect, "lit", kLitVertex, kLitFragment);
  if (!litProgram) return R::Fail("renderer: " + litProgram.error());
  impl->litProgram = *litProgram;
  constexpr std::array<std::pair<std::string_view, const std::string_view*>, kOverlayKinds> kOverlayStages = {
      {{"overlay", &kOverlayPlainFragment},
       {"overlay picture", &kOverlayFragment},
       {"overlay text", &kOverlayTextFragment}}};
  for (std::size_t kind = 0; kind < kOverlayKinds; ++kind) {
    auto program = LinkProgram(options.dialect, kOverlayStages[kind].first, kOverlayVertex,
                               *kOverlayStages[kind].second);
    if (!program) return R::Fail("renderer: " + program.error());
    impl->overlayPrograms[kind] = *program;
    impl->overlay[kind] = {glGetUniformLocation(*program, "uViewport"),
                           glGetUniformLocation(*program, "uTexture")};
    glUseProgram(*program);
    glUniform1i(impl->overlay[kind].texture, 0);
  }
  auto roomProgram = LinkProgram(options.dialect, "room", kRoomVertex, kRoomFragment);
  if (!roomProgram) return R::Fail("renderer: " + roomProgram.error());
  impl->roomProgram = *roomProgram;
  auto roomTiledProgram = LinkProgram(options.dialect, "room floor", kRoomVertex, kRoomTiledFragment);
  if (!roomTiledProgram) return R::Fail("renderer: " + roomTiledProgram.error());
  impl->roomTiledProgram = *roomTiledProgram;
  auto roomUniforms = [](GLuint program) {
    return RoomUniforms{glGetUniformLocation(program, "uModel"),
                        glGetUniformLocation(program, "uViewProjection"),
                        glGetUniformLocation(program, "uNormalMatrix"),
                        glGetUniformLocation(program, "uColor"), glGetUniformLocation(program, "uTileSize")};
  };
  impl->roomUniforms = roomUniforms(impl->roomProgram);
  impl->roomTiledUniforms = roomUniforms(impl->roomTiledProgram);

  auto uniformsOf = [](GLuint program) {
    auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    return LitUniforms{at("uModel"),       at("uViewProjection"), at("uNormalMatrix"), at("uTexture"),
                       at("uColor"),       at("uMode"),           at("uOpaque"),       at("uCameraPosition"),
                       at("uToLight"),     at("uLightColor"),     at("uSh"),           at("uShadowMatrix"),
                       at("uShadowMap"),   at("uShadowMask"),     at("uShadowFilter"), at("uShadowStrength"),
                       at("uNormalOffset")};
  };
  impl->litPrograms[kNoShadow] = impl->litProgram;
  for (std::size_t read = kDepth; read < kShadowReads; ++read) {
    const std::string_view variant = read == kCover ? kGroundDefine : std::string_view();
    auto program = LinkProgram(options.dialect, read == kCover ? "lit shadowed floor" : "lit shadowed",
                               {variant, kShadowedDefine, kLitVertex},
                               {variant, kShadowedDefine, kShadowSampling, kLitFragment});
    if (!program) return R::Fail("renderer: " + program.error());
    impl->litPrograms[read] = *program;
  }
  for (std::size_t read = 0; read < kShadowReads; ++read) {
    auto program = read == kDepth   ? LinkProgram(options.dialect, "shadow catcher", {kCatcherVertex},
                                                  {kShadowSampling, kCatcherFragment})
                   : read == kCover ? LinkProgram(options.dialect, "shadow catcher, floor", {kCatcherVertex},
                                                  {kGroundDefine, kShadowSampling, kCatcherFragment})
                                    : LinkProgram(options.dialect, "shadow catcher, baked", {kCatcherVertex},
                                                  {kBakedOnlyDefine, kCatcherFragment});
    if (!program) return R::Fail("renderer: " + program.error());
    impl->catcherPrograms[read] = *program;
    auto at = [p = *program](const char* name) { return glGetUniformLocation(p, name); };
    impl->catcher[read] = {at("uModel"),      at("uViewProjection"), at("uShadowMatrix"), at("uTexture"),
                           at("uColor"),      at("uBaked"),          at("uCastDarkness"), at("uShadowMap"),
                           at("uShadowMask"), at("uShadowFilter")};
    glUseProgram(*program);
    glUniform1i(impl->catcher[read].texture, 0);
    glUniform1i(impl->catcher[read].shadowMap, kShadowUnit);
    glUniform1i(impl->catcher[read].shadowMask, kShadowMaskUnit);
  }
  for (std::size_t read = 0; read < kShadowReads; ++read) {
    impl->litUniforms[read] = uniformsOf(impl->litPrograms[read]);
    glUseProgram(impl->litPrograms[read]);
    glUniform1i(impl->litUniforms[read].texture, 0);
    glUniform1i(impl->litUniforms[read].shadowMap, kShadowUnit);
    glUniform1i(impl->litUniforms[read].shadowMask, kShadowMaskUnit);
  }
  impl->lit = impl->litUniforms[kNoShadow];
  glUseProgram(0);
  auto shadows = ShadowMap::Create(options.dialect);
  if (!shadows) return R::Fail("renderer: " + shadows.error());
  impl->shadows = std::move(*shadows);

  for (MeshKind kind : {MeshKind::Plane, MeshKind::Quad, MeshKind::Box, MeshKind::Arrow, MeshKind::Ring}) {
    impl->builtIn[static_cast<std::size_t>(kind)] = UploadMesh(BuiltInMesh(kind));
  }

  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &impl->maxTextureSize);
  glGetIntegerv(GL_MAX_SAMPLES, &impl->maxSamples);
  glGenTextures(1, &impl->whiteTexture);
  glBindTexture(GL_TEXTURE_2D, impl->whiteTexture);
  const std::array<std::uint8_t, 4> white = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  impl->atlas.Create(1024, std::min(options.glyphAtlasBound, static_cast<int>(impl->maxTextureSize)));

  // The overlay's quads share one index buffer: 0 1 2, 0 2 3 per quad.
  glGenVertexArrays(1, &impl->overlayVao);
  glGenBuffers(1, &impl->overlayVbo);
  glGenBuffers(1, &impl->overlayIbo);
  glBindVertexArray(impl->overlayVao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->overlayVbo);
  std::vector<std::uint16_t> indices;
  indices.reserve(kMaxOverlayQuads * 6);
  for (std::size_t q = 0; q < kMaxOverlayQuads; ++q) {
    const auto base = static_cast<std::uint16_t>(q * 4);
    for (const int i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(base + i));
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->overlayIbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
               indices.data(), GL_STATIC_DRAW);
  constexpr auto kStride = static_cast<GLsizei>(sizeof(OverlayVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<const void*>(offsetof(OverlayVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<const void*>(offsetof(OverlayVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<const void*>(offsetof(OverlayVertex, color)));
  glBindVertexArray(0);

  if (std::string failed = Impl::GlFailure("setting up"); !failed.empty())
    return R::Fail("renderer: " + failed);
  return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
}

GlRenderer::Impl::FrameLight GlRenderer::Impl::LightOf(const RenderFrame& frame) {
  FrameLight lit;
  const DirectionalLight& light = frame.light;
  const float lightLength = glm::length(light.direction);
  if (lightLength > 1e-6f && std::isfinite(lightLength)) lit.toLight = -light.direction / lightLength;
  lit.color = SrgbToLinear(glm::vec3(light.color)) * std::max(light.intensity, 0.0f);
  if (light.useColorTemperature) lit.color *= SrgbToLinear(ColorTemperatureToRgb(light.colorTemperature));
  for (std::size_t i = 0; i < lit.sh.size(); ++i) lit.sh[i] = frame.ambient.coefficients[i] * kShFactors[i];
  return lit;
}

void GlRenderer::Impl::PrepareShadows(const RenderFrame& frame, bool reuse) {
  if (!reuse) {
    const FrameLight light = LightOf(frame);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    shadows.Draw(frame, -light.toLight, light.color, light.sh,
                 [this](const DrawItem& item) { return Mesh(item); });
  }
  shadows.Bind();  // drawn this frame or not; leaves unit 0 active
}

Result<void> GlRenderer::Draw(const RenderFrame& frame, unsigned framebuffer, glm::ivec2 targetSize,
                              glm::ivec2 viewportOrigin, bool smooth, bool reuseShadowMap) {
  const glm::ivec2 viewport = frame.viewportSize.x > 0 && frame.viewportSize.y > 0
                                  ? frame.viewportSize
                                  : glm::max(targetSize, glm::ivec2(1));
  std::string error;
  // The light's shadow map first, into its own framebuffer; the bands of one picture share the first one's.
  _impl->PrepareShadows(frame, reuseShadowMap);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  _impl->DrawScene(frame, viewport, viewportOrigin, Impl::Aspect(viewport), smooth, error);
  _impl->DrawOverlay(frame, viewport, error);
  return _impl->Finish(error);
}

Result<void> GlRenderer::DrawScaled(const RenderFrame& frame, unsigned framebuffer, glm::ivec2 targetSize,
                                    glm::ivec2 sceneSize, int samples) {
  Impl& r = *_impl;
  const glm::ivec2 viewport = frame.viewportSize.x > 0 && frame.viewportSize.y > 0
                                  ? frame.viewportSize
                                  : glm::max(targetSize, glm::ivec2(1));
  sceneSize = glm::clamp(sceneSize, glm::ivec2(1), glm::ivec2(r.maxTextureSize));
  samples = std::clamp(samples, 0, r.maxSamples);
  std::string error;
  if (sceneSize == viewport && samples == 0) return Draw(frame, framebuffer, targetSize);
  // At the target's own size the multisampled scene is resolved straight into it; at another it is resolved
  // into a texture and stretched.
  const bool stretched = sceneSize != viewport;
  r.PrepareShadows(frame, false);
  if (auto made = r.scaled.Fit(sceneSize, samples, stretched, framebuffer); !made) {
    // No offscreen target: the frame draws whole at the target's size.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    r.DrawScene(frame, viewport, {0, 0}, Impl::Aspect(viewport), false, error);
    r.DrawOverlay(frame, viewport, error);
    if (error.empty()) error = made.error();
    return r.Finish(error);
  }
  // The scene at its own size, its aspect the target's, so that it lines up with the overlay and the touches.
  glBindFramebuffer(GL_FRAMEBUFFER, r.scaled.drawFramebuffer);
  r.DrawScene(frame, sceneSize, {0, 0}, Impl::Aspect(viewport), samples > 0, error);
  if (r.scaled.drawFramebuffer != r.scaled.textureFramebuffer) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.scaled.drawFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, stretched ? r.scaled.textureFramebuffer : framebuffer);
    glBlitFramebuffer(0, 0, sceneSize.x, sceneSize.y, 0, 0, sceneSize.x, sceneSize.y, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  // Stretched over the whole target (bilinear), the overlay drawn over it at the target's own resolution.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, viewport.x, viewport.y);
  if (stretched) r.Stretch(r.scaled.texture, viewport);
  r.DrawOverlay(frame, viewport, error);
  return r.Finish(error);
}

void GlRenderer::Impl::DrawScene(const RenderFrame& frame, glm::ivec2 viewport, glm::ivec2 viewportOrigin,
                                 float aspect, bool smooth, std::string& error) {
  Impl& r = *this;
  const FrameLight light = LightOf(frame);
  const glm::vec3& toLight = light.toLight;
  const glm::vec3& lightColor = light.color;
  const std::array<glm::vec3, 9>& sh = light.sh;
  glViewport(viewportOrigin.x, viewportOrigin.y, viewport.x, viewport.y);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The clear colour is written as is: the target holds sRGB values.
  const glm::vec4 clear = glm::clamp(frame.background.clearColor, 0.0f, 1.0f);
  glClearColor(clear.x, clear.y, clear.z, clear.w);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const glm::mat4 view = CameraView(frame.camera);
  const glm::mat4 projection = CameraProjection(frame.camera, aspect);
  const glm::mat4 viewProjection = projection * view;
  const glm::vec3 cameraPosition = glm::vec3(glm::inverse(view)[3]);

  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  if (frame.background.drawRoom) {
    r.DrawRoom(frame.background, viewProjection, cameraPosition, !smooth);
    glClear(GL_DEPTH_BUFFER_BIT);
  }

  const ShadowMap& shadow = r.shadows;
  for (std::size_t read = 0; read < kShadowReads; ++read) {
    const LitUniforms& u = r.litUniforms[read];
    glUseProgram(r.litPrograms[read]);
    glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform3fv(u.cameraPosition, 1, glm::value_ptr(cameraPosition));
    glUniform3fv(u.toLight, 1, glm::value_ptr(toLight));
    glUniform3fv(u.lightColor, 1, glm::value_ptr(lightColor));
    glUniform3fv(u.sh, 9, glm::value_ptr(sh[0]));
    glUniformMatrix4fv(u.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadow.Matrix()));
    glUniform3fv(u.shadowFilter, 1, glm::value_ptr(shadow.Filter()));
    glUniform1f(u.shadowStrength, shadow.Strength());
    glUniform1f(u.normalOffset, shadow.NormalOffset());
    const CatcherUniforms& c = r.catcher[read];
    glUseProgram(r.catcherPrograms[read]);
    glUniformMatrix4fv(c.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniformMatrix4fv(c.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadow.Matrix()));
    glUniform3fv(c.shadowFilter, 1, glm::value_ptr(shadow.Filter()));
    glUniform1f(c.castDarkness, shadow.CastDarkness());
  }
  GLuint bound = 0;
  std::size_t boundRead = kNoShadow;  // what the program in use reads, for its uniforms
  auto use = [&](const std::array<GLuint, kShadowReads>& programs, std::size_t read) {
    if (programs[read] != bound) glUseProgram(programs[read]);
    bound = programs[read];
    boundRead = read;
  };
  // What a plane's tiles that a shadow reaches read: the casters' cover when it is a floor under all of them
  // and casts nothing itself (its own cover would hide it), else the depth.
  const glm::vec3 planeLo(-0.5f, 0.0f, -0.5f), planeHi(0.5f, 0.0f, 0.5f);
  auto planeRead = [&](const DrawItem& item) {
    const bool casts = ShadowMap::Casts(item);
    return !casts && shadow.AllAbove(item.model, planeLo, planeHi) ? kCover : kDepth;
  };

  // The view's six planes (inside: dot >= 0), so that an item wholly outside it is not drawn at all: every
  // draw costs, and a software rasterizer pays for each one's setup whatever it covers.
  std::array<glm::vec4, 6> planes;
  const glm::vec4 w(viewProjection[0][3], viewProjection[1][3], viewProjection[2][3], viewProjection[3][3]);
  for (glm::length_t k = 0; k < 3; ++k) {
    const glm::vec4 row(viewProjection[0][k], viewProjection[1][k], viewProjection[2][k],
                        viewProjection[3][k]);
    const auto at = static_cast<std::size_t>(k) * 2;
    planes[at] = w + row;
    planes[at + 1] = w - row;
  }
  for (glm::vec4& plane : planes) plane /= std::max(glm::length(glm::vec3(plane)), 1e-20f);
  auto inView = [&](const DrawItem& item, const GpuMesh& mesh) {
    const glm::vec3 centre(item.model * glm::vec4(mesh.centre, 1.0f));
    const float scale =
        std::max({glm::length(glm::vec3(item.model[0])), glm::length(glm::vec3(item.model[1])),
                  glm::length(glm::vec3(item.model[2]))});
    const float radius = mesh.radius * scale * 1.01f + 1e-4f;
    if (!std::isfinite(radius) || !std::isfinite(centre.x + centre.y + centre.z)) return true;
    for (const glm::vec4& plane : planes)
      if (glm::dot(glm::vec3(plane), centre) + plane.w < -radius) return false;
    return true;
  };

  // The mesh and picture of an item, or false: outside the view, or with the first refusal noted.
  auto resolve = [&](const DrawItem& item, const GpuMesh*& mesh, GLuint& texture) {
    mesh = r.Mesh(item);
    if (mesh == nullptr) {
      if (error.empty()) error = "draw item: unknown mesh " + std::to_string(item.meshId);
      return false;
    }
    if (!inView(item, *mesh)) return false;
    std::string textureError;
    texture = r.Texture(item.material.texture, textureError);
    if (texture == 0) {
      if (error.empty()) error = "draw item: " + textureError;
      return false;
    }
    return true;
  };

  auto drawItem = [&](const DrawItem& item, bool opaque) {
    const GpuMesh* mesh = nullptr;
    GLuint texture = 0;
    if (!resolve(item, mesh, texture)) return;
    const glm::vec4 tint = Impl::LinearTint(item.material.color);
    const int mode = item.material.unlit ? 1 : 0;
    if (!shadow.Drawn() || !item.material.receivesShadow || item.material.unlit) {
      use(r.litPrograms, kNoShadow);
      r.DrawMesh(r.lit, *mesh, item.model, tint, texture, mode, opaque);
    } else if (item.mesh == MeshKind::Plane) {
      r.DrawPlaneInTiles(item.model, planeRead(item), [&](std::size_t read) {
        use(r.litPrograms, read);
        r.SetItemUniforms(r.litUniforms[read], item.model, tint, texture, mode, opaque);
      });
    } else {
      const std::size_t read =
          shadow.Reaches(item.model, mesh->boundsMin, mesh->boundsMax) ? kDepth : kNoShadow;
      use(r.litPrograms, read);
      r.DrawMesh(r.litUniforms[read], *mesh, item.model, tint, texture, mode, opaque);
    }
  };

  auto drawCatcher = [&](const DrawItem& item) {
    const GpuMesh* mesh = nullptr;
    GLuint texture = 0;
    if (!resolve(item, mesh, texture)) return;
    auto setUp = [&]() {
      const CatcherUniforms& u = r.catcher[boundRead];
      glUniformMatrix4fv(u.model, 1, GL_FALSE, glm::value_ptr(item.model));
      glUniform4fv(u.color, 1, glm::value_ptr(glm::clamp(item.material.color, 0.0f, 1.0f)));
      glUniform1f(u.baked, item.material.texture.id != 0 ? 1.0f : 0.0f);
      glBindTexture(GL_TEXTURE_2D, texture);
    };
    if (shadow.Drawn() && item.mesh == MeshKind::Plane) {
      r.DrawPlaneInTiles(item.model, planeRead(item), [&](std::size_t read) {
        use(r.catcherPrograms, read);
        setUp();
      });
      return;
    }
    use(r.catcherPrograms,
        shadow.Drawn() && shadow.Reaches(item.model, mesh->boundsMin, mesh->boundsMax) ? kDepth : kNoShadow);
    setUp();
    glBindVertexArray(mesh->vao);
    glDrawElements(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr);
  };

  r.order.clear();
  r.catchers.clear();
  for (std::size_t i = 0; i < frame.items.size(); ++i) {
    const RenderMaterial& material = frame.items[i].material;
    if (material.shadowCatcher) {
      r.catchers.push_back(i);
    } else if (material.transparent) {
      r.order.push_back(i);
    } else {
      drawItem(frame.items[i], true);
    }
  }
  if (!r.catchers.empty() || !r.order.empty()) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
  }
  // Catchers lie on the floor under everything else: they darken what is behind them before any other
  // transparent item blends over them, and take no depth offset, so the surface above them keeps them hidden.
  for (std::size_t index : r.catchers) drawCatcher(frame.items[index]);
  if (!r.order.empty()) {
    // Back to front by the distance of each item's origin along the view axis.
    std::stable_sort(r.order.begin(), r.order.end(), [&](std::size_t a, std::size_t b) {
      return (view * frame.items[a].model[3]).z > (view * frame.items[b].model[3]).z;
    });
    // A transparent mark lying on an opaque surface (a hotspot's ring on the pitch) draws over it whole,
    // not in the speckles two equal depths give.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -4.0f);
    for (std::size_t index : r.order) drawItem(frame.items[index], false);
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  glDepthMask(GL_TRUE);
}

void GlRenderer::Impl::DrawOverlay(const RenderFrame& frame, glm::ivec2 viewport, std::string& error) {
  Impl& r = *this;
  if (!frame.overlay.empty()) {
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (std::size_t kind = 0; kind < kOverlayKinds; ++kind) {
      glUseProgram(r.overlayPrograms[kind]);
      glUniform2f(r.overlay[kind].viewport, static_cast<float>(viewport.x), static_cast<float>(viewport.y));
    }
    r.boundOverlayProgram = r.overlayPrograms.back();
    r.batch.clear();
    r.batchTexture = 0;
    const std::uint64_t bakes = r.atlas.Bakes();
    for (const OverlayItem& item : frame.overlay) {
      if (const auto* rect = std::get_if<OverlayRect>(&item)) {
        r.DrawOverlayRect(*rect, error);
      } else {
        r.DrawOverlayText(std::get<OverlayText>(item), error);
      }
    }
    r.Flush();
    if (r.atlas.Bakes() != bakes && error.empty()) error = Impl::GlFailure("baking glyphs");
  }
}

Result<void> GlRenderer::Impl::Finish(const std::string& error) {
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glUseProgram(0);
  if (!error.empty()) return Result<void>::Fail("renderer: " + error);
  return {};
}

Result<MeshId> GlRenderer::CreateMesh(const MeshData& mesh) {
  if (mesh.vertices.empty() || mesh.indices.empty() || mesh.indices.size() % 3 != 0) {
    return Result<MeshId>::Fail("mesh: needs vertices and whole triangles, got " +
                                std::to_string(mesh.vertices.size()) + " vertices and " +
                                std::to_string(mesh.indices.size()) + " indices");
  }
  for (std::size_t i = 0; i < mesh.indices.size(); ++i) {
    if (mesh.indices[i] >= mesh.vertices.size()) {
      return Result<MeshId>::Fail("mesh: index " + std::to_string(i) + " is " +
                                  std::to_string(mesh.indices[i]) + ", past the " +
                                  std::to_string(mesh.vertices.size()) + " vertices");
    }
  }
  GpuMesh uploaded = UploadMesh(mesh);
  if (std::string failed = Impl::GlFailure("making a mesh"); !failed.empty()) {
    FreeMesh(uploaded);
    return Result<MeshId>::Fail("mesh: " + failed);
  }
  const MeshId id = _impl->nextMeshId++;
  _impl->meshes.emplace(id, uploaded);
  return id;
}

// An unknown id, or one destroyed before, is ignored.
void GlRenderer::DestroyMesh(MeshId id) {
  auto it = _impl->meshes.find(id);
  if (it == _impl->meshes.end()) return;
  FreeMesh(it->second);
  _impl->meshes.erase(it);
}

// Frees the picture's texture. A later frame that uses the id again must bring its pixels, since
// nothing of them is kept here.
void GlRenderer::ReleaseTexture(std::uint64_t id) {
  auto it = _impl->textures.find(id);
  if (it == _impl->textures.end()) return;
  glDeleteTextures(1, &it->second.name);
  _impl->textures.erase(it);
}

// Lets a caller find out whether it still has to supply the pixels. Only the id and version are
// compared, while Texture also compares the size.
bool GlRenderer::HasTexture(std::uint64_t id, std::uint32_t version) const {
  auto it = _impl->textures.find(id);
  return it != _impl->textures.end() && it->second.version == version;
}

std::size_t GlRenderer::TextureCount() const {
  return _impl->textures.size();
}
std::uint64_t GlRenderer::UploadCount() const {
  return _impl->uploadCount;
}
Font& GlRenderer::TextFont() {
  return *_impl->font;
}
int GlRenderer::MaxSamples() const {
  return _impl->maxSamples;
}
int GlRenderer::GlyphAtlasSize() const {
  return _impl->atlas.Size();
}
GlDialect GlRenderer::Dialect() const {
  return _impl->dialect;
}

}  // namespace pw
