// GLProgram: compiles and links a vertex + fragment shader pair, for the renderer's passes and
// the interface drawer alike. Internal to the GL renderer; the context must be current.
#pragma once

#include "engine/render/GLApi.h"

#include <string>

namespace Engine::GLProgram {

// The linked program, or 0 with `error` set to "<name> vertex shader: <log>" (or fragment, or
// program) when a stage does not compile or the pair does not link; nothing is left behind then.
GLuint Link(const std::string& vertex, const std::string& fragment, const char* name, std::string& error);

}  // namespace Engine::GLProgram
