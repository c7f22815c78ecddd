// GLRenderer's particles (instanced from a ring of data textures; grass blades bend to the
// affectors, near blades and near systems first; systems out of view skipped) and trails.
#include "engine/render/GLRendererInternal.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Frustum.h"
#include "engine/render/Shader.h"
#include "engine/time/Time.h"

namespace Engine {

namespace {

// Depth bins a grass field's blades are put in, near to far: blades cover one another, and the
// near ones drawn first leave the far ones' hidden pixels to the early depth test.
constexpr int DepthBins = 16;

// Distant grass: past ThinStart metres of view depth only a share of the blades is drawn,
// ThinStart / depth of them (never under MinKeep), each widened by as much, so a distant field
// covers the same ground with fewer triangles (the shader widens by the same rule). Which
// blades stay is fixed by their slot, so a still camera sees no blade come and go.
constexpr float ThinStart = 16.0f;
constexpr float MinKeep = 0.5f;

float KeepShare(float depth) {
    return depth > ThinStart ? std::max(ThinStart / depth, MinKeep) : 1.0f;
}

// A slot's place in [0, 1): the blades of a share s are those below s.
float SlotRank(float slot) {
    uint32_t x = static_cast<uint32_t>(slot) * 2654435761u;
    x ^= x >> 15;
    return static_cast<float>(x >> 8) / 16777216.0f;
}

// The world-space box around a run of particles: their positions, grown by the largest
// particle's reach (a blade's height, bend included).
void RunBounds(const std::vector<float>& data, const ParticleDraw& d, Vec3& center, Vec3& half) {
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    float reach = 0;
    for (int k = 0; k < d.instances; k++) {
        const float* x = &data[(d.firstInstance + static_cast<size_t>(k)) * InstanceFloats];
        lo = {std::min(lo.x, x[0]), std::min(lo.y, x[1]), std::min(lo.z, x[2])};
        hi = {std::max(hi.x, x[0]), std::max(hi.y, x[1]), std::max(hi.z, x[2])};
        reach = std::max({reach, std::fabs(x[4]), std::fabs(x[5]), std::fabs(x[6])});
    }
    const MeshData* mesh = d.mesh->data;
    const float size = mesh ? std::max({std::fabs(mesh->boundsMin.x), std::fabs(mesh->boundsMin.y),
                                        std::fabs(mesh->boundsMin.z), std::fabs(mesh->boundsMax.x),
                                        std::fabs(mesh->boundsMax.y), std::fabs(mesh->boundsMax.z)})
                            : 1.0f;
    const float grow = reach * size * 1.5f;
    // The run's box in world space: the eight corners through the system's transform.
    Vec3 wlo{1e30f, 1e30f, 1e30f}, whi{-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < 8; i++) {
        const Vec3 c = d.model.MultiplyPoint({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        wlo = {std::min(wlo.x, c.x), std::min(wlo.y, c.y), std::min(wlo.z, c.z)};
        whi = {std::max(whi.x, c.x), std::max(whi.y, c.y), std::max(whi.z, c.z)};
    }
    center = (wlo + whi) * 0.5f;
    half = (whi - wlo) * 0.5f + Vec3{grow, grow, grow};
}

}  // namespace

void Renderer::GL::SortBladesNearFirst(const View& view) {
    GL& g = *this;
    g.bladesKept.assign(g.particles.size(), -1);
    for (size_t index = 0; index < g.particles.size(); index++) {
        const ParticleDraw& d = g.particles[index];
        if (!d.grass || d.instances < 2 * DepthBins) continue;
        float* run = &g.instanceData[d.firstInstance * InstanceFloats];
        const auto n = static_cast<size_t>(d.instances);
        g.bladeDepths.resize(n);
        float lo = 1e30f, hi = -1e30f;
        for (size_t k = 0; k < n; k++) {
            const float* x = run + k * InstanceFloats;
            const Vec3 world = d.model.MultiplyPoint({x[0], x[1], x[2]});
            const float depth = Vec3::Dot(world - view.eye, view.forward);
            g.bladeDepths[k] = depth;
            lo = std::min(lo, depth);
            hi = std::max(hi, depth);
        }
        const float scale = hi > lo ? static_cast<float>(DepthBins) / (hi - lo) : 0.0f;
        std::array<size_t, DepthBins + 1> start{};
        auto bin = [&](float depth) {
            return std::min(static_cast<int>((depth - lo) * scale), DepthBins - 1);
        };
        // The blades left out go after the drawn ones, which the draw then stops short of.
        auto kept = [&](size_t k) {
            return SlotRank(run[k * InstanceFloats + 3]) < KeepShare(g.bladeDepths[k]);
        };
        size_t drawn = 0;
        for (size_t k = 0; k < n; k++) {
            if (kept(k)) start[static_cast<size_t>(bin(g.bladeDepths[k])) + 1]++, drawn++;
        }
        for (size_t b = 1; b <= DepthBins; b++) start[b] += start[b - 1];
        g.bladeScratch.resize(n * InstanceFloats);
        size_t dropped = drawn;
        for (size_t k = 0; k < n; k++) {
            const size_t to = kept(k) ? start[static_cast<size_t>(bin(g.bladeDepths[k]))]++ : dropped++;
            std::copy_n(run + k * InstanceFloats, InstanceFloats, &g.bladeScratch[to * InstanceFloats]);
        }
        std::copy(g.bladeScratch.begin(), g.bladeScratch.end(), run);
        g.bladesKept[index] = static_cast<int>(drawn);
    }
}

void Renderer::GL::DrawParticles(Renderer& r, const View& view, bool transparentPass) {
    GL& g = *this;
    if (g.particles.empty()) return;
    if (!transparentPass) {
        SortBladesNearFirst(view);
        // Nearer systems first, for the same reason; anything wholly outside the view is skipped.
        const Frustum frustum = Frustum::FromViewProjection(view.viewProjection);
        g.particleOrder.clear();
        for (size_t i = 0; i < g.particles.size(); i++) {
            Vec3 center, half;
            RunBounds(g.instanceData, g.particles[i], center, half);
            if (!frustum.BoxVisible(center, half)) continue;
            g.particleOrder.push_back({Vec3::Dot(center - view.eye, view.forward), i});
        }
        std::stable_sort(g.particleOrder.begin(), g.particleOrder.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // One upload for every system of the frame, each draw reading its own run. A ring of
        // buffers, so a write never waits for a frame the driver is still drawing; a software
        // rasteriser has finished the frame when it shows it, so it keeps one.
        g.instanceSlot = (g.instanceSlot + 1) % g.instanceSlots;
        const auto slot = static_cast<size_t>(g.instanceSlot);
        UploadTexels(g.instanceTextures[slot], g.instanceData.data(), g.instanceData.size() / 4,
                     g.instanceRows[slot]);
    }
    std::vector<Vec4> affectors = Shader::GetGlobalVectorArray("_GrassAffectors");
    affectors.resize(AffectorSlots);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, g.instanceTextures[static_cast<size_t>(g.instanceSlot)]);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_CULL_FACE);
    // Blended ones far to near, so the nearer show over the farther.
    const size_t count = g.particleOrder.size();
    for (size_t k = 0; k < count; k++) {
        const size_t index = g.particleOrder[transparentPass ? count - 1 - k : k].second;
        const ParticleDraw& d = g.particles[index];
        const int drawn =
            index < g.bladesKept.size() && g.bladesKept[index] >= 0 ? g.bladesKept[index] : d.instances;
        if (IsTransparent(d.color) != transparentPass) continue;
        Program& p = d.grass ? g.grassProgram : g.particleProgram;
        glUseProgram(p.id);
        p.Mat4("uViewProj", view.viewProjection);
        p.Mat4("uLightViewProj", view.lightViewProjection);
        p.Mat4("uModel", d.model);
        p.Vec4("uColor", d.color);
        p.Int("uFlipBackFaces", d.grass ? 0 : 1);
        p.Int("uFirstInstance", static_cast<int>(d.firstInstance));
        if (d.grass) {
            glUniform4fv(p.Loc("uAffectors"), AffectorSlots, &affectors[0].x);
            glUniform4f(p.Loc("uGrass"), r.grass.bendRadius, r.grass.bendStrength, r.grass.windStrength,
                        r.grass.windSpeed);
            Vec2 wind = r.grass.windDirection.Normalized();
            glUniform2f(p.Loc("uWindDir"), wind.x, wind.y);
            p.Float("uTime", Time::TimeSinceStart());
            p.Float("uBladeHeight", d.mesh->height);
            p.Vec3("uEye", view.eye);
            p.Vec3("uForward", view.forward);
            glUniform2f(p.Loc("uThin"), ThinStart, MinKeep);
        }
        EnsureCopies(*d.mesh, d.instances);
        p.Int("uVertexCount", static_cast<int>(d.mesh->data->vertices.size()));
        glActiveTexture(GL_TEXTURE5);
        glBindTexture(GL_TEXTURE_2D, d.mesh->vertexTexture);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(d.mesh->batchVao);
        glDrawElements(GL_TRIANGLES, d.mesh->count * drawn, GL_UNSIGNED_INT, nullptr);
        r.stats.particleDraws++;
        r.stats.particleInstances += d.instances;
        r.stats.bladesLeftOut += d.instances - drawn;
        r.stats.drawCalls++;
        // Only a heavy system (a grass field) is worth a flush; after each small effect one
        // would leave the rasteriser idle between tiny batches.
        if (!transparentPass && d.instances >= g.HeavyParticleDraw) g.FlushPass();
    }
    glBindVertexArray(0);
    glEnable(GL_CULL_FACE);
}

void Renderer::GL::DrawTrails(Renderer& r, const View& view) {
    GL& g = *this;
    if (g.trails.empty()) return;
    size_t bytes = g.trailData.size() * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, g.trailBuffer);
    if (bytes > g.trailCapacity) g.trailCapacity = std::max(bytes, g.trailCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.trailCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), g.trailData.data());
    Program& p = g.trailProgram;
    glUseProgram(p.id);
    p.Mat4("uViewProj", view.viewProjection);
    glDisable(GL_CULL_FACE);
    // Trails lie on the ground they were laid over; pull them forward so they never flicker.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -2.0f);
    glBindVertexArray(g.trailVao);
    for (const TrailDraw& t : g.trails) {
        glDrawArrays(GL_TRIANGLE_STRIP, t.first, t.count);
        r.stats.trailDraws++;
        r.stats.drawCalls++;
    }
    glBindVertexArray(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
}

}  // namespace Engine
