# A content tool of its own: the content component only, which must bring nothing of drawing, windows or
# sound devices (SDL2, EGL, GL ES), and no C++ standard set here. It does bring the text library (FreeType,
# HarfBuzz, FriBidi, fontconfig, no GL): the validator judges every text against the fonts that would draw it.
cmake_minimum_required(VERSION 3.25)
project(pitchwalk_content_consumer LANGUAGES CXX)

find_package(pitchwalk 0.1 REQUIRED COMPONENTS content)
foreach(unwanted pitchwalk::render pitchwalk::window pitchwalk::experience SDL2::SDL2
                 PkgConfig::PW_EGL PkgConfig::PW_GLES)
  if(TARGET ${unwanted})
    message(FATAL_ERROR "find_package(pitchwalk COMPONENTS content) brought ${unwanted}")
  endif()
endforeach()
add_executable(content_consumer main.cpp)
target_link_libraries(content_consumer PRIVATE pitchwalk::content)
