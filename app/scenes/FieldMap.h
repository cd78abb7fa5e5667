#pragma once
// A top-down map of the field after a run: the pitch outline (6.8 x 10.5 units, centred on the field's
// origin) with its markings, and what stood and moved on it, all in the field's own frame: x to the right and
// z up the picture (a map that shows a mirrored pitch shows it at once: the axes are drawn in a corner), with
// a legend. Drawn on the CPU straight into an RGBA picture; text with the shipped font when it loads.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Result.h"
#include "platform/render/Picture.h"

namespace pw::app {

// Positions are field-local (x, z): a world point p is ToFieldPlane(field.WorldToLocal(), p).
struct FieldMapArrow {
  Vec2 position{0.0f};
  Vec2 forward{0.0f, 1.0f};  // field-local (x, z) direction the arrow points; zero draws a dot
  bool marked = false;       // passed by the guide arrow (recoloured)
};

struct FieldMapPoint {
  Vec2 position{0.0f};
  std::string label;  // drawn beside the point when not empty
};

struct FieldMapData {
  std::string title;
  std::vector<Vec2> path;  // the arrow path's points, in order
  std::vector<FieldMapArrow> arrows;
  std::optional<FieldMapArrow> guideArrow;
  std::vector<FieldMapPoint> hotspots;  // hotspot markers (pictures)
  std::vector<FieldMapPoint> triggers;  // hotspot trigger positions
  std::vector<FieldMapPoint> players;
  std::vector<FieldMapPoint> labels;  // distance labels: the text at its position
  std::vector<Vec2> track;            // where the visitor walked, in order
};

struct FieldMapOptions {
  float pixelsPerUnit = 80.0f;
  std::string fontPath;  // empty: the default font
};

// A world point or direction in the field's frame, as (x, z).
Vec2 ToFieldPlane(const Mat4& worldToField, const Vec3& worldPoint);
Vec2 ToFieldDirection(const Mat4& worldToField, const Vec3& worldDirection);

// The map's placement of field-local (x, z) in its picture, in pixels from the top-left.
struct FieldMapFrame {
  Vec2 min{0.0f};  // field-local corner shown at the picture's lower left of the pitch area
  Vec2 max{0.0f};
  float pixelsPerUnit = 80.0f;
  Vec2 origin{0.0f};  // pixel of (min.x, max.z)
  Vec2 ToPixel(Vec2 fieldPoint) const {
    return {origin.x + (fieldPoint.x - min.x) * pixelsPerUnit,
            origin.y + (max.y - fieldPoint.y) * pixelsPerUnit};
  }
};

// The frame that DrawFieldMap uses for this data: the pitch and every point (kept within 20 units).
FieldMapFrame FieldMapLayout(const FieldMapData& data, const FieldMapOptions& options = {});
Picture DrawFieldMap(const FieldMapData& data, const FieldMapOptions& options = {});
// Draws and writes the map as PNG; fails naming the file when it cannot be written.
Result<void> WriteFieldMap(const std::string& path, const FieldMapData& data,
                           const FieldMapOptions& options = {});

}  // namespace pw::app
