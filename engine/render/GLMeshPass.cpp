// GLRenderer's meshes: uploading mesh data (and its particle batches), collecting this
// frame's draw lists from the scene (meshes, particles, trails) and drawing the mesh lists,
// instanced: renderers of one mesh share a draw, each with its own matrix, tint and fade.
#include "engine/render/GLRendererInternal.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/particles/ParticleRenderer.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Frustum.h"
#include "engine/render/GLShaders.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/TrailRenderer.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"

namespace Engine {

namespace GLPasses {

GpuMesh Upload(const MeshData& data) {
    GpuMesh m;
    std::vector<float> v;
    v.reserve(data.vertices.size() * VertexFloats);
    for (const MeshVertex& x : data.vertices)
        v.insert(v.end(), {x.position.x, x.position.y, x.position.z, x.normal.x, x.normal.y, x.normal.z,
                           x.color.r, x.color.g, x.color.b, x.color.a});
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = VertexFloats * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    // The instanced draws' array: the same vertices, and the instance attributes, whose buffer
    // and offset each draw sets.
    glGenVertexArrays(1, &m.instancedVao);
    glBindVertexArray(m.instancedVao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    for (GLuint a = 0; a < 3; a++) glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    for (GLuint a = 3; a < 3 + MeshInstanceFloats / 4; a++) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    m.data = &data;
    m.count = static_cast<GLsizei>(data.indices.size());
    m.height = data.boundsMax.y > 1e-4f ? data.boundsMax.y : 1.0f;
    return m;
}

// Grows the mesh's particle batch to hold at least `copies` particles. Only the indices are
// repeated, each copy's shifted by the mesh's vertex count: the vertex shader works out from
// the vertex number which copy and which of the mesh's vertices it is drawing, so a field of
// blades costs four bytes an index rather than a vertex buffer of every blade.
void EnsureCopies(GpuMesh& m, int copies) {
    if (copies <= m.copies) return;
    const MeshData& data = *m.data;
    if (!m.vertexTexture) {
        // Three RGBA texels a vertex: position, normal, colour.
        std::vector<float> texels;
        texels.reserve(data.vertices.size() * 12);
        for (const MeshVertex& x : data.vertices)
            texels.insert(texels.end(), {x.position.x, x.position.y, x.position.z, 0, x.normal.x, x.normal.y,
                                         x.normal.z, 0, x.color.r, x.color.g, x.color.b, x.color.a});
        glGenTextures(1, &m.vertexTexture);
        int rows = 0;
        UploadTexels(m.vertexTexture, texels.data(), texels.size() / 4, rows);
        glGenVertexArrays(1, &m.batchVao);
        glGenBuffers(1, &m.batchIbo);
    }
    // Whole blocks of copies: a field that regrows a few blades more costs no new upload, and
    // a field of 5000 blades keeps 5120 copies, not the 8192 a doubling would reach.
    constexpr int kBlock = 256;
    const int n = (copies + kBlock - 1) / kBlock * kBlock;
    const auto vertices = static_cast<uint32_t>(data.vertices.size());
    std::vector<uint32_t> idx;
    idx.reserve(static_cast<size_t>(n) * data.indices.size());
    for (int c = 0; c < n; c++) {
        const uint32_t base = static_cast<uint32_t>(c) * vertices;
        for (uint32_t i : data.indices) idx.push_back(base + i);
    }
    // The vertex array holds no attributes, only the index buffer.
    glBindVertexArray(m.batchVao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.batchIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
    m.copies = n;
}

}  // namespace GLPasses

// Looks up by name first, then by the address of the library's data, so two names that resolve to
// the same MeshData share one upload. Callers keep the returned pointer in draw lists, so entries
// in uploads must not move. A first use creates GL objects and needs the context current.
GpuMesh* Renderer::GL::MeshFor(const std::string& name) {
    GL& g = *this;
    auto it = g.meshByName.find(name);
    if (it != g.meshByName.end()) return it->second;
    const MeshData& data = MeshLibrary::Get(name);
    auto up = g.uploads.find(&data);
    if (up == g.uploads.end()) up = g.uploads.emplace(&data, Upload(data)).first;
    g.meshByName.emplace(name, &up->second);
    return &up->second;
}

void Renderer::GL::Collect(const View& view) {
    GL& g = *this;
    g.opaque.clear();
    g.transparent.clear();
    g.casters.clear();
    g.meshesCulled = 0;
    g.particles.clear();
    g.trails.clear();
    g.instanceData.clear();
    g.trailData.clear();
    World& world = World::Get();

    const Frustum seen = Frustum::FromViewProjection(view.viewProjection);
    for (MeshRenderer* r : world.FindComponents<MeshRenderer>()) {
        if (!r->Active()) continue;
        const std::string& name = r->Mesh();
        if (name.empty()) continue;
        const auto* mesh = MeshFor(name);
        const std::shared_ptr<Material>& m = r->SharedMaterial();
        Color color = m && m->HasColor("_Color") ? m->GetColor("_Color") : Color::White();
        const Mat4 model = r->GetTransform().LocalToWorld();
        const MeshBatching::Box box =
            MeshBatching::WorldBox(model, mesh->data->boundsMin, mesh->data->boundsMax);
        float depth = Vec3::Dot(box.center - view.eye, view.forward);
        MeshDraw d{mesh, model, color, depth, r->castShadows, std::min(r->fade, 1.0f), box};
        // Out of sight, or dissolved away, it may still cast a shadow into the view.
        if (d.castShadows) g.casters.push_back(d);
        if (!(d.fade > 0)) continue;
        if (!seen.BoxVisible(box.center, box.half)) {
            g.meshesCulled++;
            continue;
        }
        (IsTransparent(color) ? g.transparent : g.opaque).push_back(d);
    }

    for (ParticleRenderer* pr : world.FindComponents<ParticleRenderer>()) {
        if (!pr->Active()) continue;
        ParticleSystem* system = pr->System();
        if (!system || !system->Active() || system->ParticleCount() == 0) continue;
        Color color = pr->MaterialColor();
        if (!pr->material.empty()) {
            auto known = g.particleMaterials.find(pr->material);
            if (known == g.particleMaterials.end() && !g.badParticleMaterials.count(pr->material)) {
                std::string error;
                if (auto mat = Materials::Load(pr->material, error)) {
                    known = g.particleMaterials.emplace(pr->material, std::move(mat)).first;
                } else {
                    Log::Error("Render: particle material " + pr->material + ": " + error);
                    g.badParticleMaterials.insert(pr->material);
                }
            }
            if (known != g.particleMaterials.end()) {
                const Material& mat = *known->second;
                Color c = mat.HasColor("_Color") ? mat.GetColor("_Color") : Color::White();
                color = {color.r * c.r, color.g * c.g, color.b * c.b, color.a * c.a};
            }
        }
        const ParticleSystem::ParticleData& d = system->Data();
        size_t first = g.instanceData.size() / InstanceFloats;
        size_t slots = std::min<size_t>(static_cast<size_t>(system->SlotCount()), d.alive.size());
        int n = 0;
        for (size_t i = 0; i < slots; i++) {
            if (!d.alive[i]) continue;
            if (first + static_cast<size_t>(n) >= g.maxInstances) {
                if (!g.warnedInstances)
                    Log::Error("Render: more particles than this GL can address (" +
                               std::to_string(g.maxInstances) + "); the rest are not drawn");
                g.warnedInstances = true;
                break;
            }
            Vec3 s = d.size[i];
            Color c = d.color[i];
            g.instanceData.insert(g.instanceData.end(), {d.px[i], d.py[i], d.pz[i], static_cast<float>(i),
                                                         s.x, s.y, s.z, d.age[i], c.r, c.g, c.b, c.a});
            n++;
        }
        if (n == 0) continue;
        Mat4 model = system->simulationSpace == ParticleSystem::SimulationSpace::Local
                         ? system->GetTransform().LocalToWorld()
                         : Mat4::Identity();
        ParticleDraw draw{MeshFor(pr->mesh), model, color, first, n, pr->grass};
        // Systems drawn alike whose particles follow one another in the instance buffer (a burst
        // of world-space effects) share one draw.
        if (!g.particles.empty()) {
            ParticleDraw& last = g.particles.back();
            if (last.mesh == draw.mesh && last.grass == draw.grass && last.color == draw.color &&
                last.firstInstance + static_cast<size_t>(last.instances) == first &&
                std::equal(std::begin(last.model.m), std::end(last.model.m), std::begin(model.m))) {
                last.instances += n;
                continue;
            }
        }
        g.particles.push_back(draw);
    }

    const double now = Time::FrameTime();
    for (TrailRenderer* tr : world.FindComponents<TrailRenderer>()) {
        if (!tr->Active()) continue;
        std::vector<std::pair<Vec3, double>> points;
        for (int i = 0; i < tr->PositionCount(); i++)
            points.emplace_back(tr->GetPosition(i), tr->PointTime(i));
        // The ribbon reaches the object itself, not just the newest point it laid.
        Vec3 head = tr->GetTransform().Position();
        if (tr->Emitting() && (points.empty() || Vec3::Distance(points.back().first, head) > 1e-3f))
            points.emplace_back(head, now);
        if (points.size() < 2) continue;
        Color tint = tr->material && tr->material->HasColor("_Color") ? tr->material->GetColor("_Color")
                                                                      : Color::White();
        GLint first = static_cast<GLint>(g.trailData.size() / TrailFloats);
        for (size_t i = 0; i < points.size(); i++) {
            Vec3 p = points[i].first;
            Vec3 tangent = points[std::min(i + 1, points.size() - 1)].first - points[i > 0 ? i - 1 : 0].first;
            Vec3 toEye = (view.eye - p).Normalized();
            Vec3 side = Vec3::Cross(tangent, toEye).Normalized();
            if (side.SqrMagnitude() < 0.5f) side = Vec3::Cross(tangent, Vec3::Up()).Normalized();
            // 0 at the newest point, 1 at a point about to expire.
            float age =
                tr->time > 0 ? Clamp01(static_cast<float>((now - points[i].second) / tr->time)) : 0.0f;
            float width = LerpUnclamped(tr->startWidth, tr->endWidth, age);
            Color c = Color::Lerp(tr->startColor, tr->endColor, age);
            c = {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a};
            for (float s : {-0.5f, 0.5f}) {
                Vec3 v = p + side * (width * s);
                g.trailData.insert(g.trailData.end(), {v.x, v.y, v.z, c.r, c.g, c.b, c.a});
            }
        }
        g.trails.push_back({first, static_cast<GLsizei>(points.size() * 2)});
    }
}

// ---- instanced mesh draws ---------------------------------------------------------------

namespace {

void AppendInstance(std::vector<float>& out, const MeshDraw& d) {
    const Mat4& m = d.model;
    for (int row = 0; row < 3; row++)
        out.insert(out.end(), {m.At(row, 0), m.At(row, 1), m.At(row, 2), m.At(row, 3)});
    const std::array<float, 9> n = NormalMatrix(m);
    out.insert(out.end(), {n[0], n[1], n[2], d.fade, n[3], n[4], n[5], 0, n[6], n[7], n[8], 0});
    out.insert(out.end(), {d.color.r, d.color.g, d.color.b, d.color.a});
}

// Sorts and groups the list into batches (front to back, or keeping a blended list's order) and
// uploads their instances.
void Prepare(MeshInstances& in, const std::vector<MeshDraw>& list, bool blended) {
    in.items.clear();
    for (const MeshDraw& d : list) in.items.push_back({d.mesh, d.fade < 1, d.depth});
    if (blended)
        MeshBatching::InOrder(in.items, in.order, in.batches);
    else
        MeshBatching::FrontToBack(in.items, in.order, in.batches);
    in.data.clear();
    in.data.reserve(list.size() * MeshInstanceFloats);
    for (uint32_t i : in.order) AppendInstance(in.data, list[i]);
    if (!in.buffer) glGenBuffers(1, &in.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, in.buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(in.data.size() * sizeof(float)), in.data.data(),
                 GL_STREAM_DRAW);
}

// Binds the mesh's instanced array with its instance attributes at the batch's first instance
// (GL 3.3 and GLES 3.0 have no base instance to draw from).
void BindBatch(const GpuMesh& mesh, const MeshInstances& in, const MeshBatching::Batch& b) {
    glBindVertexArray(mesh.instancedVao);
    glBindBuffer(GL_ARRAY_BUFFER, in.buffer);
    const GLsizei stride = MeshInstanceFloats * sizeof(float);
    const size_t first = static_cast<size_t>(b.first) * MeshInstanceFloats * sizeof(float);
    for (GLuint a = 0; a < MeshInstanceFloats / 4; a++)
        glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(first + a * 4 * sizeof(float)));
}

}  // namespace

bool Renderer::GL::BuildMeshPrograms(std::string& error) {
    return BuildProgram(meshProgram, "mesh", "", GLShaders::kMeshVertex, GLShaders::kMeshFragment, true,
                        error) &&
           BuildProgram(meshFadeProgram, "faded mesh", "#define FADE 1\n", GLShaders::kMeshVertex,
                        GLShaders::kMeshFragment, true, error) &&
           BuildProgram(meshDepthProgram, "mesh depth", "", GLShaders::kMeshDepthVertex,
                        GLShaders::kDepthFragment, false, error);
}

void Renderer::GL::ReleaseMeshes() {
    for (auto& [data, m] : uploads)
        if (m.instancedVao) glDeleteVertexArrays(1, &m.instancedVao);
    for (MeshInstances& in : meshInstances)
        if (in.buffer) glDeleteBuffers(1, &in.buffer);
    for (Program* p : {&meshFadeProgram, &meshDepthProgram})
        if (p->id) glDeleteProgram(p->id);
}

void Renderer::GL::DrawMeshes(Renderer& r, const View& view, const std::vector<MeshDraw>& list) {
    GL& g = *this;
    r.stats.meshCulled = g.meshesCulled;
    if (list.empty()) return;
    // The transparent list arrives sorted far to near; the opaque one is sorted here.
    const bool blended = &list == &g.transparent;
    MeshInstances& in = g.meshInstances[blended ? 1 : 0];
    Prepare(in, list, blended);
    const Program* current = nullptr;
    for (const MeshBatching::Batch& b : in.batches) {
        const MeshDraw& first = list[in.order[b.first]];
        Program& p = first.fade < 1 ? g.meshFadeProgram : g.meshProgram;
        if (current != &p) {
            glUseProgram(p.id);
            p.Mat4("uViewProj", view.viewProjection);
            p.Mat4("uLightViewProj", view.lightViewProjection);
            current = &p;
        }
        BindBatch(*first.mesh, in, b);
        glDrawElementsInstanced(GL_TRIANGLES, first.mesh->count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(b.count));
        r.stats.meshDraws += static_cast<int>(b.count);
        r.stats.drawCalls++;
    }
    glBindVertexArray(0);
}

void Renderer::GL::DrawMeshCasters(Renderer& r, const View& view) {
    GL& g = *this;
    const Frustum light = Frustum::FromViewProjection(view.lightViewProjection);
    std::vector<MeshDraw>& inside = g.shadowCasters;
    inside.clear();
    for (MeshDraw d : g.casters) {
        if (!light.BoxVisible(d.box.center, d.box.half)) continue;
        // Nearest the sun first, as the camera's opaque list is nearest the eye first.
        d.depth = (view.lightViewProjection * Vec4(d.box.center.x, d.box.center.y, d.box.center.z, 1)).z;
        d.fade = 1;
        inside.push_back(d);
    }
    if (inside.empty()) return;
    MeshInstances& in = g.meshInstances[2];
    Prepare(in, inside, false);
    Program& p = g.meshDepthProgram;
    glUseProgram(p.id);
    p.Mat4("uLightViewProj", view.lightViewProjection);
    for (const MeshBatching::Batch& b : in.batches) {
        const GpuMesh& mesh = *inside[in.order[b.first]].mesh;
        BindBatch(mesh, in, b);
        glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(b.count));
        r.stats.shadowDraws++;
        r.stats.drawCalls++;
    }
    glBindVertexArray(0);
}

}  // namespace Engine
