#include "app/scenes/PitchModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/scenes/SceneKit.h"

namespace pw::app {
namespace {

// Real metres to field units.
constexpr float kMetre = 0.1f;

// The built-in picture: 8 pixels a real metre (544 x 840), enough for markings 18 cm wide to stay whole
// through the mip levels, small enough to cost a phone nothing.
constexpr int kPicturePerMetre = 8;
constexpr float kLineMetres = 0.18f;

// Goals: 7.32 m between the posts, 2.44 m under the bar, posts 12 cm, the net 2 m deep.
constexpr float kGoalWidth = 7.32f * kMetre;
constexpr float kGoalHeight = 2.44f * kMetre;
constexpr float kPost = 0.12f * kMetre;
constexpr float kNetDepth = 2.0f * kMetre;
// Corner flags: a post 1.5 m tall with a flag at its top.
constexpr float kFlagPostHeight = 1.5f * kMetre;
constexpr float kFlagPost = 0.05f * kMetre;
// The board at the run-off's edge.
constexpr float kBoardThickness = 0.012f;
// The floor darkens this far beyond the board, the most right at its foot.
constexpr float kContactReach = 0.45f;
constexpr float kContactDarkness = 0.55f;

std::shared_ptr<Material> Lit(const char* name, Color color, std::shared_ptr<Texture> texture = nullptr,
                              bool transparent = false) {
  auto material = std::make_shared<Material>(name, "lit");
  material->SetColor(color);
  material->SetMainTexture(std::move(texture));
  material->SetTransparent(transparent);
  return material;
}

// How a piece takes part in the light's shadows. Small fixtures cast but take none: a shadow falling on a
// post or a frame hardly shows, and every surface that reads the shadow map costs a slow device a lookup per
// pixel.
enum class Shadowing { CastsOnly, ReceivesOnly, Both, None };

Drawable& AddPiece(Authoring& a, SceneObject& parent, const char* name, MeshKind mesh, Vec3 position,
                   Vec3 scale, std::shared_ptr<Material> material,
                   Shadowing shadowing = Shadowing::CastsOnly) {
  SceneObject& object = a.Create(name, &parent);
  object.SetLocalPosition(position);
  object.SetLocalScale(scale);
  auto& drawn = object.AddComponent<Drawable>();
  drawn.mesh = mesh;
  drawn.SetMaterial(std::move(material));
  drawn.castShadows = shadowing == Shadowing::CastsOnly || shadowing == Shadowing::Both;
  drawn.receiveShadows = shadowing == Shadowing::ReceivesOnly || shadowing == Shadowing::Both;
  return drawn;
}

// The index of pixel (x, y) in a picture `width` pixels wide, times `channels`.
std::size_t PixelIndex(int x, int y, int width, int channels = 1) {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
         static_cast<std::size_t>(channels);
}

float Smooth(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float length2 = dx * dx + dy * dy;
  const float t = length2 > 0.0f ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The markings of a 105 x 68 m pitch as coverage (0..1) on a picture in metres from the centre, x across and
// z along, each shape stamped over its own bounds only.
class Markings {
 public:
  Markings(int width, int height)
      : _width(width), _height(height), _coverage(static_cast<std::size_t>(width * height)) {}

  float At(int x, int y) const { return _coverage[PixelIndex(x, y, _width)]; }

  void Segment(float ax, float az, float bx, float bz) {
    Stamp(std::min(ax, bx), std::min(az, bz), std::max(ax, bx), std::max(az, bz),
          [=](float x, float z) { return SegmentDistance(x, z, ax, az, bx, bz) - kLineMetres * 0.5f; });
  }
  // A circle's line, only where keep(x, z) holds.
  template <typename Keep>
  void Ring(float cx, float cz, float radius, Keep keep) {
    Stamp(cx - radius, cz - radius, cx + radius, cz + radius, [=](float x, float z) {
      return keep(x, z) ? std::abs(std::hypot(x - cx, z - cz) - radius) - kLineMetres * 0.5f : 1e9f;
    });
  }
  void Spot(float cx, float cz, float radius) {
    Stamp(cx - radius, cz - radius, cx + radius, cz + radius,
          [=](float x, float z) { return std::hypot(x - cx, z - cz) - radius; });
  }

 private:
  template <typename Distance>
  void Stamp(float x0, float z0, float x1, float z1, Distance distance) {
    const float pad = kLineMetres + 1.0f / kPicturePerMetre;
    const int left = std::max(0, static_cast<int>(std::floor(ToPixelX(x0 - pad))));
    const int right = std::min(_width - 1, static_cast<int>(std::ceil(ToPixelX(x1 + pad))));
    const int bottom = std::max(0, static_cast<int>(std::floor(ToPixelY(z0 - pad))));
    const int top = std::min(_height - 1, static_cast<int>(std::ceil(ToPixelY(z1 + pad))));
    for (int y = bottom; y <= top; ++y)
      for (int x = left; x <= right; ++x) {
        const float d = distance(ToMetresX(x), ToMetresZ(y)) * kPicturePerMetre;  // in pixels
        float& c = _coverage[PixelIndex(x, y, _width)];
        c = std::max(c, std::clamp(0.5f - d, 0.0f, 1.0f));
      }
  }
  float ToPixelX(float metres) const { return (metres + 34.0f) * kPicturePerMetre - 0.5f; }
  float ToPixelY(float metres) const { return (metres + 52.5f) * kPicturePerMetre - 0.5f; }
  float ToMetresX(int x) const { return (static_cast<float>(x) + 0.5f) / kPicturePerMetre - 34.0f; }
  float ToMetresZ(int y) const { return (static_cast<float>(y) + 0.5f) / kPicturePerMetre - 52.5f; }

  int _width;
  int _height;
  std::vector<float> _coverage;
};

std::shared_ptr<Texture> DrawPitchPicture() {
  constexpr int kWidth = 68 * kPicturePerMetre;
  constexpr int kHeight = 105 * kPicturePerMetre;
  Markings lines(kWidth, kHeight);
  // The boundary lies inside the pitch: its outer edge is the picture's edge.
  const float bx = 34.0f - kLineMetres * 0.5f, bz = 52.5f - kLineMetres * 0.5f;
  lines.Segment(-bx, -bz, bx, -bz);
  lines.Segment(-bx, bz, bx, bz);
  lines.Segment(-bx, -bz, -bx, bz);
  lines.Segment(bx, -bz, bx, bz);
  lines.Segment(-34.0f, 0.0f, 34.0f, 0.0f);
  lines.Ring(0.0f, 0.0f, 9.15f, [](float, float) { return true; });
  lines.Spot(0.0f, 0.0f, 0.3f);
  for (const float end : {-1.0f, 1.0f}) {
    const float goalLine = end * bz;
    const float box = end * (52.5f - 16.5f);
    const float six = end * (52.5f - 5.5f);
    const float spot = end * (52.5f - 11.0f);
    for (const float x : {-20.16f, 20.16f}) lines.Segment(x, goalLine, x, box);
    lines.Segment(-20.16f, box, 20.16f, box);
    for (const float x : {-9.16f, 9.16f}) lines.Segment(x, goalLine, x, six);
    lines.Segment(-9.16f, six, 9.16f, six);
    lines.Spot(0.0f, spot, 0.25f);
    // The arc: the part of the circle round the penalty spot outside the area.
    lines.Ring(0.0f, spot, 9.15f, [box, end](float, float z) { return end > 0.0f ? z < box : z > box; });
    for (const float x : {-bx, bx})
      lines.Ring(x, goalLine, 1.0f, [x, goalLine](float px, float pz) {
        return std::abs(px) <= std::abs(x) && std::abs(pz) <= std::abs(goalLine);
      });
  }
  // Mown grass: bands 5.25 m wide across the pitch, two greens a few percent apart, and a faint grain so the
  // bands do not read as flat paint.
  constexpr std::array<std::array<float, 3>, 2> kGrass = {{{0.235f, 0.515f, 0.245f}, {0.26f, 0.56f, 0.265f}}};
  constexpr std::array<float, 3> kLine = {0.93f, 0.95f, 0.92f};
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth * kHeight * 4));
  for (int y = 0; y < kHeight; ++y) {
    const float z = (static_cast<float>(y) + 0.5f) / kPicturePerMetre;
    const int band = static_cast<int>(z / 5.25f) % 2;
    for (int x = 0; x < kWidth; ++x) {
      // A hash of the pixel, for the grain: the same picture every time.
      std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
      h = (h ^ (h >> 13)) * 0x5bd1e995u;
      const float grain = 1.0f + 0.03f * (static_cast<float>((h >> 8) & 0xff) / 255.0f - 0.5f);
      const float c = lines.At(x, y);
      std::uint8_t* p = &rgba[PixelIndex(x, y, kWidth, 4)];
      for (int k = 0; k < 3; ++k) {
        const float grass = kGrass[static_cast<std::size_t>(band)][static_cast<std::size_t>(k)] * grain;
        const float v = grass + (kLine[static_cast<std::size_t>(k)] - grass) * c;
        p[k] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
      }
      p[3] = 255;
    }
  }
  auto texture = Texture::FromRgba(kWidth, kHeight, std::move(rgba), false);
  if (texture) texture->SetName("BuiltInPitch");
  return texture;
}

// A net's mesh as a picture: white cords 12 cm apart, clear between, over a face of this many metres.
std::shared_ptr<Texture> NetPicture(float widthMetres, float heightMetres) {
  constexpr int kPerMetre = 16;
  const int width = std::max(8, static_cast<int>(widthMetres * kPerMetre));
  const int height = std::max(8, static_cast<int>(heightMetres * kPerMetre));
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool cord = x % 2 == 0 || y % 2 == 0;
      std::uint8_t* p = &rgba[PixelIndex(x, y, width, 4)];
      p[0] = p[1] = p[2] = 245;
      p[3] = cord ? 170 : 0;
    }
  return Texture::FromRgba(width, height, std::move(rgba), false);
}

// The contact shadow baked for the catcher: dark at the field's edge, fading to nothing at kContactReach.
std::shared_ptr<Texture> ContactShadowPicture(Vec2 fieldHalf, Vec2 catcherHalf) {
  constexpr int kWidth = 64;
  const int height = std::max(8, static_cast<int>(std::lround(kWidth * catcherHalf.y / catcherHalf.x)));
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth * height * 4), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const float px = ((static_cast<float>(x) + 0.5f) / kWidth * 2.0f - 1.0f) * catcherHalf.x;
      const float pz =
          ((static_cast<float>(y) + 0.5f) / static_cast<float>(height) * 2.0f - 1.0f) * catcherHalf.y;
      const float dx = std::max(std::abs(px) - fieldHalf.x, 0.0f),
                  dz = std::max(std::abs(pz) - fieldHalf.y, 0.0f);
      const float outside = std::hypot(dx, dz);
      const float fade = 1.0f - Smooth(0.0f, kContactReach, outside);
      rgba[PixelIndex(x, y, kWidth, 4) + 3] =
          static_cast<std::uint8_t>(std::lround(255.0f * kContactDarkness * fade * fade));
    }
  return Texture::FromRgba(kWidth, height, std::move(rgba), false);
}

void BuildGoal(Authoring& a, SceneObject& field, float end, const std::shared_ptr<Material>& white,
               const std::shared_ptr<Material>& netBack, const std::shared_ptr<Material>& netTop,
               const std::shared_ptr<Material>& netSide) {
  SceneObject& goal = a.Create(end > 0.0f ? "GoalFar" : "GoalNear", &field);
  // On the goal line, the net behind it; everything below in the goal's frame, the net toward +z.
  goal.SetLocalPosition({0.0f, 0.0f, end * (kPitchLength * 0.5f - kPost * 0.5f)});
  if (end < 0.0f) goal.SetLocalRotation(AngleAxis(180.0f, kWorldUp));
  const float halfWidth = kGoalWidth * 0.5f + kPost * 0.5f;
  for (const float side : {-1.0f, 1.0f})
    AddPiece(a, goal, "Post", MeshKind::Box, {side * halfWidth, kGoalHeight * 0.5f + kPost * 0.5f, 0.0f},
             {kPost, kGoalHeight + kPost, kPost}, white);
  AddPiece(a, goal, "Crossbar", MeshKind::Box, {0.0f, kGoalHeight + kPost * 0.5f, 0.0f},
           {kGoalWidth + 2.0f * kPost, kPost, kPost}, white);
  // The net hangs from the bar back to a frame on the ground: a back, a roof and two sides, seen through.
  const float netMiddle = kNetDepth * 0.5f;
  auto back = [&](Vec3 position, Quat rotation, Vec3 scale, const std::shared_ptr<Material>& material) {
    Drawable& piece = AddPiece(a, goal, "Net", MeshKind::Quad, position, scale, material, Shadowing::None);
    piece.Object().SetLocalRotation(rotation);
  };
  back({0.0f, kGoalHeight * 0.5f, kNetDepth}, IdentityQuat(), {kGoalWidth, kGoalHeight, 1.0f}, netBack);
  back({0.0f, kGoalHeight, netMiddle}, AngleAxis(90.0f, {1.0f, 0.0f, 0.0f}), {kGoalWidth, kNetDepth, 1.0f},
       netTop);
  for (const float side : {-1.0f, 1.0f})
    back({side * kGoalWidth * 0.5f, kGoalHeight * 0.5f, netMiddle}, AngleAxis(90.0f, kWorldUp),
         {kNetDepth, kGoalHeight, 1.0f}, netSide);
  // The net's ground frame at the back.
  AddPiece(a, goal, "NetFrame", MeshKind::Box, {0.0f, kPost * 0.25f, kNetDepth},
           {kGoalWidth, kPost * 0.5f, kPost * 0.5f}, white, Shadowing::None);
}

void BuildCornerFlags(Authoring& a, SceneObject& field) {
  auto post = Lit("FlagPost", {0.95f, 0.95f, 0.9f, 1.0f});
  auto flag = Lit("Flag", {0.98f, 0.78f, 0.12f, 1.0f});
  for (const float x : {-1.0f, 1.0f})
    for (const float z : {-1.0f, 1.0f}) {
      SceneObject& corner = a.Create("CornerFlag", &field);
      corner.SetLocalPosition(
          {x * (kPitchWidth * 0.5f - kFlagPost), 0.0f, z * (kPitchLength * 0.5f - kFlagPost)});
      AddPiece(a, corner, "Post", MeshKind::Box, {0.0f, kFlagPostHeight * 0.5f, 0.0f},
               {kFlagPost, kFlagPostHeight, kFlagPost}, post);
      // The flag flies from the post's top, away from the pitch along the goal line.
      AddPiece(a, corner, "Flag", MeshKind::Quad, {x * 0.025f, kFlagPostHeight - 0.017f, 0.0f},
               {0.05f, 0.034f, 1.0f}, flag);
    }
}

}  // namespace

void AddBoardStand(Authoring& a, SceneObject& root, SceneObject& board) {
  static const std::shared_ptr<Material> metal = Lit("StandMetal", {0.72f, 0.73f, 0.76f, 1.0f});
  constexpr float kRim = 0.012f, kDepth = 0.012f, kStand = 0.025f;
  // The frame: a slab a rim larger than the board, just behind it.
  SceneObject* holder = board.Parent();
  if (holder == nullptr) return;
  const Vec3 size = board.LocalScale();
  AddPiece(a, *holder, "BoardFrame", MeshKind::Box,
           board.LocalPosition() + Vec3(0.0f, 0.0f, kDepth * 0.5f + 0.001f),
           {size.x + 2.0f * kRim, size.y + 2.0f * kRim, kDepth}, metal);
  // The stand, from the pitch into the frame's lower edge, behind the board as seen from its front.
  const Mat4 toRoot = root.WorldToLocal() * board.LocalToWorld();
  const Vec3 bottom(toRoot * Vec4(0.0f, -0.5f, 0.0f, 1.0f));
  const Vec3 back = glm::normalize(Vec3(toRoot * Vec4(0.0f, 0.0f, 1.0f, 0.0f)));
  if (!(bottom.y > 0.0f)) return;
  const float height = bottom.y + 0.05f;
  const Vec3 at = Vec3(bottom.x, 0.0f, bottom.z) + back * (kDepth + kStand * 0.5f);
  AddPiece(a, root, "Stand", MeshKind::Box, at + Vec3(0.0f, height * 0.5f, 0.0f), {kStand, height, kStand},
           metal);
  AddPiece(a, root, "StandFoot", MeshKind::Box, at + Vec3(0.0f, 0.004f, 0.0f), {0.12f, 0.008f, 0.08f}, metal,
           Shadowing::None);
  // The frame casts the board's shadow; the board behind the picture needs cast none of its own.
  if (auto* drawn = board.GetComponent<Drawable>()) drawn->castShadows = false;
}

FieldFootprint BuildFieldFootprint(Authoring& a) {
  auto faint = std::make_shared<Material>("Footprint", "unlit-color");
  faint->SetColor({1.0f, 1.0f, 1.0f, 0.55f});
  faint->SetTransparent(true);
  FieldFootprint footprint;
  SceneObject& root = a.Create("FieldFootprint");
  footprint.root = &root;
  // The outline, just above the floor, a line 3 cm wide along the pitch's edges.
  constexpr float kLine = 0.03f, kAbove = 0.003f;
  const float hx = kPitchWidth * 0.5f, hz = kPitchLength * 0.5f;
  for (const float side : {-1.0f, 1.0f}) {
    AddPiece(a, root, "Outline", MeshKind::Plane, {side * (hx - kLine * 0.5f), kAbove, 0.0f},
             {kLine, 1.0f, 2.0f * hz}, faint, Shadowing::None);
    AddPiece(a, root, "Outline", MeshKind::Plane, {0.0f, kAbove, side * (hz - kLine * 0.5f)},
             {2.0f * hx - 2.0f * kLine, 1.0f, kLine}, faint, Shadowing::None);
  }
  SceneObject& first = a.Create("FirstArrow", &root);
  footprint.firstArrow = &first;
  AddPiece(a, first, "Arrow", MeshKind::Arrow, {0.0f, kAbove, 0.0f}, Vec3(0.4f), faint, Shadowing::None);
  root.SetActive(false);
  return footprint;
}

std::shared_ptr<Texture> BuiltInPitchPicture() {
  static const std::shared_ptr<Texture> picture = DrawPitchPicture();
  return picture;
}

Drawable& BuildPitchModel(Authoring& a, SceneObject& field) {
  // The pitch: flat on the floor, so it casts nothing but takes every shadow.
  Drawable& pitch =
      AddPiece(a, field, "Pitch", MeshKind::Plane, {0.0f, 0.0f, 0.0f}, {kPitchWidth, 1.0f, kPitchLength},
               Lit("Pitch", Color::White(), BuiltInPitchPicture()), Shadowing::ReceivesOnly);

  // The run-off, four strips that meet the pitch's edges without covering it.
  auto runOff = Lit("RunOff", {0.17f, 0.4f, 0.19f, 1.0f});
  const float outerX = kPitchWidth * 0.5f + kRunOff, outerZ = kPitchLength * 0.5f + kRunOff;
  for (const float side : {-1.0f, 1.0f}) {
    AddPiece(a, field, "RunOff", MeshKind::Plane, {side * (kPitchWidth * 0.5f + kRunOff * 0.5f), 0.0f, 0.0f},
             {kRunOff, 1.0f, 2.0f * outerZ}, runOff, Shadowing::ReceivesOnly);
    AddPiece(a, field, "RunOff", MeshKind::Plane, {0.0f, 0.0f, side * (kPitchLength * 0.5f + kRunOff * 0.5f)},
             {kPitchWidth, 1.0f, kRunOff}, runOff, Shadowing::ReceivesOnly);
  }
  // The low board round it all: the pitch stands on the floor as an object with an edge.
  auto board = Lit("Board", {0.1f, 0.16f, 0.3f, 1.0f});
  for (const float side : {-1.0f, 1.0f}) {
    // Too low to cast a shadow worth its cost: the contact shadow baked under the field darkens its foot.
    AddPiece(a, field, "Board", MeshKind::Box,
             {side * (outerX - kBoardThickness * 0.5f), kBoardHeight * 0.5f, 0.0f},
             {kBoardThickness, kBoardHeight, 2.0f * outerZ}, board, Shadowing::None);
    AddPiece(a, field, "Board", MeshKind::Box,
             {0.0f, kBoardHeight * 0.5f, side * (outerZ - kBoardThickness * 0.5f)},
             {2.0f * outerX - 2.0f * kBoardThickness, kBoardHeight, kBoardThickness}, board, Shadowing::None);
  }

  auto white = Lit("GoalFrame", {0.96f, 0.96f, 0.95f, 1.0f});
  auto net = [](float widthMetres, float heightMetres) {
    return Lit("Net", Color::White(), NetPicture(widthMetres, heightMetres), true);
  };
  auto netBack = net(7.32f, 2.44f), netTop = net(7.32f, 2.0f), netSide = net(2.0f, 2.44f);
  for (const float end : {-1.0f, 1.0f}) BuildGoal(a, field, end, white, netBack, netTop, netSide);
  BuildCornerFlags(a, field);

  // Under everything, a hair below the floor so the pitch always hides it: only darkness, over the room's
  // floor or the camera's picture of the real one.
  const Vec2 fieldHalf{outerX, outerZ};
  const Vec2 catcherHalf = fieldHalf + Vec2(kContactReach + 0.6f);
  auto catcher = std::make_shared<Material>("FieldShadow", "shadow-catcher");
  catcher->SetColor({0.0f, 0.0f, 0.0f, 1.0f});
  catcher->SetTransparent(true);
  catcher->SetMainTexture(ContactShadowPicture(fieldHalf, catcherHalf));
  AddPiece(a, field, "FieldShadow", MeshKind::Plane, {0.0f, -0.004f, 0.0f},
           {2.0f * catcherHalf.x, 1.0f, 2.0f * catcherHalf.y}, catcher, Shadowing::None);
  return pitch;
}

}  // namespace pw::app
