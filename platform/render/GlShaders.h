#pragma once
// The drawing core's shaders: the GLSL of its programs (lit, with or without shadows; the shadow map's depth pass; shadow catchers; the room's plain surfaces and its tiled floor;
// the overlay's plain rectangles, pictures and text), written once as the common subset of GLSL ES 3.00 and
// GLSL 3.30 behind a per-dialect prefix, and their compiling and linking. Part of the GL backend: only its
// own .cpp files include this header (it brings in the GL header).
#include "platform/render/GlApi.h"

#include <initializer_list>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/render/GlRenderer.h"

namespace pw::gl {

extern const std::string_view kLitVertex;
extern const std::string_view kLitFragment;
extern const std::string_view kShadowedDefine;   // put first: the lit program's variant that receives shadows
extern const std::string_view kGroundDefine;     // put first: the variants for floors under every caster
extern const std::string_view kBakedOnlyDefine;  // put first: the shadow catcher's variant that reads no map
extern const std::string_view
    kShadowSampling;  // SunVisibility and GroundVisibility, for the stages that read the map
extern const std::string_view kDepthVertex;  // the shadow map's pass
extern const std::string_view kDepthFragment;
extern const std::string_view kCatcherVertex;  // shadow catchers (the fragment after kShadowSampling)
extern const std::string_view kCatcherFragment;
extern const std::string_view kRoomVertex;
extern const std::string_view kRoomFragment;       // the room's plain surfaces
extern const std::string_view kRoomTiledFragment;  // the floor, with its tile lines
extern const std::string_view kOverlayVertex;
extern const std::string_view kOverlayPlainFragment;  // a rectangle of one colour
extern const std::string_view kOverlayFragment;       // a picture
extern const std::string_view kOverlayTextFragment;   // glyphs from the atlas

// One stage from its parts, after the dialect's prefix; the error names the shader and the dialect.
Result<GLuint> CompileShader(GLenum stage, GlDialect dialect, std::string_view name,
                             std::initializer_list<std::string_view> parts);
// A program from a vertex and a fragment source.
Result<GLuint> LinkProgram(GlDialect dialect, std::string_view name, std::string_view vertex,
                           std::string_view fragment);
// The same from parts of each stage, joined in order after the dialect's prefix.
Result<GLuint> LinkProgram(GlDialect dialect, std::string_view name,
                           std::initializer_list<std::string_view> vertex,
                           std::initializer_list<std::string_view> fragment);

}  // namespace pw::gl
