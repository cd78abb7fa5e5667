/*
 * Turns what stood and moved on the field into a picture and, if asked, a PNG. World points are
 * first brought into the field's plane, then a frame is fitted around the pitch and the data, and
 * a small software canvas paints everything through that frame's pixel mapping. Layers go on in a
 * fixed order, with later ones covering earlier ones: pitch, axes, path, marks, track, guide
 * arrow, then title and legend. The layout function gives callers the same frame the drawing uses,
 * so they can find a field point's pixel.
 */
#include "app/scenes/FieldMap.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "platform/render/Font.h"
#include "platform/render/PngWriter.h"

namespace pw::app {

namespace {

// Half sizes, because the field's origin is the pitch centre. The legend text spells out the full
// 6.8 x 10.5 and the box sizes are literals in the drawing code, so a change here must be carried
// over to both.
constexpr float kPitchHalfWidth = 3.4f;
constexpr float kPitchHalfLength = 5.25f;
constexpr float kMarginPixels = 50.0f;
constexpr float kTitlePixels = 40.0f;
constexpr float kLegendPixels = 300.0f;
constexpr float kFarthest = 20.0f;  // points beyond this many units from the centre are not framed

// Channels run from 0 to 1 and are not premultiplied; alpha is multiplied by a shape's coverage
// when a pixel is blended.
struct Rgba {
  float r, g, b, a = 1.0f;
};

constexpr Rgba kBackground{0.12f, 0.12f, 0.14f};
constexpr Rgba kGrass{0.18f, 0.47f, 0.24f};
constexpr Rgba kChalk{0.95f, 0.95f, 0.95f, 0.9f};
constexpr Rgba kPath{1.0f, 0.82f, 0.0f, 0.9f};
constexpr Rgba kArrow{0.96f, 0.96f, 0.96f};
constexpr Rgba kMarked{0.0f, 0.67f, 1.0f};
constexpr Rgba kGuide{1.0f, 0.24f, 0.78f};
constexpr Rgba kHotspot{1.0f, 0.55f, 0.0f};
constexpr Rgba kPlayer{0.3f, 0.45f, 1.0f};
constexpr Rgba kLabel{0.9f, 0.9f, 0.9f};
constexpr Rgba kTrack{0.92f, 0.16f, 0.16f, 0.95f};
constexpr Rgba kText{0.95f, 0.95f, 0.95f};

// A CPU canvas over a row-major picture of four bytes per pixel. Its drawing methods all end in
// Set, which does the clipping and blending, and the smooth shapes reach it through Shape by
// supplying a distance function.
class Canvas2D {
 public:
  Canvas2D(int width, int height, Rgba fill) {
    _picture.width = width;
    _picture.height = height;
    // Both sizes are widened before multiplying, so the byte count is not computed in int.
    _picture.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) Set(x, y, fill, 1.0f, true);
  }

  // Moves the pixels out and leaves the canvas without a usable picture, so this has to be the
  // last call on it.
  Picture Take() { return std::move(_picture); }

  // Blends colour c at coverage over the pixel (opaque result).
  void Set(int x, int y, Rgba c, float coverage, bool replace = false) {
    // Clipping here is what lets FillRect and Text pass coordinates outside the picture.
    if (x < 0 || y < 0 || x >= _picture.width || y >= _picture.height) return;
    const float a = replace ? 1.0f : std::clamp(c.a * coverage, 0.0f, 1.0f);
    if (a <= 0.0f) return;
    std::uint8_t* p = &_picture.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(_picture.width) +
                                      static_cast<std::size_t>(x)) *
                                     4];
    // Mixes in the 0 to 1 range and rounds back to a byte: white at half coverage over black gives
    // 127.5, stored as 128.
    auto mix = [a](std::uint8_t old, float v) {
      return static_cast<std::uint8_t>(
          std::lround(std::clamp(old / 255.0f * (1.0f - a) + v * a, 0.0f, 1.0f) * 255));
    };
    p[0] = mix(p[0], c.r);
    p[1] = mix(p[1], c.g);
    p[2] = mix(p[2], c.b);
    p[3] = 255;
  }

  void FillRect(Vec2 min, Vec2 max, Rgba c) {
    for (int y = static_cast<int>(std::floor(min.y)); y < static_cast<int>(std::ceil(max.y)); ++y)
      for (int x = static_cast<int>(std::floor(min.x)); x < static_cast<int>(std::ceil(max.x)); ++x)
        Set(x, y, c, 1.0f);
  }

  // Coverage from a signed distance (negative inside), one pixel of soft edge.
  template <typename Distance>
  void Shape(Vec2 min, Vec2 max, Rgba c, Distance distance) {
    // The box grows by a pixel to leave room for the soft edge, then is cut to the picture, so a
    // shape far outside costs no pixel work.
    const int x0 = std::max(0, static_cast<int>(std::floor(min.x)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(min.y)) - 1);
    const int x1 = std::min(_picture.width - 1, static_cast<int>(std::ceil(max.x)) + 1);
    const int y1 = std::min(_picture.height - 1, static_cast<int>(std::ceil(max.y)) + 1);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        // The distance is measured at the pixel's centre, hence the half. An edge running right
        // through the centre gives coverage 0.5; half a pixel further in it is full, half a pixel
        // further out it is zero.
        const float d = distance(Vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f));
        Set(x, y, c, std::clamp(0.5f - d, 0.0f, 1.0f));
      }
    }
  }

  void Line(Vec2 a, Vec2 b, float width, Rgba c) {
    const float half = width * 0.5f;
    Shape(glm::min(a, b) - half, glm::max(a, b) + half, c, [&](Vec2 p) {
      const Vec2 ab = b - a;
      const float len2 = glm::dot(ab, ab);
      // Clamping t to the segment makes the ends round. A line of zero length takes t = 0 and
      // becomes a dot instead of dividing by zero.
      const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
      return glm::length(p - (a + ab * t)) - half;
    });
  }

  void Polyline(const std::vector<Vec2>& points, float width, Rgba c) {
    // The round ends of neighbouring segments overlap, which closes the joints at bends. Fewer
    // than two points draw nothing.
    for (std::size_t i = 1; i < points.size(); ++i) Line(points[i - 1], points[i], width, c);
  }

  void Disc(Vec2 centre, float radius, Rgba c) {
    Shape(centre - radius, centre + radius, c, [&](Vec2 p) { return glm::length(p - centre) - radius; });
  }

  void Circle(Vec2 centre, float radius, float width, Rgba c) {
    const float outer = radius + width * 0.5f;
    // Distance to the ring's centre line less half its width: radius 6 and width 2 cover 5 to 7
    // pixels from the centre.
    Shape(centre - outer, centre + outer, c,
          [&](Vec2 p) { return std::fabs(glm::length(p - centre) - radius) - width * 0.5f; });
  }

  void RectOutline(Vec2 a, Vec2 b, float width, Rgba c) {
    Line(a, {b.x, a.y}, width, c);
    Line({b.x, a.y}, b, width, c);
    Line(b, {a.x, b.y}, width, c);
    Line({a.x, b.y}, a, width, c);
  }

  void Triangle(Vec2 p0, Vec2 p1, Vec2 p2, Rgba c) {
    const Vec2 min = glm::min(p0, glm::min(p1, p2));
    const Vec2 max = glm::max(p0, glm::max(p1, p2));
    // Twice the signed area; its sign tells the winding, so corners may come in either order. A
    // near-zero value returns early, which also keeps coinciding corners from giving an edge of
    // zero length to divide by.
    const float area = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
    if (std::fabs(area) < 1e-6f) return;
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    Shape(min, max, c, [&](Vec2 p) {
      // The largest signed distance to the three edges' lines: negative inside.
      auto edge = [&](Vec2 a, Vec2 b) {
        const Vec2 d = b - a;
        const float len = glm::length(d);
        return -sign * ((d.x * (p.y - a.y) - d.y * (p.x - a.x)) / len);
      };
      return std::max(edge(p0, p1), std::max(edge(p1, p2), edge(p2, p0)));
    });
  }

  // An arrow head at `at` pointing along `dir` (picture pixels, y down).
  void ArrowHead(Vec2 at, Vec2 dir, float size, Rgba c) {
    const float len = glm::length(dir);
    // Written as a negated comparison so that a NaN length also ends up as a dot.
    if (!(len > 1e-6f)) {
      Disc(at, size * 0.35f, c);
      return;
    }
    const Vec2 f = dir / len;
    const Vec2 side{-f.y, f.x};
    // The tip lies 0.6 of the size ahead of the point and the base 0.4 behind it, so the head is
    // one size long and 0.8 wide.
    Triangle(at + f * size * 0.6f, at - f * size * 0.4f + side * size * 0.4f,
             at - f * size * 0.4f - side * size * 0.4f, c);
  }

  void Text(Font* font, const std::string& text, Vec2 topLeft, float size, Rgba c) {
    // Without a font the labels are left out and the rest of the map is still drawn.
    if (font == nullptr || text.empty()) return;
    const TextLayout layout = font->Layout(text, size);
    for (const PlacedGlyph& glyph : layout.glyphs) {
      const GlyphBitmap bitmap = font->Rasterize(glyph.glyphIndex, glyph.pixelSize, glyph.face);
      // The glyph origin is rounded to a whole pixel so bitmap coverage maps one to one onto the
      // canvas. The top offset is subtracted because it counts upward while picture rows count
      // down.
      const int left = static_cast<int>(std::lround(topLeft.x + glyph.origin.x)) + bitmap.left;
      const int top = static_cast<int>(std::lround(topLeft.y + glyph.origin.y)) - bitmap.top;
      for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
          Set(left + x, top + y, c,
              bitmap.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.width) +
                              static_cast<std::size_t>(x)] /
                  255.0f);
    }
  }

 private:
  Picture _picture;
};

// Collects the positions the frame must hold. A new kind of mark has to be added here too, or it
// may fall outside the picture.
std::vector<Vec2> Points(const FieldMapData& data) {
  std::vector<Vec2> points = data.path;
  points.insert(points.end(), data.track.begin(), data.track.end());
  for (const auto& a : data.arrows) points.push_back(a.position);
  if (data.guideArrow) points.push_back(data.guideArrow->position);
  for (const auto* list : {&data.hotspots, &data.triggers, &data.players, &data.labels})
    for (const auto& p : *list) points.push_back(p.position);
  return points;
}

}  // namespace

Vec2 ToFieldPlane(const Mat4& worldToField, const Vec3& worldPoint) {
  // The 1 in w applies the field's translation to a point; the direction version uses 0, so only
  // rotation and scale act on it. The result's y holds the field's z, and height is dropped.
  const Vec4 p = worldToField * Vec4(worldPoint, 1.0f);
  return {p.x, p.z};
}

Vec2 ToFieldDirection(const Mat4& worldToField, const Vec3& worldDirection) {
  const Vec4 d = worldToField * Vec4(worldDirection, 0.0f);
  return {d.x, d.z};
}

FieldMapFrame FieldMapLayout(const FieldMapData& data, const FieldMapOptions& options) {
  FieldMapFrame frame;
  // Together with the limit on far points this bounds the picture: at most 40.6 units per side at
  // 400 pixels each.
  frame.pixelsPerUnit = std::clamp(options.pixelsPerUnit, 10.0f, 400.0f);
  frame.min = {-kPitchHalfWidth - 0.3f, -kPitchHalfLength - 0.3f};
  frame.max = {kPitchHalfWidth + 0.3f, kPitchHalfLength + 0.3f};
  for (Vec2 p : Points(data)) {
    // Non-finite positions are skipped so they cannot spoil the minimum and maximum.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    // Each coordinate is limited on its own: a point at x = 35 counts as 20 and widens the frame
    // to 20.3.
    p = glm::clamp(p, Vec2(-kFarthest), Vec2(kFarthest));
    frame.min = glm::min(frame.min, p - 0.3f);
    frame.max = glm::max(frame.max, p + 0.3f);
  }
  frame.origin = {kMarginPixels, kTitlePixels + kMarginPixels};
  return frame;
}

Picture DrawFieldMap(const FieldMapData& data, const FieldMapOptions& options) {
  const FieldMapFrame frame = FieldMapLayout(data, options);
  const float ppu = frame.pixelsPerUnit;
  const Vec2 extent = (frame.max - frame.min) * ppu;
  const int width = static_cast<int>(std::ceil(frame.origin.x + extent.x + kMarginPixels + kLegendPixels));
  // At the default scale the bare pitch gives a picture of about 992 by 1028. The lower limit
  // keeps room for the legend at small scales: at 10 pixels per unit the map alone would need only
  // about 251 rows.
  const int height = static_cast<int>(std::ceil(std::max(frame.origin.y + extent.y + kMarginPixels, 560.0f)));
  Canvas2D canvas(width, height, kBackground);
  std::unique_ptr<Font> font;
  if (auto loaded = Font::Load(options.fontPath.empty() ? kDefaultFontPath : options.fontPath))
    font = std::move(*loaded);
  auto px = [&](Vec2 p) { return frame.ToPixel(p); };
  // Chalk follows the scale, 2 pixels at 80 per unit, but stays at 1.5 below 60 so the lines
  // remain visible.
  const float chalk = std::max(1.5f, ppu * 0.025f);

  // The pitch: grass, outline, halfway line, centre circle and spot, the boxes and goals at both ends.
  canvas.FillRect(px({-kPitchHalfWidth - 0.15f, kPitchHalfLength + 0.15f}),
                  px({kPitchHalfWidth + 0.15f, -kPitchHalfLength - 0.15f}), kGrass);
  canvas.RectOutline(px({-kPitchHalfWidth, kPitchHalfLength}), px({kPitchHalfWidth, -kPitchHalfLength}),
                     chalk, kChalk);
  canvas.Line(px({-kPitchHalfWidth, 0.0f}), px({kPitchHalfWidth, 0.0f}), chalk, kChalk);
  canvas.Circle(px({0.0f, 0.0f}), 0.915f * ppu, chalk, kChalk);
  canvas.Disc(px({0.0f, 0.0f}), chalk * 1.5f, kChalk);
  // The sign mirrors one description to both ends. Subtracting end times a depth goes into the
  // pitch and adding it goes outward: the large box reaches from 5.25 to 3.6, the goal from 5.25
  // to 5.4, and the other end gets the same values negated.
  for (float end : {1.0f, -1.0f}) {
    const float line = end * kPitchHalfLength;
    canvas.RectOutline(px({-2.016f, line}), px({2.016f, line - end * 1.65f}), chalk, kChalk);
    canvas.RectOutline(px({-0.916f, line}), px({0.916f, line - end * 0.55f}), chalk, kChalk);
    canvas.Disc(px({0.0f, line - end * 1.1f}), chalk * 1.2f, kChalk);
    canvas.RectOutline(px({-0.366f, line}), px({0.366f, line + end * 0.15f}), chalk, kChalk);
  }
  // The field's axes, from its lower-left corner: +x to the right, +z up the picture.
  const Vec2 corner = px({-kPitchHalfWidth, -kPitchHalfLength}) + Vec2(-30.0f, 30.0f);
  canvas.Line(corner, corner + Vec2(60.0f, 0.0f), 3.0f, kText);
  canvas.ArrowHead(corner + Vec2(60.0f, 0.0f), {1.0f, 0.0f}, 14.0f, kText);
  canvas.Text(font.get(), "+x", corner + Vec2(70.0f, -9.0f), 14.0f, kText);
  canvas.Line(corner, corner + Vec2(0.0f, -60.0f), 3.0f, kText);
  canvas.ArrowHead(corner + Vec2(0.0f, -60.0f), {0.0f, -1.0f}, 14.0f, kText);
  canvas.Text(font.get(), "+z", corner + Vec2(-9.0f, -88.0f), 14.0f, kText);

  const float mark = std::max(8.0f, ppu * 0.14f);
  // Only z is flipped, as picture rows grow downward: forward (0, 1) becomes (0, -1), which points
  // up. Length does not matter, since ArrowHead normalises it.
  auto dirPx = [](Vec2 forward) { return Vec2(forward.x, -forward.y); };

  std::vector<Vec2> path;
  for (Vec2 p : data.path) path.push_back(px(p));
  canvas.Polyline(path, 2.0f, kPath);
  for (const FieldMapArrow& arrow : data.arrows)
    canvas.ArrowHead(px(arrow.position), dirPx(arrow.forward), mark, arrow.marked ? kMarked : kArrow);
  for (const FieldMapPoint& trigger : data.triggers)
    canvas.Circle(px(trigger.position), mark * 0.9f, 2.5f, kHotspot);
  for (const FieldMapPoint& hotspot : data.hotspots) {
    canvas.Disc(px(hotspot.position), mark * 0.55f, kHotspot);
    canvas.Text(font.get(), hotspot.label, px(hotspot.position) + Vec2(mark, -8.0f), 13.0f, kHotspot);
  }
  for (const FieldMapPoint& player : data.players) {
    canvas.Disc(px(player.position), mark * 0.5f, kPlayer);
    canvas.Text(font.get(), player.label, px(player.position) + Vec2(mark * 0.7f, -7.0f), 12.0f, kText);
  }
  for (const FieldMapPoint& label : data.labels) {
    canvas.Disc(px(label.position), 3.0f, kLabel);
    canvas.Text(font.get(), label.label, px(label.position) + Vec2(5.0f, 2.0f), 12.0f, kLabel);
  }
  std::vector<Vec2> track;
  // Far track points are pinned to the same limit the frame uses, so the line stays on the map
  // instead of running across the legend.
  for (Vec2 p : data.track) track.push_back(px(glm::clamp(p, Vec2(-kFarthest), Vec2(kFarthest))));
  canvas.Polyline(track, 2.5f, kTrack);
  // The guard is needed because front and back are undefined on an empty vector. A single point
  // draws no line, but its ring and dot still show.
  if (!track.empty()) {
    canvas.Circle(track.front(), 6.0f, 2.0f, kTrack);
    canvas.Disc(track.back(), 5.0f, kTrack);
  }
  // Painted after the other marks and at 1.8 times their size, so it stays visible where it stands
  // on an arrow.
  if (data.guideArrow)
    canvas.ArrowHead(px(data.guideArrow->position), dirPx(data.guideArrow->forward), mark * 1.8f, kGuide);

  // Title and legend.
  canvas.Text(font.get(), data.title.empty() ? std::string("field map") : data.title, {kMarginPixels, 12.0f},
              20.0f, kText);
  const float legendX = frame.origin.x + extent.x + kMarginPixels;
  float y = frame.origin.y;
  int marked = 0;
  // Both arrow entries come from this one count: 12 arrows with 5 marked read as 7 not passed and
  // 5 passed.
  for (const auto& a : data.arrows) marked += a.marked ? 1 : 0;
  // Each call draws its swatch and text at the shared y and then moves it down one row, so the
  // order of the calls is the order in the legend.
  auto entry = [&](const std::string& text, auto drawSwatch) {
    drawSwatch(Vec2(legendX + 10.0f, y + 8.0f));
    canvas.Text(font.get(), text, {legendX + 30.0f, y}, 14.0f, kText);
    y += 26.0f;
  };
  entry("pitch 6.8 x 10.5, x right, z up", [&](Vec2 at) { canvas.FillRect(at - 7.0f, at + 7.0f, kGrass); });
  entry("path (" + std::to_string(data.path.size()) + " points)",
        [&](Vec2 at) { canvas.Line(at - Vec2(8, 0), at + Vec2(8, 0), 2.0f, kPath); });
  entry("arrow, not passed (" + std::to_string(data.arrows.size() - static_cast<std::size_t>(marked)) + ")",
        [&](Vec2 at) {
          canvas.ArrowHead(at, {0, -1}, 14.0f, kArrow);
        });
  entry("arrow, passed (" + std::to_string(marked) + ")", [&](Vec2 at) {
    canvas.ArrowHead(at, {0, -1}, 14.0f, kMarked);
  });
  entry(std::string("guide arrow") + (data.guideArrow ? "" : " (none)"), [&](Vec2 at) {
    canvas.ArrowHead(at, {0, -1}, 18.0f, kGuide);
  });
  entry("hotspot (" + std::to_string(data.hotspots.size()) + ")",
        [&](Vec2 at) { canvas.Disc(at, 5.0f, kHotspot); });
  entry("hotspot trigger (" + std::to_string(data.triggers.size()) + ")",
        [&](Vec2 at) { canvas.Circle(at, 7.0f, 2.5f, kHotspot); });
  entry("player (" + std::to_string(data.players.size()) + ")",
        [&](Vec2 at) { canvas.Disc(at, 5.0f, kPlayer); });
  entry("distance label (" + std::to_string(data.labels.size()) + ")",
        [&](Vec2 at) { canvas.Disc(at, 3.0f, kLabel); });
  entry("visitor's track: start ring, end dot",
        [&](Vec2 at) { canvas.Line(at - Vec2(8, 0), at + Vec2(8, 0), 2.5f, kTrack); });
  return canvas.Take();
}

Result<void> WriteFieldMap(const std::string& path, const FieldMapData& data,
                           const FieldMapOptions& options) {
  // Nothing is written until the whole picture is drawn; the writer's result goes back to the
  // caller unchanged.
  const Picture picture = DrawFieldMap(data, options);
  return WritePng(path, picture.width, picture.height, picture.rgba);
}

}  // namespace pw::app
