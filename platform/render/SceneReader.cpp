// Reads a world into a snapshot: this side sees the scene's components (drawn objects, lights, ambient
// settings, canvas elements) and nothing of the drawing core.
#include <algorithm>
#include <cmath>

#include "platform/canvas/Canvas.h"
#include "platform/lighting/AmbientSettings.h"
#include "platform/lighting/Light.h"
#include "platform/media/Drawable.h"
#include "platform/render/SceneSnapshot.h"
#include "platform/scene/Camera.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace pw::snapshot {

// Only the three flags and the four lists are reset. The camera, light and ambient values keep
// what the last read put there, so they mean something only while their flag is set.
void Snapshot::Clear() {
  hasCamera = hasLight = hasAmbient = false;
  items.clear();
  labels.clear();
  pictures.clear();
  overlay.clear();
}

namespace {

glm::vec4 ToVec4(const Color& c) {
  return {c.r, c.g, c.b, c.a};
}

// Without a sprite or a texture the area comes back with no texture, and the element is then drawn
// in its plain colour.
TextureArea SpriteArea(const std::shared_ptr<Sprite>& sprite) {
  TextureArea area;
  if (!sprite || !sprite->GetTexture()) return area;
  area.texture = sprite->GetTexture();
  const Rect& r = sprite->TextureRect();
  // A rectangle that reaches past the texture on every side also counts as whole. For a 64 by 32
  // texture, (0, 0, 64, 32) leaves the block fields at their defaults, while (16, 0, 16, 32) is
  // copied as a block.
  const bool whole = r.x <= 0.0f && r.y <= 0.0f && r.width >= static_cast<float>(area.texture->Width()) &&
                     r.height >= static_cast<float>(area.texture->Height());
  if (!whole) {
    area.x = r.x;
    area.y = r.y;
    area.width = r.width;
    area.height = r.height;
  }
  return area;
}

void ReadCamera(World& world, Snapshot& out) {
  Camera* camera = world.MainCamera();
  // With hasCamera left false, SceneRenderer's Convert keeps the default RenderCamera.
  if (camera == nullptr || !camera->IsActiveAndEnabled()) return;
  out.hasCamera = true;
  out.cameraPosition = camera->Object().Position();
  out.cameraRotation = camera->Object().Rotation();
  out.fieldOfView = camera->fieldOfView;
  out.nearClip = camera->nearClip;
  out.farClip = camera->farClip;
}

void ReadLighting(World& world, Snapshot& out) {
  for (Light* light : world.FindComponents<Light>()) {
    // The first active directional light in FindComponents order wins, and further lights are
    // ignored.
    if (!light->IsActiveAndEnabled() || light->type != LightType::Directional) continue;
    out.hasLight = true;
    out.lightDirection = light->Direction();
    out.lightColor = ToVec4(light->color);
    out.lightIntensity = light->intensity;
    out.lightTemperature = light->colorTemperature;
    out.lightUsesTemperature = light->useColorTemperature;
    break;
  }
  const AmbientSettings* ambient = world.GetService<AmbientSettings>();
  // Without the service hasAmbient stays false, and Convert falls back to a uniform ambient of
  // 0.25.
  if (ambient == nullptr) return;
  out.hasAmbient = true;
  // A negative intensity counts as 0, so it gives no ambient light instead of subtracting some.
  const float scale = std::max(ambient->ambientIntensity, 0.0f);
  std::array<glm::vec3, 9>& c = out.ambient;
  c.fill(glm::vec3(0.0f));
  // Decodes an sRGB colour to linear light, since the coefficients are sums of radiance. Alpha is
  // dropped and channels are clamped to 0..1 first; 0.5 becomes about 0.214.
  auto linear = [](const Color& color) {
    auto one = [](float v) {
      v = std::clamp(v, 0.0f, 1.0f);
      return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return glm::vec3(one(color.r), one(color.g), one(color.b));
  };
  // A constant radiance L projects onto the first coefficient as 2 sqrt(pi) L; a radiance varying as a + b y
  // adds b * 2 sqrt(pi / 3) to the y coefficient of the l = 1 band.
  constexpr float kConstant = 3.5449077f;
  constexpr float kLinear = 2.0466534f;
  switch (ambient->ambientMode) {
    case AmbientMode::Skybox:
    case AmbientMode::Custom:
      // The probe already holds coefficients, so it is scaled but neither decoded nor multiplied
      // by the projection constants. It is indexed by channel first, the snapshot by coefficient
      // first.
      for (std::size_t i = 0; i < 9; ++i)
        for (int ch = 0; ch < 3; ++ch) c[i][ch] = ambient->ambientProbe(ch, static_cast<int>(i)) * scale;
      break;
    case AmbientMode::Flat: c[0] = linear(ambient->ambientSkyColor) * kConstant * scale; break;
    case AmbientMode::Trilight: {
      // Sky from above, ground from below, the equator colour around: its mean and its vertical slope.
      const glm::vec3 sky = linear(ambient->ambientSkyColor);
      const glm::vec3 equator = linear(ambient->ambientEquatorColor);
      const glm::vec3 ground = linear(ambient->ambientGroundColor);
      // The fit is mean + slope * y, with y the height of the direction. Sky 1, equator 0.5 and
      // ground 0 give a mean of 0.5 and a slope of 0.5: 1 straight up, 0.5 at the horizon, 0
      // straight down. Other equator colours shift the mean only, so the ends are then
      // approximate.
      c[0] = (sky + 2.0f * equator + ground) * 0.25f * kConstant * scale;
      c[1] = (sky - ground) * 0.5f * kLinear * scale;
      break;
    }
  }
}

void ReadDrawables(World& world, Snapshot& out) {
  for (Drawable* drawable : world.FindComponents<Drawable>()) {
    // A Custom mesh is the drawing core's own (a mesh id): a drawn object names no such mesh.
    if (!drawable->IsActiveAndEnabled() || drawable->mesh == MeshKind::Custom) continue;
    Item item;
    item.mesh = drawable->mesh;
    item.model = drawable->Object().LocalToWorld();
    item.castsShadow = drawable->castShadows;
    item.receivesShadow = drawable->receiveShadows;
    if (const Material* material = drawable->CurrentMaterial()) {
      item.color = ToVec4(material->GetColor());
      item.texture.texture = material->MainTexture();
      item.transparent = material->Transparent();
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // name beginning with "unlit".
      item.unlit = material->Shader().rfind("unlit", 0) == 0;
      item.shadowCatcher = material->Shader() == "shadow-catcher";
    } else {
      item.unlit = true;  // the default material: plain white, unlit
    }
    out.items.push_back(std::move(item));
  }
}

// World displays: text and pictures on objects that are not under a screen canvas.
void ReadWorldDisplays(World& world, Snapshot& out) {
  for (Text* text : world.FindComponents<Text>()) {
    // Text under a canvas is left to CanvasReader; taking it here as well would show it twice.
    if (!text->IsActiveAndEnabled() || text->text.empty() || CanvasOf(text->Object()) != nullptr) continue;
    Label label;
    label.text = text->text;
    label.model = text->Object().LocalToWorld();
    label.fontSize = text->fontSize;
    label.color = ToVec4(text->color);
    label.color.w *= std::clamp(EffectiveAlpha(text->Object()), 0.0f, 1.0f);
    label.align = text->align;
    // Tested after the inherited alpha is multiplied in, so a label faded out by its parents costs
    // no baked picture.
    if (label.color.w > 0.0f) out.labels.push_back(std::move(label));
  }
  auto addPicture = [&](const SceneObject& object, TextureArea area, const Color& color) {
    Picture picture;
    picture.model = object.LocalToWorld();
    picture.texture = std::move(area);
    picture.color = ToVec4(color);
    picture.color.w *= std::clamp(EffectiveAlpha(object), 0.0f, 1.0f);
    // The size comes from the panel if there is one: 50 by 30 canvas units become 0.5 by 0.3.
    // Otherwise the picture is one unit high and keeps its texture's proportions, so 200 by 100
    // pixels become 2 by 1. With neither, the default size stays.
    if (auto* panel = object.GetComponent<RectPanel>()) {
      picture.size = panel->size / 100.0f;  // canvas units are hundredths of the object's units
    } else if (picture.texture.texture) {
      const float w = picture.texture.Whole() ? static_cast<float>(picture.texture.texture->Width())
                                              : picture.texture.width;
      const float h = picture.texture.Whole() ? static_cast<float>(picture.texture.texture->Height())
                                              : picture.texture.height;
      picture.size = {h > 0.0f ? w / h : 1.0f, 1.0f};
    }
    if (picture.color.w > 0.0f) out.pictures.push_back(std::move(picture));
  };
  for (Image* image : world.FindComponents<Image>()) {
    if (!image->IsActiveAndEnabled() || CanvasOf(image->Object()) != nullptr) continue;
    addPicture(image->Object(), SpriteArea(image->sprite), image->color);
  }
  for (RawImage* image : world.FindComponents<RawImage>()) {
    if (!image->IsActiveAndEnabled() || CanvasOf(image->Object()) != nullptr) continue;
    TextureArea area;
    area.texture = image->texture;
    addPicture(image->Object(), std::move(area), image->color);
  }
}

// Walks a canvas's objects depth first and appends what they show to the overlay list, a parent's
// entries before its children's. It keeps a reference to the snapshot, which must outlive it.
class CanvasReader {
 public:
  CanvasReader(World& world, glm::ivec2 viewport, Snapshot& out) : _out(out) {
    _screen = world.ScreenSize();
    // Written as a negated test so that a NaN size also falls back to the viewport, which makes
    // the scale 1. A 1080 by 1920 screen shown in 540 by 960 pixels gives a scale of 0.5.
    if (!(_screen.x > 0.0f && _screen.y > 0.0f)) _screen = glm::vec2(viewport);
    _scale = glm::vec2(viewport) / _screen;
  }

  // backed: something at least half opaque lies under the object already (a panel's background, an image),
  // which its text is read against.
  void Read(const SceneObject& object, const RectPanel* enclosing, bool backed = false) {
    // An inactive object hides its whole subtree.
    if (!object.ActiveInHierarchy()) return;
    const RectPanel* panel = object.GetComponent<RectPanel>();
    // A disabled panel counts as absent: its background is not drawn, and the object and its
    // children use the enclosing rectangle.
    if (panel != nullptr && !panel->Enabled()) panel = nullptr;
    const RectPanel* area = panel != nullptr ? panel : enclosing;
    const float alpha = std::clamp(EffectiveAlpha(object), 0.0f, 1.0f);
    // Worked out before Emit so that an object's own background counts for its own text. The
    // result passes down to the children but not across to siblings.
    backed = backed || Backs(object, panel, alpha);
    if (alpha > 0.0f) Emit(object, panel, area, alpha, backed);
    // Children are visited even when this object's alpha is 0, as each one's effective alpha is
    // asked for separately.
    for (const auto& child : object.Children()) Read(*child, area, backed);
  }

 private:
  // The element's rectangle in viewport pixels, top-left origin: its own panel's, else the nearest above.
  void Box(const RectPanel* area, glm::vec2& position, glm::vec2& size) const {
    Rect r = area != nullptr ? area->ScreenRect() : Rect{0.0f, 0.0f, _screen.x, _screen.y};
    // Screen rectangles have y up from the bottom, the overlay y down from the top. With a screen
    // height of 1000 and a scale of 0.5, a rectangle at y 100 and 200 high starts at (1000 - 300)
    // * 0.5 = 350.
    position = {r.x * _scale.x, (_screen.y - (r.y + r.height)) * _scale.y};
    size = {r.width * _scale.x, r.height * _scale.y};
  }

  void AddRect(const RectPanel* area, const glm::vec4& color, TextureArea texture, float alpha,
               float widthFraction = 1.0f) {
    Overlay o;
    Box(area, o.rect.position, o.rect.size);
    // The left edge stays put, so a slider's fill grows to the right. At fraction 0 the width is 0
    // and no entry is added.
    o.rect.size.x *= widthFraction;
    o.rect.color = color;
    o.rect.texture = std::move(texture);
    o.rect.opacity = alpha;
    if (o.rect.size.x > 0.0f && o.rect.size.y > 0.0f) _out.overlay.push_back(std::move(o));
  }

  // Whether the object draws something at least half opaque behind its text and its children.
  static bool Backs(const SceneObject& object, const RectPanel* panel, float alpha) {
    // The colour's alpha is multiplied by the inherited one: 0.8 under 0.7 gives 0.56 and backs,
    // under 0.6 it gives 0.48 and does not.
    constexpr float kBacking = 0.5f;
    if (panel != nullptr && panel->background && panel->background->a * alpha >= kBacking) return true;
    if (auto* image = object.GetComponent<Image>();
        image != nullptr && image->Enabled() && image->color.a * alpha >= kBacking)
      return true;
    auto* raw = object.GetComponent<RawImage>();
    return raw != nullptr && raw->Enabled() && raw->color.a * alpha >= kBacking;
  }

  void Emit(const SceneObject& object, const RectPanel* panel, const RectPanel* area, float alpha,
            bool backed) {
    // The order of these steps is the order in the overlay list: background, image, raw image,
    // slider fill, then text, so the text comes after what it is read against.
    if (panel != nullptr && panel->background) AddRect(panel, ToVec4(*panel->background), {}, alpha);
    if (auto* image = object.GetComponent<Image>(); image != nullptr && image->Enabled())
      AddRect(area, ToVec4(image->color), SpriteArea(image->sprite), alpha);
    if (auto* raw = object.GetComponent<RawImage>(); raw != nullptr && raw->Enabled()) {
      TextureArea whole;
      whole.texture = raw->texture;
      AddRect(area, ToVec4(raw->color), std::move(whole), alpha);
    }
    if (auto* slider = object.GetComponent<Slider>(); slider != nullptr && slider->Enabled())
      AddRect(area, ToVec4(slider->fill), {}, alpha, slider->Fraction());
    if (auto* text = object.GetComponent<Text>(); text != nullptr && text->Enabled() && !text->text.empty()) {
      Overlay o;
      o.isText = true;
      Box(area, o.text.position, o.text.size);
      o.text.text = text->text;
      const Canvas* canvas = CanvasOf(object);
      // Font size goes from canvas units to screen units by the canvas's factor, then to viewport
      // pixels: 20 at a factor of 2 and a scale of 0.5 is 20 pixels.
      o.text.fontSize = text->fontSize * (canvas != nullptr ? canvas->ScaleFactor() : 1.0f) * _scale.y;
      o.text.color = ToVec4(text->color);
      o.text.opacity = alpha;
      o.text.align = text->align;
      // Convert puts a backdrop behind text that is not backed.
      o.text.backed = backed;
      _out.overlay.push_back(std::move(o));
    }
  }

  Snapshot& _out;
  glm::vec2 _screen{1.0f};
  glm::vec2 _scale{1.0f};
};

void ReadCanvases(World& world, glm::ivec2 viewport, Snapshot& out) {
  std::vector<Canvas*> canvases;
  for (Canvas* canvas : world.FindComponents<Canvas>()) {
    if (!canvas->IsActiveAndEnabled()) continue;
    const SceneObject* parent = canvas->Object().Parent();
    if (parent != nullptr && CanvasOf(*parent) != nullptr) continue;  // drawn as part of the outer canvas
    canvases.push_back(canvas);
  }
  // The sort is stable, so canvases of equal sortOrder keep the order FindComponents gave them. A
  // nested canvas is not in this list, so its sortOrder has no effect here.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
  CanvasReader reader(world, viewport, out);
  for (Canvas* canvas : canvases) reader.Read(canvas->Object(), nullptr);
}

}  // namespace

void ReadWorld(World& world, glm::ivec2 viewport, Snapshot& out) {
  // Must come first: the readers only set flags and append, so a camera or items from the last
  // read would otherwise remain. The viewport should be at least 1 by 1, as SceneRenderer::Read
  // ensures, since CanvasReader may divide by it.
  out.Clear();
  out.viewport = viewport;
  ReadCamera(world, out);
  ReadLighting(world, out);
  ReadDrawables(world, out);
  ReadWorldDisplays(world, out);
  ReadCanvases(world, viewport, out);
}

}  // namespace pw::snapshot
