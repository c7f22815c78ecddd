// GLRenderer's terrain: the height grid and alpha maps uploaded when the active terrain's
// data changes, drawn with the layers' colours.
#include "engine/render/GLRendererInternal.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/render/Shader.h"
#include "engine/terrain/Terrain.h"

namespace Engine {

// Draws the active terrain as one indexed mesh, first calling UploadTerrain when the cached copy
// no longer matches the data. With no terrain or no data it returns before terrainDirty is
// cleared, so a pending change waits for the next terrain that can be drawn.
void Renderer::GL::DrawTerrain(Renderer& r, const View& view) {
    GL& g = *this;
    Terrain* terrain = Terrain::Active();
    if (!terrain || !terrain->Data()) return;
    const std::shared_ptr<TerrainData>& shared = terrain->SharedData();
    const TerrainData* data = shared.get();
    // The grid has 2 to 257 points a side. Two is the least that works, since UploadTerrain
    // divides by res - 1; a 513-point heightmap is drawn with 257 points, 256 cells across.
    const int res = data->HeightmapResolution() >= 2 ? std::min(data->HeightmapResolution(), 257) : 2;
    // An expired handle locks to null, which no drawn data equals.
    bool changed = r.terrainDirty || g.terrainData.lock().get() != data ||
                   data->AlphamapWidth() != g.terrainW || data->AlphamapHeight() != g.terrainH ||
                   data->AlphamapLayers() != g.terrainLayers || res != g.terrainRes ||
                   !(data->Size() == g.terrainSize);
    if (changed) UploadTerrain(shared, res);
    r.terrainDirty = false;

    Program& p = g.terrainProgram;
    glUseProgram(p.id);
    p.Mat4("uViewProj", view.viewProjection);
    p.Mat4("uLightViewProj", view.lightViewProjection);
    // Only the position is applied, no rotation or scale, which is why the terrain's vertex shader
    // can pass its normals on untransformed.
    p.Mat4("uModel", Translation(terrain->GetTransform().Position()));
    Vec3 size = data->Size();
    // The shader divides by this size to get its texture coordinates, so a zero side is raised to
    // a tiny positive one.
    glUniform2f(p.Loc("uTerrainSize"), std::max(size.x, 1e-3f), std::max(size.z, 1e-3f));
    // Global colours replace the palette entry by entry: with three set, layers 0-2 use them and
    // the remaining layers keep the palette.
    std::vector<Vec4> colors = Shader::GetGlobalVectorArray("_TerrainLayerColors");
    static const Vec4 palette[MaxTerrainLayers] = {
        {0.36f, 0.62f, 0.24f, 1}, {0.6f, 0.76f, 0.34f, 1}, {0.55f, 0.42f, 0.27f, 1}, {0.86f, 0.79f, 0.56f, 1},
        {0.45f, 0.5f, 0.55f, 1},  {0.3f, 0.5f, 0.2f, 1},   {0.7f, 0.55f, 0.35f, 1},  {0.9f, 0.9f, 0.88f, 1}};
    // Packed as three floats a layer because the shader's array is of vec3; the fourth component
    // is dropped.
    float rgb[MaxTerrainLayers * 3];
    for (int i = 0; i < MaxTerrainLayers; i++) {
        Vec4 c = i < static_cast<int>(colors.size()) ? colors[i] : palette[i];
        rgb[i * 3] = c.x;
        rgb[i * 3 + 1] = c.y;
        rgb[i * 3 + 2] = c.z;
    }
    glUniform3fv(p.Loc("uLayerColors"), MaxTerrainLayers, rgb);
    p.Int("uLayerCount", std::min(data->AlphamapLayers(), MaxTerrainLayers));
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, g.alphaTextures[0]);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, g.alphaTextures[1]);
    // Unit 0 is made active again because UploadTerrain binds its textures without choosing a
    // unit.
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(g.terrainVao);
    glDrawElements(GL_TRIANGLES, g.terrainCount, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    r.stats.terrainDraws++;
    r.stats.drawCalls++;
}

// Records the state that DrawTerrain compares against, then rebuilds the mesh and both alpha
// textures. Every value in that comparison must be stored here, or the terrain would upload again
// each frame.
void Renderer::GL::UploadTerrain(const std::shared_ptr<TerrainData>& shared, int res) {
    GL& g = *this;
    const TerrainData* data = shared.get();
    // A weak handle: it does not keep the data alive.
    g.terrainData = shared;
    g.terrainW = data->AlphamapWidth();
    g.terrainH = data->AlphamapHeight();
    g.terrainLayers = data->AlphamapLayers();
    g.terrainRes = res;
    g.terrainSize = data->Size();
    if (g.terrainLayers > MaxTerrainLayers && !g.warnedLayers) {
        Log::Error("Render: the terrain has " + std::to_string(g.terrainLayers) + " layers; only the first " +
                   std::to_string(MaxTerrainLayers) + " are drawn");
        g.warnedLayers = true;
    }

    const Vec3 size = data->Size();
    auto height = [&](int i, int j) {
        // Samples by distance along each side, so a reduced grid still spans the whole terrain.
        return data->SampleHeight(size.x * static_cast<float>(i) / static_cast<float>(res - 1),
                                  size.z * static_cast<float>(j) / static_cast<float>(res - 1));
    };
    std::vector<float> v;
    v.reserve(static_cast<size_t>(res * res * VertexFloats));
    const float dx = size.x / static_cast<float>(res - 1), dz = size.z / static_cast<float>(res - 1);
    for (int j = 0; j < res; j++)
        for (int i = 0; i < res; i++) {
            float hx = height(std::min(i + 1, res - 1), j) - height(std::max(i - 1, 0), j);
            float hz = height(i, std::min(j + 1, res - 1)) - height(i, std::max(j - 1, 0));
            // The normal of a height surface is (-slope x, 1, -slope z). For an inner vertex with
            // dx = 1 and neighbours differing by 2, the x slope is 2 / 2 = 1.
            Vec3 n = Vec3{-hx / (2 * dx), 1, -hz / (2 * dz)}.Normalized();
            v.insert(v.end(), {dx * static_cast<float>(i), height(i, j), dz * static_cast<float>(j), n.x, n.y,
                               n.z, 1, 1, 1, 1});
        }
    std::vector<uint32_t> idx;
    for (int j = 0; j + 1 < res; j++)
        for (int i = 0; i + 1 < res; i++) {
            // With res = 3, the cell i = 1, j = 0 has corners 1, 2, 4, 5 and gives triangles 1, 4,
            // 5 and 1, 5, 2. Indices are 32-bit because 257 x 257 points exceed 65,535.
            auto a = static_cast<uint32_t>(j * res + i), b = a + 1, c = a + static_cast<uint32_t>(res),
                 d = c + 1;
            // Wound like the library's meshes: the cross of the first two edges points up.
            idx.insert(idx.end(), {a, c, d, a, d, b});
        }
    // The attribute calls below rely on the vertex array and its vertex buffer still being bound
    // after this.
    UploadIndexed(g.terrainVao, g.terrainVbo, g.terrainIbo, v, idx);
    const GLsizei stride = VertexFloats * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    g.terrainCount = static_cast<GLsizei>(idx.size());

    const int w = g.terrainW, h = g.terrainH, layers = g.terrainLayers;
    std::vector<uint8_t> texels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int t = 0; t < 2; t++) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 4; c++) {
                    // Four layers share a texture, one a channel, in the order the fragment shader
                    // unpacks them: layer 5 is texture 1, green. Absent layers get weight 0.
                    int layer = t * 4 + c;
                    float a = layer < layers ? data->Alpha(x, y, layer) : 0.0f;
                    texels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4 +
                           static_cast<size_t>(c)] = static_cast<uint8_t>(std::lround(Clamp01(a) * 255.0f));
                }
        glBindTexture(GL_TEXTURE_2D, g.alphaTextures[t]);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // Only level 0 is uploaded, and the default minifying filter needs mipmaps, so a plain
        // linear one must be set.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace Engine
