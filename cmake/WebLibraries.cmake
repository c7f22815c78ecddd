# The web build's libraries: static archives built by scripts/build-web-deps from Debian's source
# packages into build/web/prefix, offered under the same target names the desktop build finds
# through find_package, so engine/, src/ and app/ link them unchanged.
set(VERDALITH_WEB_PREFIX "${CMAKE_SOURCE_DIR}/build/web/prefix" CACHE PATH "Prefix of the web build's libraries")
set(P ${VERDALITH_WEB_PREFIX})
if(NOT EXISTS "${P}/lib/libSDL2.a")
  message(FATAL_ERROR "${P}/lib/libSDL2.a is missing: run scripts/build-web-deps (make web does)")
endif()

function(verdalith_web_library name)
  cmake_parse_arguments(A "" "" "LIBS;INCLUDES;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(l ${A_LIBS})
    list(APPEND libs "${P}/lib/${l}")
  endforeach()
  set(incs)
  foreach(i ${A_INCLUDES})
    list(APPEND incs "${P}/include/${i}")
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs};${A_OPTIONS}"
                                           INTERFACE_INCLUDE_DIRECTORIES "${incs}")
endfunction()

verdalith_web_library(SDL2::SDL2 LIBS libSDL2.a INCLUDES SDL2)
verdalith_web_library(box2d::box2d LIBS libbox2d.a INCLUDES .)
verdalith_web_library(OpenAL::OpenAL OPTIONS -lopenal)
verdalith_web_library(Freetype::Freetype LIBS libfreetype.a INCLUDES freetype2)
verdalith_web_library(harfbuzz::harfbuzz LIBS libharfbuzz.a INCLUDES harfbuzz)
verdalith_web_library(PkgConfig::FRIBIDI LIBS libfribidi.a INCLUDES fribidi)
verdalith_web_library(Fontconfig::Fontconfig)
verdalith_web_library(PkgConfig::EPOXY)
verdalith_web_library(PkgConfig::IMGUI LIBS libimgui.a INCLUDES imgui stb)
verdalith_web_library(nlohmann_json::nlohmann_json INCLUDES .)
verdalith_web_library(Threads::Threads)
verdalith_web_library(recast LIBS libDetourCrowd.a libDetour.a libRecast.a INCLUDES recastnavigation)

# libc++ 13 fills its C++20 gaps from web/compat (see WebCompat.h there); clang 14 warns that
# the coroutine names it finds there are experimental.
add_compile_options(-fexceptions -isystem "${CMAKE_SOURCE_DIR}/web/compat"
                    "SHELL:-include ${CMAKE_SOURCE_DIR}/web/compat/WebCompat.h"
                    -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)
