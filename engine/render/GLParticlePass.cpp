// GLRenderer's particles (instanced from a ring of data textures; grass blades bend to the
// affectors) and trails.
#include "engine/render/GLRendererInternal.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Shader.h"
#include "engine/time/Time.h"

namespace Engine {

void Renderer::GL::DrawParticles(Renderer& r, const View& view, bool transparentPass) {
    GL& g = *this;
    if (g.particles.empty()) return;
    if (!transparentPass) {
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
    for (const ParticleDraw& d : g.particles) {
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
        }
        EnsureCopies(*d.mesh, d.instances);
        p.Int("uVertexCount", static_cast<int>(d.mesh->data->vertices.size()));
        glActiveTexture(GL_TEXTURE5);
        glBindTexture(GL_TEXTURE_2D, d.mesh->vertexTexture);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(d.mesh->batchVao);
        glDrawElements(GL_TRIANGLES, d.mesh->count * d.instances, GL_UNSIGNED_INT, nullptr);
        r.stats.particleDraws++;
        r.stats.particleInstances += d.instances;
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
