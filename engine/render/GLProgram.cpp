/*
 * Builds a GL program from two shader sources: Link passes each to Compile, then joins the
 * results. Shader objects are temporary and are released on every path, so the caller owns just
 * the returned program. A vertex stage that fails ends the work before the fragment stage is
 * tried, so `error` describes one failure at a time.
 */
#include "engine/render/GLProgram.h"

namespace Engine::GLProgram {

namespace {

GLuint Compile(GLenum type, const std::string& source, const char* name, std::string& error) {
    GLuint s = glCreateShader(type);
    const char* src = source.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // A longer log is cut to fit, still ending in a null.
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(name) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

GLuint Link(const std::string& vertex, const std::string& fragment, const char* name, std::string& error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vertex, name, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fragment, name, error);
    if (!f) {
        // The vertex shader had already compiled, so it must be released here.
        glDeleteShader(v);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    // An attached shader is only marked for deletion and lives as long as its program; detached,
    // the driver may free it now.
    glDetachShader(program, v);
    glDetachShader(program, f);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // Two stages that compile can still fail to link, for example when an input's type differs
    // from the matching output's.
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string(name) + " program: " + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace Engine::GLProgram
