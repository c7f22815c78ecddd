// GLInterface: draws the interface's draw list (engine/ui/UIDrawList.h) with GL, for the
// renderer's interface pass. Internal to the GL renderer, which owns one per context and
// calls it with that context current.
//
//   - Quads are shaded in their own pixel space: rectangles, rounded rectangles and ellipses
//     get their edges from a distance function, antialiased over a pixel. Sprites sample the
//     sprite asset "<name>.png" (a missing one is logged once and drawn as its plain shape);
//     glyphs take coverage from the atlas page's red channel.
//   - Masks write the stencil: a push adds one inside the mask's shape where the stencil
//     equals depth - 1, a pop takes it away again where it equals depth. Each quad then tests
//     its own reference and comparison, so an image can show only inside its masks, or
//     everywhere but inside them.
//   - One vertex upload a frame; consecutive quads sharing a texture and a stencil test are
//     one draw.
#pragma once

#include "engine/render/GLApi.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Engine {

struct UIDrawList;
class GlyphAtlas;

class GLInterface {
public:
    // False, with the reason, when the program does not build.
    bool Init(std::string& error);
    // Frees the GL objects; the context must be current.
    void Release();
    // Draws onto the bound framebuffer of width x height pixels, whose stencil the caller has
    // cleared to 0, with blending on. Returns the draw calls made.
    int Draw(const UIDrawList& list, GlyphAtlas& atlas, int width, int height);

private:
    GLuint Sprite(const std::string& name);
    void UploadPages(GlyphAtlas& atlas);

    GLuint program = 0, vao = 0, vbo = 0, ibo = 0;
    GLint screenLoc = -1, maskPassLoc = -1;
    size_t indexQuads = 0;  // quads the index buffer covers
    GLuint white = 0;
    std::vector<GLuint> pages;
    std::vector<unsigned> pageVersions;
    unsigned atlasGeneration = 0;
    std::unordered_map<std::string, GLuint> sprites;  // 0: missing
    std::vector<float> vertices;
};

}  // namespace Engine
