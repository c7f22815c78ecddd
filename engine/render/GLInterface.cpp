// GLInterface: the interface pass.
// Sections: shaders · set-up · textures (atlas pages, sprites) · drawing.
#include "engine/render/GLInterface.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Image.h"
#include "engine/ui/GlyphAtlas.h"
#include "engine/ui/UIDrawList.h"

namespace Engine {

namespace {

// ---- shaders ----------------------------------------------------------------------------

constexpr int CornerFloats = 15;  // position, uv, local position, size, colour, mode + shape + radius

constexpr const char* kVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec2 aLocal;
layout(location = 3) in vec2 aSize;
layout(location = 4) in vec4 aColor;
layout(location = 5) in vec3 aParams;
uniform vec2 uScreen;
out vec2 vUV;
out vec2 vLocal;
flat out vec2 vSize;
out vec4 vColor;
flat out vec3 vParams;
void main() {
    // Interface pixels have their origin at the bottom-left, as GL's window coordinates do.
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
    vUV = aUV;
    vLocal = aLocal;
    vSize = aSize;
    vColor = aColor;
    vParams = aParams;
}
)";

constexpr const char* kFragment = R"(
in vec2 vUV;
in vec2 vLocal;
flat in vec2 vSize;
in vec4 vColor;
flat in vec3 vParams;  // mode (0 shape, 1 sprite, 2 glyph), shape (0 rect, 1 rounded, 2 circle), radius
uniform sampler2D uTexture;
uniform int uMaskPass;
out vec4 fragColor;

// How much of this pixel lies inside the shape, from its signed distance in pixels.
float Coverage() {
    int shape = int(vParams.y + 0.5);
    vec2 halfSize = vSize * 0.5;
    vec2 p = vLocal - halfSize;
    float d;
    if (shape == 1) {
        float r = min(vParams.z, min(halfSize.x, halfSize.y));
        vec2 q = abs(p) - (halfSize - vec2(r));
        d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    } else if (shape == 2) {
        vec2 n = p / max(halfSize, vec2(1e-3));
        d = (length(n) - 1.0) * min(halfSize.x, halfSize.y);
    } else {
        return 1.0;
    }
    return clamp(0.5 - d, 0.0, 1.0);
}

void main() {
    float cover = Coverage();
    if (uMaskPass != 0) {
        if (cover < 0.5) discard;
        fragColor = vec4(0.0);
        return;
    }
    int mode = int(vParams.x + 0.5);
    vec4 c = vColor;
    if (mode == 1) c *= texture(uTexture, vUV);
    else if (mode == 2) c.a *= texture(uTexture, vUV).r;
    c.a *= cover;
    fragColor = c;
}
)";

// GL puts the reference on the left of the comparison: Less passes where the quad's reference is
// less than the stored stencil value.
GLenum StencilFunction(StencilCompare c) {
    switch (c) {
        case StencilCompare::Never:
            return GL_NEVER;
        case StencilCompare::Less:
            return GL_LESS;
        case StencilCompare::Equal:
            return GL_EQUAL;
        case StencilCompare::LessEqual:
            return GL_LEQUAL;
        case StencilCompare::Greater:
            return GL_GREATER;
        case StencilCompare::NotEqual:
            return GL_NOTEQUAL;
        case StencilCompare::GreaterEqual:
            return GL_GEQUAL;
        case StencilCompare::Always:
            return GL_ALWAYS;
    }
    // Reached only by a value outside the enumerators, which then passes everywhere.
    return GL_ALWAYS;
}

// These numbers must match the shape tests in kFragment, which adds 0.5 before truncating so that
// a float code lands on the right integer.
float ShapeCode(ImageShape s) {
    switch (s) {
        case ImageShape::Rect:
            return 0;
        case ImageShape::Rounded:
            return 1;
        case ImageShape::Circle:
            return 2;
    }
    return 0;
}

// Four corners: origin, +axisX, +axisX +axisY, +axisY, with the UVs and local positions that go
// with them.
void AddCorners(std::vector<float>& v, Vec2 origin, Vec2 axisX, Vec2 axisY, Vec2 size, Vec2 uvMin, Vec2 uvMax,
                Color color, float mode, ImageShape shape, float radius) {
    // The axes are whole edge vectors, so a quad may be rotated or skewed. Origin (10, 20) with
    // axes (100, 0) and (0, 40) gives (10, 20), (110, 20), (110, 60) and (10, 60).
    const Vec2 corners[4] = {origin, origin + axisX, origin + axisX + axisY, origin + axisY};
    const Vec2 uvs[4] = {uvMin, {uvMax.x, uvMin.y}, uvMax, {uvMin.x, uvMax.y}};
    // Local positions run from 0 to size whatever the axes do, so the shape's distances are worked
    // out in the quad's own unrotated space.
    const Vec2 locals[4] = {{0, 0}, {size.x, 0}, size, {0, size.y}};
    // Appends 60 floats, 15 for each corner. Their order must agree with the attribute sizes in
    // Init and with the locations in kVertex.
    for (int i = 0; i < 4; i++)
        v.insert(v.end(), {corners[i].x, corners[i].y, uvs[i].x, uvs[i].y, locals[i].x, locals[i].y, size.x,
                           size.y, color.r, color.g, color.b, color.a, mode, ShapeCode(shape), radius});
}

}  // namespace

// ---- set-up -------------------------------------------------------------------------------

bool GLInterface::Init(std::string& error) {
    program = GLProgram::Link(std::string(GLApi::kShaderHeader) + kVertex,
                              std::string(GLApi::kShaderHeader) + kFragment, "interface", error);
    if (!program) return false;
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
    screenLoc = glGetUniformLocation(program, "uScreen");
    maskPassLoc = glGetUniformLocation(program, "uMaskPass");

    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    const GLsizei stride = CornerFloats * sizeof(float);
    const int sizes[] = {2, 2, 2, 2, 4, 3};
    size_t offset = 0;
    for (GLuint a = 0; a < 6; a++) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
        offset += static_cast<size_t>(sizes[a]) * sizeof(float);
    }
    glBindVertexArray(0);

    const uint8_t opaque[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, opaque);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Ends by assigning a fresh object, which clears every handle and cache. Calling it again, or
// after a failed Init, therefore deletes nothing twice, and indexQuads returns to 0 so that a
// later Init's empty index buffer gets filled.
void GLInterface::Release() {
    if (program) glDeleteProgram(program);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
    if (white) glDeleteTextures(1, &white);
    if (!pages.empty()) glDeleteTextures(static_cast<GLsizei>(pages.size()), pages.data());
    for (auto& [name, texture] : sprites)
        if (texture) glDeleteTextures(1, &texture);
    *this = GLInterface();
}

// ---- textures -----------------------------------------------------------------------------

void GLInterface::UploadPages(GlyphAtlas& atlas) {
    const auto& atlasPages = atlas.Pages();
    // A fresh atlas reuses page numbers for new glyphs: everything goes up again.
    if (atlas.Generation() != atlasGeneration) {
        // ~0u marks a page whose texture holds nothing usable, which forces a full upload below.
        std::fill(pageVersions.begin(), pageVersions.end(), ~0u);
        atlasGeneration = atlas.Generation();
    }
    // Pages have one byte per pixel, so rows need not be multiples of GL's default 4-byte
    // alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t i = 0; i < atlasPages.size(); i++) {
        const GlyphAtlasPage& page = atlasPages[i];
        bool fresh = false;
        if (i >= pages.size()) {
            GLuint t = 0;
            glGenTextures(1, &t);
            glBindTexture(GL_TEXTURE_2D, t);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            pages.push_back(t);
            pageVersions.push_back(~0u);
            fresh = true;
        }
        if (pageVersions[i] == page.version) continue;
        glBindTexture(GL_TEXTURE_2D, pages[i]);
        // A full upload also allocates the texture's storage, which a new texture needs before any
        // partial update. An empty dirty rectangle with a changed version gives no region to copy,
        // so the whole page goes up then too.
        if (fresh || pageVersions[i] == ~0u || page.dirtyX0 >= page.dirtyX1 || page.dirtyY0 >= page.dirtyY1) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, page.size, page.size, 0, GL_RED, GL_UNSIGNED_BYTE,
                         page.pixels.data());
        } else {
            // The dirty rectangle sits inside a wider page: row length tells GL how far apart the
            // rows are, and the skips move to its first pixel. The far edges are exclusive, so
            // dirtyX0 = 8 and dirtyX1 = 24 upload 16 columns.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, page.size);
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, page.dirtyX0);
            glPixelStorei(GL_UNPACK_SKIP_ROWS, page.dirtyY0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, page.dirtyX0, page.dirtyY0, page.dirtyX1 - page.dirtyX0,
                            page.dirtyY1 - page.dirtyY0, GL_RED, GL_UNSIGNED_BYTE, page.pixels.data());
            // Unpack settings are context state; left in place, they would skew the next texture
            // upload, such as a sprite's.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
            glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        }
        pageVersions[i] = page.version;
        // Tells the atlas only after the upload, since the dirty rectangle has been read by then.
        atlas.MarkUploaded(static_cast<int>(i));
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

GLuint GLInterface::Sprite(const std::string& name) {
    auto it = sprites.find(name);
    if (it != sprites.end()) return it->second;
    GLuint texture = 0;
    std::string file = Assets::Resolve(name + ".png");
    auto bytes = file.empty() ? std::nullopt : Files::ReadAll(file);
    // Image keeps the bottom row first, which is where a quad's v = 0 is.
    Image picture;
    std::string why;
    if (bytes && Image::DecodePNG(*bytes, picture, nullptr, &why)) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     picture.rgba.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    } else if (!bytes) {
        Log::Error("Render: no sprite \"" + name + "\" (" + name + ".png); drawing its plain shape");
    } else {
        Log::Error("Render: sprite " + file + " cannot be decoded (" + why + "); drawing its plain shape");
    }
    sprites.emplace(name, texture);
    return texture;
}

// ---- drawing ------------------------------------------------------------------------------

int GLInterface::Draw(const UIDrawList& list, GlyphAtlas& atlas, int width, int height) {
    // Masks without quads still go through, because their commands write the stencil.
    if (!program || (list.quads.empty() && list.masks.empty())) return 0;
    UploadPages(atlas);
    // The list stores the atlas generation its glyph UVs belong to; a mismatch drops the glyph
    // quads for this frame and leaves shapes and sprites alone.
    const bool glyphsCurrent = list.atlasGeneration == atlas.Generation();

    // Every quad, then every mask shape, in one buffer; draws pick their run out of it.
    vertices.clear();
    // White is the default so that plain shapes and failed sprites share one texture and can be
    // drawn together. Mode travels in the vertices and does not split a run.
    std::vector<GLuint> textures(list.quads.size(), white);
    for (size_t i = 0; i < list.quads.size(); i++) {
        const UIQuad& q = list.quads[i];
        float mode = 0;
        if (q.kind == UIQuadKind::Sprite && q.texture >= 0 &&
            q.texture < static_cast<int>(list.sprites.size())) {
            if (GLuint t = Sprite(list.sprites[static_cast<size_t>(q.texture)])) {
                textures[i] = t;
                mode = 1;
            }
        } else if (q.kind == UIQuadKind::Glyph) {
            // Glyph UVs from an atlas that has since started again would show other glyphs.
            if (!glyphsCurrent || q.texture < 0 || q.texture >= static_cast<int>(pages.size())) {
                // Texture 0 marks a quad to skip. Its corners are still added, which keeps list
                // positions and buffer positions equal.
                textures[i] = 0;
            } else {
                textures[i] = pages[static_cast<size_t>(q.texture)];
                mode = 2;
            }
        }
        AddCorners(vertices, q.origin, q.axisX, q.axisY, q.size, q.uvMin, q.uvMax, q.color, mode, q.shape,
                   q.cornerRadius);
    }
    for (const UIMaskShape& m : list.masks)
        AddCorners(vertices, m.origin, m.axisX, m.axisY, m.size, {0, 0}, {1, 1}, Color::White(), 0, m.shape,
                   m.cornerRadius);

    const size_t quadCount = list.quads.size() + list.masks.size();
    glUseProgram(program);
    // At least 1, because the vertex shader divides by it.
    glUniform2f(screenLoc, static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1)));
    glUniform1i(maskPassLoc, 0);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STREAM_DRAW);
    // Indices depend only on a quad's position, so the buffer is rebuilt only when it is too
    // short. It at least doubles: covering 100 quads, a need for 120 makes it cover 200.
    if (quadCount > indexQuads) {
        indexQuads = std::max(quadCount, indexQuads * 2);
        std::vector<uint32_t> idx;
        idx.reserve(indexQuads * 6);
        for (uint32_t q = 0; q < indexQuads; q++) {
            uint32_t b = q * 4;
            // Two triangles sharing the diagonal from corner 0 to corner 2. Quad 1 gets 4, 5, 6
            // and 4, 6, 7.
            idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)),
                     idx.data(), GL_STATIC_DRAW);
    }
    glActiveTexture(GL_TEXTURE0);

    int draws = 0;
    // Six 4-byte indices a quad, so a run starting at quad 10 begins at byte 240 of the index
    // buffer.
    auto drawRun = [&](size_t first, size_t count) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(first * 6 * sizeof(uint32_t)));
        draws++;
    };
    // Commands are carried out in list order, since later quads cover earlier ones and each
    // stencil test depends on the masks pushed and popped before it.
    for (const UIDrawCommand& c : list.commands) {
        if (c.op == UIDrawOp::Quads) {
            // Both ends are clamped to the quad list, so a command reaching past it draws only the
            // part that exists.
            const size_t end = std::min(list.quads.size(), static_cast<size_t>(c.first + c.count));
            size_t run = static_cast<size_t>(std::max(c.first, 0));
            while (run < end) {
                const UIQuad& head = list.quads[run];
                size_t next = run + 1;
                // Only neighbours are joined, which keeps the painting order: textures A, A, B, A
                // take three draws, not two.
                while (next < end && textures[next] == textures[run] &&
                       list.quads[next].stencilRef == head.stencilRef &&
                       list.quads[next].stencilCompare == head.stencilCompare)
                    next++;
                if (textures[run] != 0) {
                    if (head.stencilCompare == StencilCompare::Always) {
                        glDisable(GL_STENCIL_TEST);
                    } else {
                        glEnable(GL_STENCIL_TEST);
                        glStencilFunc(StencilFunction(head.stencilCompare), head.stencilRef, 0xFF);
                        // Quads only test the stencil; changing it is left to the mask commands.
                        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
                    }
                    glBindTexture(GL_TEXTURE_2D, textures[run]);
                    drawRun(run, next - run);
                }
                run = next;
            }
        } else if (c.first >= 0 && c.first < static_cast<int>(list.masks.size())) {
            const UIMaskShape& m = list.masks[static_cast<size_t>(c.first)];
            const bool push = c.op == UIDrawOp::PushMask;
            glEnable(GL_STENCIL_TEST);
            // Pushing depth 1 turns 0 into 1, and a nested depth 2 turns 1 into 2 only where the
            // outer mask already passed. Popping depth 2 turns 2 back into 1, using the same shape
            // so that the same pixels are undone.
            glStencilFunc(GL_EQUAL, push ? m.depth - 1 : m.depth, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, push ? GL_INCR : GL_DECR);
            // The mask pass outputs transparent black, so colour writes are off while the stencil
            // changes. They and uMaskPass are restored straight after the draw for the quads that
            // follow.
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glUniform1i(maskPassLoc, 1);
            glBindTexture(GL_TEXTURE_2D, white);
            // Mask shapes come after all the quads in the buffer: with 50 quads, mask 2 is at
            // position 52.
            drawRun(list.quads.size() + static_cast<size_t>(c.first), 1);
            glUniform1i(maskPassLoc, 0);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
    }
    glDisable(GL_STENCIL_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    return draws;
}

}  // namespace Engine
