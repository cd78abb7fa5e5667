# A program of its own that builds on the installed libraries only: no source of the project is in reach, and
# no C++ standard is set here (the targets ask for C++20 themselves).
cmake_minimum_required(VERSION 3.25)
project(pitchwalk_consumer LANGUAGES CXX)

find_package(pitchwalk 0.1 REQUIRED)
add_executable(consumer main.cpp)
target_link_libraries(consumer PRIVATE pitchwalk::runtime pitchwalk::assets pitchwalk::entry pitchwalk::experience)
