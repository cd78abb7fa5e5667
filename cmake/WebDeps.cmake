# The libraries the web build compiles from source (Debian's source packages, unpacked by scripts/web.sh under
# PW_WEB_DEPS/src), under the target names the native build gets from find_package, so the subsystems' CMake
# lists read the same on both. glm is headers only (PW_WEB_DEPS/include/glm links to Debian's copy).
set(PW_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps" CACHE PATH "Unpacked sources of the web build's libraries")
set(src "${PW_WEB_DEPS}/src")
foreach(name zlib libpng1.6 freetype libogg libvorbis simdjson harfbuzz fribidi)
  if(NOT EXISTS "${src}/${name}.stamp")
    message(FATAL_ERROR "the web build needs the source of ${name} under ${src}: run bash scripts/web.sh")
  endif()
endforeach()

# C++ exceptions are caught in the browser too (emscripten's default only aborts on a throw); the project's
# routines use the Coroutines TS header of this libc++ (platform/routines/Coroutine.h).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# EM_ASM's arguments are $0, $1, ...
target_compile_options(pw_settings INTERFACE
  $<BUILD_INTERFACE:-Wno-deprecated-experimental-coroutine -Wno-dollar-in-identifier-extension>)

# Third-party code keeps its own warnings to itself.
set(pw_dep_flags -w)

add_library(glm::glm INTERFACE IMPORTED GLOBAL)
target_include_directories(glm::glm SYSTEM INTERFACE "${PW_WEB_DEPS}/include")

# zlib
set(z "${src}/zlib")
add_library(pw_dep_zlib STATIC
  ${z}/adler32.c ${z}/compress.c ${z}/crc32.c ${z}/deflate.c ${z}/gzclose.c ${z}/gzlib.c ${z}/gzread.c
  ${z}/gzwrite.c ${z}/infback.c ${z}/inffast.c ${z}/inflate.c ${z}/inftrees.c ${z}/trees.c ${z}/uncompr.c
  ${z}/zutil.c)
target_include_directories(pw_dep_zlib SYSTEM PUBLIC ${z})
target_compile_options(pw_dep_zlib PRIVATE ${pw_dep_flags})
target_compile_definitions(pw_dep_zlib PRIVATE HAVE_UNISTD_H)
add_library(ZLIB::ZLIB ALIAS pw_dep_zlib)

# libpng, with its prebuilt configuration (every feature the library has by default)
set(p "${src}/libpng1.6")
set(pw_png_conf "${CMAKE_BINARY_DIR}/web-deps/png")
file(MAKE_DIRECTORY "${pw_png_conf}")
configure_file("${p}/scripts/pnglibconf.h.prebuilt" "${pw_png_conf}/pnglibconf.h" COPYONLY)
add_library(pw_dep_png STATIC
  ${p}/png.c ${p}/pngerror.c ${p}/pngget.c ${p}/pngmem.c ${p}/pngpread.c ${p}/pngread.c ${p}/pngrio.c
  ${p}/pngrtran.c ${p}/pngrutil.c ${p}/pngset.c ${p}/pngtrans.c ${p}/pngwio.c ${p}/pngwrite.c ${p}/pngwtran.c
  ${p}/pngwutil.c)
target_include_directories(pw_dep_png SYSTEM PUBLIC ${p} ${pw_png_conf})
target_compile_options(pw_dep_png PRIVATE ${pw_dep_flags})
target_compile_definitions(pw_dep_png PRIVATE PNG_ARM_NEON_OPT=0 PNG_INTEL_SSE_OPT=0)
target_link_libraries(pw_dep_png PUBLIC pw_dep_zlib)
add_library(PNG::PNG ALIAS pw_dep_png)

# FreeType, through its own CMake list, with the zlib above (not a copy of its own) and without the other
# optional libraries
set(FT_DISABLE_ZLIB OFF CACHE BOOL "" FORCE)
set(ZLIB_INCLUDE_DIR "${z}" CACHE PATH "" FORCE)
set(ZLIB_LIBRARY pw_dep_zlib CACHE STRING "" FORCE)
set(FT_DISABLE_BZIP2 ON CACHE BOOL "" FORCE)
set(FT_DISABLE_PNG ON CACHE BOOL "" FORCE)
set(FT_DISABLE_HARFBUZZ ON CACHE BOOL "" FORCE)
set(FT_DISABLE_BROTLI ON CACHE BOOL "" FORCE)
set(SKIP_INSTALL_ALL ON CACHE BOOL "" FORCE)
add_subdirectory("${src}/freetype" "${CMAKE_BINARY_DIR}/web-deps/freetype" EXCLUDE_FROM_ALL SYSTEM)
target_compile_options(freetype PRIVATE ${pw_dep_flags} -Os)
add_library(Freetype::Freetype ALIAS freetype)

# HarfBuzz, its one-file build, with the FreeType above for its font functions, without what the page does not
# use (HB_TINY: AAT, colour, variations, its own font functions) and for size (the page shapes a panel once)
set(h "${src}/harfbuzz/src")
add_library(pw_dep_harfbuzz STATIC ${h}/harfbuzz.cc)
target_include_directories(pw_dep_harfbuzz SYSTEM PUBLIC ${h})
target_compile_options(pw_dep_harfbuzz PRIVATE ${pw_dep_flags} -fno-exceptions -fno-rtti -Os)
target_compile_definitions(pw_dep_harfbuzz PRIVATE HAVE_FREETYPE=1 HB_TINY)
target_link_libraries(pw_dep_harfbuzz PUBLIC freetype)
add_library(PkgConfig::PW_HARFBUZZ ALIAS pw_dep_harfbuzz)

# FriBidi, with its generated tables as the source package has them and a configuration written here
set(f "${src}/fribidi/lib")
set(pw_fribidi_conf "${CMAKE_BINARY_DIR}/web-deps/fribidi")
file(WRITE "${pw_fribidi_conf}/fribidi-config.h"
  "#ifndef FRIBIDI_CONFIG_H\n#define FRIBIDI_CONFIG_H\n#define FRIBIDI \"fribidi\"\n#define FRIBIDI_NAME \"GNU FriBidi\"\n"
  "#define FRIBIDI_BUGREPORT \"\"\n#define FRIBIDI_VERSION \"1.0.8\"\n#define FRIBIDI_MAJOR_VERSION 1\n"
  "#define FRIBIDI_MINOR_VERSION 0\n#define FRIBIDI_MICRO_VERSION 8\n#define FRIBIDI_INTERFACE_VERSION 4\n"
  "#define FRIBIDI_INTERFACE_VERSION_STRING \"4\"\n#define FRIBIDI_SIZEOF_INT 4\n#endif\n")
file(WRITE "${pw_fribidi_conf}/config.h" "#define HAVE_STDLIB_H 1\n#define HAVE_STRING_H 1\n#define HAVE_STRINGIZE 1\n")
add_library(pw_dep_fribidi STATIC
  ${f}/fribidi.c ${f}/fribidi-arabic.c ${f}/fribidi-bidi.c ${f}/fribidi-bidi-types.c ${f}/fribidi-brackets.c
  ${f}/fribidi-char-sets.c ${f}/fribidi-char-sets-cap-rtl.c ${f}/fribidi-char-sets-cp1255.c
  ${f}/fribidi-char-sets-cp1256.c ${f}/fribidi-char-sets-iso8859-6.c ${f}/fribidi-char-sets-iso8859-8.c
  ${f}/fribidi-char-sets-utf8.c ${f}/fribidi-deprecated.c ${f}/fribidi-joining.c ${f}/fribidi-joining-types.c
  ${f}/fribidi-mirroring.c ${f}/fribidi-run.c ${f}/fribidi-shape.c)
target_include_directories(pw_dep_fribidi SYSTEM PUBLIC ${f} ${pw_fribidi_conf})
target_compile_options(pw_dep_fribidi PRIVATE ${pw_dep_flags})
target_compile_definitions(pw_dep_fribidi PRIVATE HAVE_CONFIG_H FRIBIDI_LIB_STATIC)
add_library(PkgConfig::PW_FRIBIDI ALIAS pw_dep_fribidi)

# libogg and libvorbis (the decoder and the file reader; the encoder is not needed in the browser)
set(o "${src}/libogg")
set(pw_ogg_conf "${CMAKE_BINARY_DIR}/web-deps/ogg")
file(WRITE "${pw_ogg_conf}/ogg/config_types.h"
  "#ifndef __CONFIG_TYPES_H__\n#define __CONFIG_TYPES_H__\n#include <stdint.h>\n"
  "typedef int16_t ogg_int16_t;\ntypedef uint16_t ogg_uint16_t;\ntypedef int32_t ogg_int32_t;\n"
  "typedef uint32_t ogg_uint32_t;\ntypedef int64_t ogg_int64_t;\ntypedef uint64_t ogg_uint64_t;\n#endif\n")
add_library(pw_dep_ogg STATIC ${o}/src/bitwise.c ${o}/src/framing.c)
target_include_directories(pw_dep_ogg SYSTEM PUBLIC ${o}/include ${pw_ogg_conf})
target_compile_options(pw_dep_ogg PRIVATE ${pw_dep_flags})
set(v "${src}/libvorbis/lib")
add_library(pw_dep_vorbisfile STATIC
  ${v}/analysis.c ${v}/bitrate.c ${v}/block.c ${v}/codebook.c ${v}/envelope.c ${v}/floor0.c ${v}/floor1.c
  ${v}/info.c ${v}/lookup.c ${v}/lpc.c ${v}/lsp.c ${v}/mapping0.c ${v}/mdct.c ${v}/psy.c ${v}/registry.c
  ${v}/res0.c ${v}/sharedbook.c ${v}/smallft.c ${v}/synthesis.c ${v}/window.c ${v}/vorbisfile.c)
target_include_directories(pw_dep_vorbisfile SYSTEM PUBLIC "${src}/libvorbis/include" PRIVATE ${v})
target_compile_options(pw_dep_vorbisfile PRIVATE ${pw_dep_flags})
target_link_libraries(pw_dep_vorbisfile PUBLIC pw_dep_ogg)
add_library(PkgConfig::VORBISFILE ALIAS pw_dep_vorbisfile)

# simdjson, one translation unit; the portable kernel is the one WebAssembly gets
set(s "${src}/simdjson/singleheader")
add_library(pw_dep_simdjson STATIC ${s}/simdjson.cpp)
target_include_directories(pw_dep_simdjson SYSTEM PUBLIC ${s})
target_compile_options(pw_dep_simdjson PRIVATE ${pw_dep_flags})
target_compile_definitions(pw_dep_simdjson PUBLIC SIMDJSON_THREADS_ENABLED=0)
add_library(simdjson::simdjson ALIAS pw_dep_simdjson)
