// GLRenderer's interface pass: the interface's draw list, built from the scene's canvases
// each frame, drawn over the scene at the window's resolution.
#include "engine/render/GLRendererInternal.h"

#include "engine/core/Log.h"
#include "engine/ui/Screen.h"

namespace Engine {

void Renderer::DrawInterface(const UIDrawList& list, GlyphAtlas& atlas, int width, int height) {
    if (!Ready()) return;
    GL& g = *gl;
    if (!g.ui && !g.uiFailed) {
        g.ui = std::make_unique<GLInterface>();
        std::string error;
        if (!g.ui->Init(error)) {
            Log::Error("Render: no interface: " + error);
            g.ui->Release();
            g.ui.reset();
            g.uiFailed = true;
        }
    }
    if (!g.ui) return;
    int draws = g.ui->Draw(list, atlas, width, height);
    stats.interfaceDraws += draws;
    stats.drawCalls += draws;
}

void Renderer::UseCanvasInterface(std::function<float()> edgeFlash) {
    SetInterfaceDrawer([this, edgeFlash = std::move(edgeFlash)](int width, int height) {
        if (!gl) return;
        // Layout reads the Screen; an offscreen target has no window to keep it in step.
        if (Screen::Width() != width || Screen::Height() != height) Screen::SetSize(width, height);
        UIDrawListBuilder& builder = UIDrawListBuilder::Shared();
        builder.Build(gl->uiList);
        if (edgeFlash)
            AddEdgeFlash(gl->uiList, edgeFlash(), {static_cast<float>(width), static_cast<float>(height)});
        DrawInterface(gl->uiList, builder.Atlas(), width, height);
    });
}

}  // namespace Engine
