// GLApi: the one place the renderer learns which OpenGL it is built against. Desktop builds
// load desktop GL 3.3 core through epoxy; the web build (and any GLES port) links OpenGL ES 3.0,
// which WebGL2 is, directly. Shaders are written once in the common subset of GLSL 3.30 and
// GLSL ES 3.00; only their first lines differ.
#pragma once

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#define VERDALITH_GLES 1
#else
#include <epoxy/gl.h>
#endif

namespace Engine::GLApi {

#if defined(VERDALITH_GLES)
inline constexpr bool kEs = true;
// ES gives vertex and fragment shaders different default precisions and samplers a low one;
// all of them are set high so both stages agree and data read from textures keeps every bit.
inline constexpr const char* kShaderHeader =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "precision highp sampler2DShadow;\n";
#else
inline constexpr bool kEs = false;
inline constexpr const char* kShaderHeader = "#version 330 core\n";
#endif

}  // namespace Engine::GLApi
