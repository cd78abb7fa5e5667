# The page's program (app/web/WebMain.cpp) and the page: build/web/ gets index.html and page.js, pitchwalk.js,
# pitchwalk.wasm, pitchwalk.data (the built-in resources and the page's cut of the built-in font, in the page's
# memory file system), each also gzipped, the manifest and its icons, the service worker (sw.js) and version.js stamped with the build's
# version (tools/web_app_files.py), and the sample content root under content/, ready for any static web server.
set(PW_WEB_OUT "${CMAKE_BINARY_DIR}/out" CACHE PATH "Where the page is put together")
target_compile_definitions(pw_app PRIVATE PW_DATA_DIR="/data")

# The page carries the built-in font cut to the characters of data/fonts/page-font.unicodes (a Latin set: its
# own texts, and the Latin of most content); the content's fonts bring the rest. Glyph ids and the kerning table
# are kept as they are, so the cut face draws what the whole one does.
find_program(PW_HB_SUBSET hb-subset REQUIRED)
set(pw_page_font "${CMAKE_BINARY_DIR}/page-font/page-sans.ttf")
add_custom_command(OUTPUT "${pw_page_font}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/page-font"
  COMMAND ${PW_HB_SUBSET} "--unicodes-file=${PROJECT_SOURCE_DIR}/data/fonts/page-font.unicodes" --retain-gids
          --passthrough-tables --drop-tables-=kern "--output-file=${pw_page_font}"
          /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  DEPENDS "${PROJECT_SOURCE_DIR}/data/fonts/page-font.unicodes" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  COMMENT "Cutting the page's built-in font"
  VERBATIM)
add_custom_target(pw_page_font DEPENDS "${pw_page_font}")

# The code a frame never runs (the readers and decoders of content, the downloads, the text engine, whose
# layouts are cached) is compiled for size: the page's files are what a visitor downloads first. The frame's
# own code keeps the release build's -O3.
foreach(pw_cold_lib pw_content pw_assets pw_loaders pw_coordinates pw_coordinates_data pw_json pw_media pw_text
        pw_dep_png pw_dep_vorbisfile pw_dep_ogg pw_dep_zlib pw_dep_simdjson pw_dep_fribidi)
  target_compile_options(${pw_cold_lib} PRIVATE -Os)
endforeach()

add_executable(pitchwalk WebMain.cpp)
add_dependencies(pitchwalk pw_page_font)
target_link_libraries(pitchwalk PRIVATE pw_app pw_web pw_webxr)
set_target_properties(pitchwalk PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${PW_WEB_OUT}")
target_link_options(pitchwalk PRIVATE
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sEXIT_RUNTIME=0
  "SHELL:-s EXPORTED_FUNCTIONS=[_main,_malloc,_free]"
  "SHELL:--preload-file ${PW_DATA_DIR}/resources@/data/resources"
  "SHELL:--preload-file ${pw_page_font}@${PW_PAGE_FONT_PATH}")
set_property(TARGET pitchwalk APPEND PROPERTY LINK_DEPENDS "${pw_page_font}" "${PROJECT_SOURCE_DIR}/app/web/index.html"
  "${PROJECT_SOURCE_DIR}/app/web/page.js" "${PROJECT_SOURCE_DIR}/app/web/sw.js"
  "${PROJECT_SOURCE_DIR}/app/web/manifest.webmanifest" "${PROJECT_SOURCE_DIR}/tools/web_app_files.py")

# The home-screen icons the manifest names, drawn by tools/web_icons.py.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(pw_icons "${PW_WEB_OUT}/icons/icon-192.png" "${PW_WEB_OUT}/icons/icon-512.png"
             "${PW_WEB_OUT}/icons/icon-maskable-192.png" "${PW_WEB_OUT}/icons/icon-maskable-512.png")
add_custom_command(OUTPUT ${pw_icons}
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/web_icons.py" --out "${PW_WEB_OUT}/icons" --sizes 192,512
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/web_icons.py"
  COMMENT "Drawing the page's icons"
  VERBATIM)
add_custom_target(pw_web_icons ALL DEPENDS ${pw_icons})
add_dependencies(pitchwalk pw_web_icons)  # the version covers the icons too

add_custom_command(TARGET pitchwalk POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${PROJECT_SOURCE_DIR}/app/web/index.html" "${PW_WEB_OUT}/index.html"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${PROJECT_SOURCE_DIR}/app/web/page.js" "${PW_WEB_OUT}/page.js"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${PROJECT_SOURCE_DIR}/app/web/manifest.webmanifest"
          "${PW_WEB_OUT}/manifest.webmanifest"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${PW_WEB_OUT}/content"
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${PW_DATA_DIR}/content" "${PW_WEB_OUT}/content"
  # Compressed beside the originals, for servers that send a file's .gz as it is (nginx's gzip_static).
  COMMAND gzip -9 -k -f -n "${PW_WEB_OUT}/pitchwalk.wasm" "${PW_WEB_OUT}/pitchwalk.js" "${PW_WEB_OUT}/pitchwalk.data"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/web_app_files.py" --site "${PW_WEB_OUT}"
          --template "${PROJECT_SOURCE_DIR}/app/web/sw.js"
  COMMENT "Putting the page together in ${PW_WEB_OUT}"
  VERBATIM)
