// Turns a snapshot of the world into a RenderFrame: this side sees the drawing core and nothing of the
// scene's components (see SceneSnapshot.h).
#include "platform/render/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/ContentFonts.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/MeshData.h"
#include "platform/render/RenderFrame.h"
#include "platform/render/SceneSnapshot.h"
#include "platform/scene/World.h"

namespace pw {

namespace {

// Picture ids of this renderer start high, clear of small ids a caller may use with the same core.
constexpr std::uint64_t kFirstPictureId = 0x5C3E000000000000ull;
// A picture no frame has used for this many draws gives up its CPU and GPU copies.
constexpr std::uint64_t kUnusedFrames = 120;
// World labels are baked at this pixel size and scaled to their font size.
constexpr float kLabelPixels = 48.0f;
// How opaque a text's backdrop is (see Backdrop).
constexpr float kBackdropOpacity = 0.55f;
// Clear pixels on each side of a baked label, which also take up the rounding of glyph positions:
// a layout of 100 by 48 is baked as 104 by 52.
constexpr int kLabelPadding = 2;

// A sphere of radius 0.5 (one unit across), as the other built-in shapes are one unit in size.
MeshData SphereMesh(int rings = 16, int segments = 24) {
  MeshData mesh;
  for (int r = 0; r <= rings; ++r) {
    const float v = static_cast<float>(r) / static_cast<float>(rings);
    const float polar = v * std::numbers::pi_v<float>;
    // One vertex more than there are segments: the last column repeats the first position with u =
    // 1, so the texture doesn't run backwards across the seam. The defaults give 17 * 25 = 425
    // vertices.
    for (int s = 0; s <= segments; ++s) {
      const float u = static_cast<float>(s) / static_cast<float>(segments);
      const float azimuth = u * 2.0f * std::numbers::pi_v<float>;
      // Already of unit length, so it serves as the normal, and halved as the position. Polar
      // angle 0 is the top, hence v = 0 there.
      const glm::vec3 n{std::sin(polar) * std::sin(azimuth), std::cos(polar),
                        std::sin(polar) * std::cos(azimuth)};
      mesh.vertices.push_back({n * 0.5f, n, {u, v}});
    }
  }
  const auto row = static_cast<std::uint32_t>(segments + 1);
  for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(rings); ++r) {
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
      // a is the upper left corner of a cell and b lies right below it. With 25 vertices in a row
      // the first cell gives (0, 25, 1) and (1, 25, 26), counter-clockwise seen from outside. In
      // the rows at the poles one triangle of each pair has no area, which is harmless.
      const std::uint32_t a = r * row + s, b = a + row;
      mesh.indices.insert(mesh.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  }
  return mesh;
}

// The room used until SetRoom replaces it. Its one box stands on the floor, 1.2 wide, 0.75 high
// and 0.8 deep.
RoomBackground DefaultRoom() {
  RoomBackground room;  // 8 m by 8 m, floor at 0
  room.boxes.push_back({{1.4f, 0.0f, -0.4f}, {2.6f, 0.75f, 0.4f}, {0.55f, 0.4f, 0.3f, 1.0f}});
  return room;
}

}  // namespace

struct SceneRenderer::Impl {
  // A picture held for the core: rows top-down, straight alpha.
  struct Picture {
    std::weak_ptr<Texture> owner;  // empty for baked labels
    // The texture's own version at the time of the copy. It is separate from version below, which
    // counts the copies made here and is 0 until there is one.
    std::uint64_t sourceVersion = 0;
    std::uint64_t id = 0;
    std::uint32_t version = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint64_t lastUsed = 0;

    // Borrows the pixels: the pointer holds until they are copied anew or freed. Once
    // ReleaseUploaded has emptied them, only id and version identify the picture, through the
    // core's GPU copy.
    TextureRef Ref() const { return {id, version, width, height, pixels.data()}; }
  };
  // A texture, or a block of it: the texture's address and the block in whole pixels (0 size: all of it).
  using AreaKey = std::tuple<const Texture*, int, int, int, int>;

  explicit Impl(GlRenderer& c) : core(c), background(DefaultRoom()) {}

  // Calls into the core, so the core must outlive this object.
  ~Impl() {
    for (auto& [key, picture] : textures) core.ReleaseTexture(picture.id);
    for (auto& [key, picture] : labels) core.ReleaseTexture(picture.id);
    if (sphere != 0) core.DestroyMesh(sphere);
  }

  GlRenderer& core;
  std::size_t contentFontsTaken = 0;  // of the world's ContentFonts
  std::size_t contentWordsTaken = 0;
  std::string fontProblem;
  bool fontProblemTold = false;
  RoomBackground background;
  bool drawRoom = true;
  bool shadows = true;
  snapshot::Snapshot snap;
  RenderFrame frame;
  std::map<AreaKey, Picture> textures;
  std::unordered_map<std::string, Picture> labels;
  // Counts up and never goes back, so a new picture can't be mistaken for the GPU copy of a
  // released one.
  std::uint64_t nextId = kFirstPictureId;
  // Advanced by Sweep alone, so the pictures used in one Convert all get the same lastUsed.
  std::uint64_t frameCount = 0;
  MeshId sphere = 0;
  // Remembers a failed creation, so that it isn't tried again for every sphere in every frame.
  bool sphereFailed = false;

  // The picture of a texture (or of a block of it, cut out); nullptr when there is nothing to show.
  const Picture* TexturePicture(const snapshot::TextureArea& area) {
    const std::shared_ptr<Texture>& texture = area.texture;
    if (!texture || texture->Empty()) return nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    if (!area.Whole()) {
      // Fractions are cut off, and the size is limited to what is left after the origin: in a
      // texture 100 wide, x = 80 with width = 40 gives w = 20. The origin must therefore be
      // clamped first.
      x = std::clamp(static_cast<int>(area.x), 0, texture->Width());
      y = std::clamp(static_cast<int>(area.y), 0, texture->Height());
      w = std::clamp(static_cast<int>(area.width), 0, texture->Width() - x);
      h = std::clamp(static_cast<int>(area.height), 0, texture->Height() - y);
      // A block that lies outside the texture, or is thinner than a pixel, shows nothing.
      if (w == 0 || h == 0) return nullptr;
      // A block covering everything takes the key of the whole texture, so both share one copy.
      if (x == 0 && y == 0 && w == texture->Width() && h == texture->Height()) w = h = 0;
    }
    // A missing entry is created here with an empty owner, which locks to null and so takes the
    // branch below. The address alone doesn't identify a texture; the weak owner tells whether it
    // is still the same one.
    Picture& picture = textures[AreaKey{texture.get(), x, y, w, h}];
    if (picture.owner.lock() != texture) {  // new, or a new texture at a freed one's address
      if (picture.id != 0) core.ReleaseTexture(picture.id);
      picture = Picture{};
      picture.owner = texture;
      picture.id = nextId++;
    }
    picture.lastUsed = frameCount;
    // Up to date: kept here until drawn, then only on the GPU (ReleaseUploaded).
    if (picture.version != 0 && picture.sourceVersion == texture->Version() &&
        (!picture.pixels.empty() || core.HasTexture(picture.id, picture.version)))
      return &picture;
    // Copy the block with its rows turned top-down.
    const int width = w == 0 ? texture->Width() : w;
    const int height = h == 0 ? texture->Height() : h;
    const std::span<const std::uint8_t> raw = texture->RawData(0);
    const auto stride = static_cast<std::size_t>(texture->Width()) * 4;
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    // With fewer bytes than the full size needs, the rows below would read past the end. The entry
    // stays, and the copy is tried again at the next use.
    if (raw.size() < stride * static_cast<std::size_t>(texture->Height())) return nullptr;
    picture.pixels.resize(rowBytes * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
      // Source rows count from the bottom, y included: for a block with y = 2 and height 4, row 0
      // of the copy reads source row 5 and row 3 reads source row 2.
      const std::size_t source =
          static_cast<std::size_t>(y + height - 1 - row) * stride + static_cast<std::size_t>(x) * 4;
      std::memcpy(picture.pixels.data() + static_cast<std::size_t>(row) * rowBytes, raw.data() + source,
                  rowBytes);
    }
    picture.width = width;
    picture.height = height;
    picture.sourceVersion = texture->Version();
    // The new number makes the core's older copy count as out of date. It also moves on when the
    // same content is copied again because the GPU copy was lost.
    ++picture.version;
    return &picture;
  }

  // White text on clear, baked once per text and alignment; the label's colour tints it when drawn.
  const Picture* LabelPicture(const std::string& text, TextAlign align) {
    std::string key = text;
    key.push_back('\x1f');
    key.push_back(static_cast<char>('0' + static_cast<int>(align)));
    Picture& picture = labels[key];
    picture.lastUsed = frameCount;
    if (picture.id != 0) return picture.pixels.empty() ? nullptr : &picture;
    picture.id = nextId++;
    picture.version = 1;
    Font& font = core.TextFont();
    const TextLayout layout = font.Layout(text, kLabelPixels, 0.0f, align);
    const int width = static_cast<int>(std::ceil(layout.size.x)) + 2 * kLabelPadding;
    const int height = static_cast<int>(std::ceil(layout.size.y)) + 2 * kLabelPadding;
    if (layout.glyphs.empty() || width <= 2 * kLabelPadding || height <= 2 * kLabelPadding) return nullptr;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
      picture.pixels[i] = picture.pixels[i + 1] = picture.pixels[i + 2] = 255;
    for (const PlacedGlyph& glyph : layout.glyphs) {
      const GlyphBitmap bitmap = font.Rasterize(glyph.glyphIndex, glyph.pixelSize, glyph.face);
      const int left = static_cast<int>(std::lround(glyph.origin.x)) + bitmap.left + kLabelPadding;
      const int top = static_cast<int>(std::lround(glyph.origin.y)) - bitmap.top + kLabelPadding;
      for (int by = 0; by < bitmap.height; ++by) {
        const int py = top + by;
        if (py < 0 || py >= height) continue;
        for (int bx = 0; bx < bitmap.width; ++bx) {
          const int px = left + bx;
          if (px < 0 || px >= width) continue;
          std::uint8_t& alpha =
              picture.pixels[(static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(px)) *
                                 4 +
                             3];
          alpha = std::max(
              alpha, bitmap.coverage[static_cast<std::size_t>(by) * static_cast<std::size_t>(bitmap.width) +
                                     static_cast<std::size_t>(bx)]);
        }
      }
    }
    return &picture;
  }

  // Created at first use and shared by all spheres. Returns 0 when creation failed, and Convert
  // then leaves the item out.
  MeshId Sphere() {
    if (sphere == 0 && !sphereFailed) {
      auto made = core.CreateMesh(SphereMesh());
      if (made) {
        sphere = *made;
      } else {
        sphereFailed = true;
      }
    }
    return sphere;
  }

  // A text straight over the camera's view (a white floor, a bright window) is read against a backdrop: a
  // translucent rectangle round its lines, dark under light text and light under dark text. It depends only on
  // the text's box, not on how its glyphs are laid out.
  static OverlayRect Backdrop(const OverlayText& text, glm::vec2 box) {
    const float width = text.wrapWidth > 0.0f ? text.wrapWidth : box.x;
    const float left = text.align == TextAlign::Left     ? 0.0f
                       : text.align == TextAlign::Center ? (width - box.x) * 0.5f
                                                         : width - box.x;
    const glm::vec2 pad(0.4f * text.fontSize, 0.15f * text.fontSize);
    OverlayRect backdrop;
    backdrop.position = text.position + glm::vec2(left, 0.0f) - pad;
    backdrop.size = box + 2.0f * pad;
    const float luminance = 0.2126f * text.color.x + 0.7152f * text.color.y + 0.0722f * text.color.z;
    backdrop.color = luminance > 0.5f ? glm::vec4(0.0f, 0.0f, 0.0f, kBackdropOpacity)
                                      : glm::vec4(1.0f, 1.0f, 1.0f, kBackdropOpacity);
    backdrop.opacity = text.opacity * std::clamp(text.color.w, 0.0f, 1.0f);
    return backdrop;
  }

  void Convert(RenderFrame& out) {
    const snapshot::Snapshot& s = snap;
    out.items.clear();
    out.overlay.clear();
    out.viewportSize = s.viewport;
    out.camera = RenderCamera{};
    if (s.hasCamera) {
      out.camera.position = s.cameraPosition;
      out.camera.rotation = s.cameraRotation;
      out.camera.verticalFovDegrees = s.fieldOfView;
      out.camera.nearPlane = s.nearClip;
      out.camera.farPlane = s.farClip;
    }
    out.background = background;
    out.background.drawRoom = drawRoom;
    out.light = DirectionalLight{};
    if (s.hasLight) {
      out.light.direction = s.lightDirection;
      out.light.color = s.lightColor;
      out.light.intensity = s.lightIntensity;
      out.light.colorTemperature = s.lightTemperature;
      out.light.useColorTemperature = s.lightUsesTemperature;
    }
    out.ambient = AmbientProbe::Uniform(glm::vec3(0.25f));
    if (s.hasAmbient) out.ambient.coefficients = s.ambient;
    out.shadows.enabled = shadows;

    for (const snapshot::Item& item : s.items) {
      DrawItem d;
      d.mesh = item.mesh;
      if (item.mesh == MeshKind::Sphere) {
        // The core has no sphere of its own: this renderer's is a mesh made once.
        d.mesh = MeshKind::Custom;
        d.meshId = Sphere();
        if (d.meshId == 0) continue;
      }
      d.model = item.model;
      d.material.color = item.color;
      d.material.transparent = item.transparent;
      d.material.unlit = item.unlit;
      d.material.castsShadow = item.castsShadow;
      d.material.receivesShadow = item.receivesShadow;
      d.material.shadowCatcher = item.shadowCatcher;
      if (const Picture* p = TexturePicture(item.texture)) d.material.texture = p->Ref();
      out.items.push_back(d);
    }
    for (const snapshot::Picture& picture : s.pictures) {
      DrawItem d;
      d.mesh = MeshKind::Quad;
      d.model = glm::scale(picture.model, glm::vec3(picture.size, 1.0f));
      d.material.color = picture.color;
      d.material.transparent = true;
      d.material.unlit = true;
      if (const Picture* p = TexturePicture(picture.texture)) d.material.texture = p->Ref();
      out.items.push_back(d);
    }
    for (const snapshot::Label& label : s.labels) {
      const Picture* p = LabelPicture(label.text, label.align);
      if (p == nullptr) continue;
      const float unitsPerPixel = label.fontSize / kLabelPixels / 100.0f;
      DrawItem d;
      d.mesh = MeshKind::Quad;
      d.model = glm::scale(label.model, glm::vec3(static_cast<float>(p->width) * unitsPerPixel,
                                                  static_cast<float>(p->height) * unitsPerPixel, 1.0f));
      d.material.color = label.color;
      d.material.transparent = true;
      d.material.unlit = true;
      d.material.texture = p->Ref();
      out.items.push_back(d);
    }
    for (const snapshot::Overlay& o : s.overlay) {
      if (o.isText) {
        const snapshot::OverlayText& t = o.text;
        OverlayText text;
        text.text = t.text;
        text.fontSize = t.fontSize;
        text.color = t.color;
        text.opacity = t.opacity;
        text.align = t.align;
        text.wrapWidth = t.size.x > 0.0f ? t.size.x : 0.0f;
        // A text longer than its rectangle holds is cut to the lines that fit, ending in an ellipsis.
        if (t.size.y > 0.0f)
          text.maxLines = std::max(1, static_cast<int>(t.size.y / core.TextFont().LineHeight(t.fontSize)));
        const glm::vec2 box = core.TextFont().Measure(t.text, t.fontSize, text.wrapWidth, text.maxLines);
        text.position = {t.position.x, t.position.y + (t.size.y - box.y) * 0.5f};
        if (!t.backed) out.overlay.emplace_back(Backdrop(text, box));
        out.overlay.emplace_back(std::move(text));
        continue;
      }
      const snapshot::OverlayRect& r = o.rect;
      OverlayRect rect;
      rect.position = r.position;
      rect.size = r.size;
      rect.color = r.color;
      rect.opacity = r.opacity;
      snapshot::TextureArea whole;
      whole.texture = r.texture.texture;
      if (const Picture* p = TexturePicture(whole)) {
        rect.texture = p->Ref();
        if (!r.texture.Whole()) {
          // The block in the flipped copy: v runs from the top row down.
          const auto w = static_cast<float>(p->width), h = static_cast<float>(p->height);
          rect.uvRect = {r.texture.x / w, 1.0f - (r.texture.y + r.texture.height) / h,
                         (r.texture.x + r.texture.width) / w, 1.0f - r.texture.y / h};
        }
      }
      out.overlay.emplace_back(rect);
    }
  }

  // Adds the fonts and the word lists that came with the content since the last draw to the text engine; the
  // labels baked before are baked again, since a face or a line break of theirs may have changed. The first
  // font refused is reported.
  Result<void> TakeContentFonts(World& world) {
    const ContentFonts* fonts = world.GetService<ContentFonts>();
    if (fonts == nullptr ||
        (fonts->Fonts().size() <= contentFontsTaken && fonts->Words().size() <= contentWordsTaken))
      return {};
    for (; contentWordsTaken < fonts->Words().size(); ++contentWordsTaken)
      core.TextFont().AddWords(fonts->Words()[contentWordsTaken]);
    Result<void> result;
    for (; contentFontsTaken < fonts->Fonts().size(); ++contentFontsTaken) {
      const ContentFonts::Entry& font = fonts->Fonts()[contentFontsTaken];
      if (font.bytes == nullptr) continue;
      if (auto added = core.TextFont().AddFallback(font.name, *font.bytes); !added && result)
        result = Result<void>::Fail(added.error());
    }
    for (auto& [key, picture] : labels) core.ReleaseTexture(picture.id);
    labels.clear();
    return result;
  }

  // A font that came with the content and was refused, or the first character no font covers, is told once,
  // as a drawing problem, in place of what the draw returned.
  Result<void> TellFontProblem(Result<void> drawn) {
    if (const std::optional<char32_t> cp = core.TextFont().TakeUncovered(); cp && fontProblem.empty()) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*cp));
      fontProblem = std::string("text: no font covers ") + code + " (" + ScriptName(*cp) + ")";
    }
    if (!fontProblem.empty() && !fontProblemTold) {
      fontProblemTold = true;
      return Result<void>::Fail(fontProblem);
    }
    return drawn;
  }

  // Frees what no frame has used for a while, and what belonged to textures that are gone.
  void Sweep() {
    ++frameCount;
    // A picture last used at count 0 goes when the count reaches 121. The isTexture test is needed
    // because labels have no owner, and an empty weak pointer reports itself as expired: without
    // it every label would be baked again for each frame.
    auto stale = [&](const Picture& p, bool isTexture) {
      return frameCount - p.lastUsed > kUnusedFrames || (isTexture && p.owner.expired());
    };
    for (auto it = textures.begin(); it != textures.end();) {
      if (stale(it->second, true)) {
        core.ReleaseTexture(it->second.id);
        it = textures.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = labels.begin(); it != labels.end();) {
      if (stale(it->second, false)) {
        core.ReleaseTexture(it->second.id);
        it = labels.erase(it);
      } else {
        ++it;
      }
    }
  }
};

SceneRenderer::SceneRenderer(GlRenderer& core) : _impl(std::make_unique<Impl>(core)) {}
// Defined here, where Impl is complete, because the unique_ptr has to be able to delete it.
SceneRenderer::~SceneRenderer() = default;

// Takes the place of the current room, boxes included. The description carries no colours, so the
// boxes keep the default colour of RoomBox.
void SceneRenderer::SetRoom(const RoomDescription& room) {
  RoomBackground background;
  background.minCorner = room.minCorner;
  background.maxCorner = room.maxCorner;
  background.boxes.clear();
  for (const RoomDescription::Box& b : room.boxes) {
    RoomBox box;
    box.minCorner = b.minCorner;
    box.maxCorner = b.maxCorner;
    background.boxes.push_back(box);
  }
  _impl->background = background;
}

void SceneRenderer::SetShadows(bool on) {
  _impl->shadows = on;
}
bool SceneRenderer::Shadows() const {
  return _impl->shadows;
}

void SceneRenderer::SetDrawRoom(bool draw) {
  _impl->drawRoom = draw;
}

void SceneRenderer::SetClearColor(glm::vec4 color) {
  _impl->background.clearColor = color;
}

void SceneRenderer::Read(World& world, glm::ivec2 viewport, RenderFrame& frame) {
  viewport = glm::max(viewport, glm::ivec2(1));
  if (auto taken = _impl->TakeContentFonts(world); !taken && _impl->fontProblem.empty())
    _impl->fontProblem = taken.error();
  snapshot::ReadWorld(world, viewport, _impl->snap);
  _impl->Convert(frame);
  _impl->Sweep();
}

Result<void> SceneRenderer::Draw(World& world, unsigned framebuffer, glm::ivec2 size, bool smooth) {
  Read(world, size, _impl->frame);
  auto drawn = _impl->core.Draw(_impl->frame, framebuffer, size, {0, 0}, smooth);
  ReleaseUploaded();
  return _impl->TellFontProblem(std::move(drawn));
}

Result<void> SceneRenderer::DrawScaled(World& world, unsigned framebuffer, glm::ivec2 size,
                                       glm::ivec2 sceneSize, int samples) {
  Read(world, size, _impl->frame);
  auto drawn = _impl->core.DrawScaled(_impl->frame, framebuffer, size, sceneSize, samples);
  ReleaseUploaded();
  return _impl->TellFontProblem(std::move(drawn));
}

void SceneRenderer::ReleaseUploaded() {
  // Only textures, which can be copied again from their source. A label without pixels means there
  // is nothing to show, so emptying one here would make it vanish.
  for (auto& [key, picture] : _impl->textures) {
    if (!picture.pixels.empty() && _impl->core.HasTexture(picture.id, picture.version))
      std::vector<std::uint8_t>().swap(picture.pixels);
  }
}

// Counts the CPU copies of textures that are still held, without the baked labels; it falls as
// ReleaseUploaded frees them.
std::size_t SceneRenderer::TexturePixelBytes() const {
  std::size_t bytes = 0;
  for (const auto& [key, picture] : _impl->textures) bytes += picture.pixels.size();
  return bytes;
}

}  // namespace pw
