// UIDrawList: the walk over the canvases and the quads, glyphs and masks it produces.
//   - Geometry: the affine of an object's scale and rotation about its pivot, quads, bounds
//   - Building: canvases in order, the tree walk, masks
//   - Caches: shaped labels and materials kept between frames
#include "engine/ui/UIDrawList.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Object.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"
#include "engine/ui/TextMesh.h"
#include "engine/ui/UIText.h"

namespace Engine {

// ---- geometry ----------------------------------------------------------------------------

namespace {

// The upright rectangle around a parallelogram given by one corner and two edges. All four corners
// are compared, because turned or mirrored edges can put the extremes at any of them.
ScreenArea BoundsOf(Vec2 origin, Vec2 ax, Vec2 ay) {
    Vec2 corners[] = {origin, origin + ax, origin + ax + ay, origin + ay};
    ScreenArea a{corners[0], corners[0]};
    for (Vec2 c : corners) {
        a.min = {std::min(a.min.x, c.x), std::min(a.min.y, c.y)};
        a.max = {std::max(a.max.x, c.x), std::max(a.max.y, c.y)};
    }
    return a;
}

// Adds a quad at the end of the list; consecutive quads share one command.
void AppendQuad(UIDrawList& list, const UIQuad& q) {
    // The last command grows only if it is a run of quads ending exactly at this index; a mask
    // command in between starts a new run, which keeps the drawing order. Three quads, a push and
    // one quad give Quads from 0 count 3, PushMask, Quads from 3 count 1.
    int index = static_cast<int>(list.quads.size());
    list.quads.push_back(q);
    if (!list.commands.empty() && list.commands.back().op == UIDrawOp::Quads &&
        list.commands.back().first + list.commands.back().count == index)
        list.commands.back().count++;
    else
        list.commands.push_back({UIDrawOp::Quads, index, 1});
}

bool SameMaterial(const UIMaterial& a, const UIMaterial& b) {
    return a.name == b.name && a.ints == b.ints && a.colors == b.colors;
}

ScreenArea Moved(ScreenArea r, Vec2 d) {
    return {r.min + d, r.max + d};
}

ScreenArea Grown(ScreenArea r, float by) {
    return {{r.min.x - by, r.min.y - by}, {r.max.x + by, r.max.y + by}};
}

bool Overlap(const ScreenArea& a, const ScreenArea& b) {
    // Touching edges are clear: a panel placed exactly at an area's margin is out of its way.
    constexpr float Slack = 0.01f;
    return a.min.x < b.max.x - Slack && a.max.x > b.min.x + Slack && a.min.y < b.max.y - Slack &&
           a.max.y > b.min.y + Slack;
}

// The offset `d`, changed as little as it takes to bring `r` moved by it inside `inside` (to
// its lower left where it cannot fit).
Vec2 Inside(const ScreenArea& r, Vec2 d, const ScreenArea& inside) {
    if (r.max.x + d.x > inside.max.x) d.x = inside.max.x - r.max.x;
    if (r.min.x + d.x < inside.min.x) d.x = inside.min.x - r.min.x;
    if (r.max.y + d.y > inside.max.y) d.y = inside.max.y - r.max.y;
    if (r.min.y + d.y < inside.min.y) d.y = inside.min.y - r.min.y;
    return d;
}

// Where a world panel drawn over `drawn` goes this frame, as an offset: slid inside the screen's
// edges (when it shows on the screen at all), then the shortest way out of every area's
// rectangle and margin, found by stepping past the areas in its way — down, up or aside, two
// steps deep, each step kept inside the edges — as long as that way is at most `reach` long.
// Ways to the side `last` (the offset it took last frame) stepped to are preferred. Without such
// a way it stays where the edges leave it, for the caller to fade.
Vec2 PanelStep(const ScreenArea& drawn, const std::vector<KeepClear::Area>& areas, float reach, float edge,
               std::optional<Vec2> last) {
    const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
    ScreenArea inside{{0, 0}, {w, h}};
    // A panel wholly off the screen by more than its own size belongs to something out of view.
    const ScreenArea near{{-drawn.Width(), -drawn.Height()}, {w + drawn.Width(), h + drawn.Height()}};
    const bool onScreen = Overlap(drawn, near);
    if (edge >= 0 && w > 2 * edge && h > 2 * edge) inside = Grown(inside, -edge);
    const Vec2 base = onScreen && edge >= 0 ? Inside(drawn, {0, 0}, inside) : Vec2{0, 0};
    if (!(reach > 0) || areas.empty() || !onScreen) return base;

    auto blocked = [&](const ScreenArea& r, const KeepClear::Area& a) {
        return Overlap(r, Grown(a.rect, a.margin));
    };
    // Ways towards the side taken last frame count as this much shorter: a board the mower
    // drives past keeps to the side it stepped to instead of flicking between two ways of
    // nearly the same length.
    constexpr float Keep = 32.0f;
    const Vec2 lastWay = last ? *last - base : Vec2{0, 0};
    auto sameSide = [&](Vec2 d) {
        const Vec2 w = d - base;
        return w.x * lastWay.x + w.y * lastWay.y > 0.0f;
    };
    Vec2 best = base;
    float bestCost = 0;
    bool found = false;
    std::vector<Vec2> frontier{base};
    if (last && lastWay.Magnitude() <= reach) frontier.push_back(*last);
    constexpr int Depth = 3;
    constexpr size_t MaxWays = 512;
    for (int depth = 0; depth < Depth && !frontier.empty(); depth++) {
        std::vector<Vec2> next;
        for (Vec2 d : frontier) {
            const float cost = (d - base).Magnitude() - (sameSide(d) ? Keep : 0.0f);
            if (found && cost >= bestCost) continue;
            const ScreenArea r = Moved(drawn, d);
            bool clear = true;
            for (const KeepClear::Area& a : areas) {
                if (!blocked(r, a)) continue;
                clear = false;
                if (depth + 1 == Depth) break;
                const ScreenArea e = Grown(a.rect, a.margin);
                const Vec2 ways[] = {{0, e.min.y - r.max.y},
                                     {0, e.max.y - r.min.y},
                                     {e.min.x - r.max.x, 0},
                                     {e.max.x - r.min.x, 0}};
                for (Vec2 way : ways) {
                    Vec2 c = edge >= 0 ? Inside(drawn, d + way, inside) : d + way;
                    if ((c - base).Magnitude() <= reach && next.size() < MaxWays) next.push_back(c);
                }
            }
            if (clear) {
                best = d;
                bestCost = cost;
                found = true;
            }
        }
        frontier = std::move(next);
    }
    return best;
}

// The screen rectangles of the scene's own KeepClear boxes (the mower), as this eye sees them.
// A box partly behind the eye has no rectangle worth keeping clear.
void AddWorldAreas(const WorldEye& eye, std::vector<KeepClear::Area>& out) {
    for (KeepClear* k : World::Get().FindComponents<KeepClear>()) {
        if (!k->InWorld() || !k->Active() || !k->GetObject().ShownInScene()) continue;
        if (Canvas::RootOf(k->GetObject())) continue;
        const Vec3 c = k->GetObject().GetTransform().Position();
        const Vec3 e = k->worldExtents;
        ScreenArea r{{0, 0}, {0, 0}};
        bool first = true, seen = true;
        for (int i = 0; i < 8 && seen; i++) {
            Vec3 corner{c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y),
                        c.z + ((i & 4) ? e.z : -e.z)};
            Vec3 at = eye.toScreen(corner);
            seen = at.z > eye.nearClip;
            Vec2 q{at.x, at.y};
            if (first) r = {q, q};
            r.min = {std::min(r.min.x, q.x), std::min(r.min.y, q.y)};
            r.max = {std::max(r.max.x, q.x), std::max(r.max.y, q.y)};
            first = false;
        }
        if (seen) out.push_back({r, std::max(0.0f, k->margin), &k->GetObject(), Clamp01(k->fadeTo)});
    }
}

}  // namespace

ScreenArea UIQuad::Bounds() const {
    return BoundsOf(origin, axisX, axisY);
}

ScreenArea UIMaskShape::Bounds() const {
    return BoundsOf(origin, axisX, axisY);
}

// Clearing the vectors keeps their memory, so a list that is reused for many builds soon stops
// allocating.
void UIDrawList::Clear() {
    commands.clear();
    quads.clear();
    masks.clear();
    materials.clear();
    sprites.clear();
    atlasGeneration = 0;
}

// The product applies `o` first and this one second, with x' = a*x + c*y + tx and y' = b*x + d*y +
// ty. In Walk, parent * local therefore takes a point through the object's own transform and then
// through those above it; swapping the factors would turn objects about the wrong point.
UIDrawListBuilder::Affine UIDrawListBuilder::Affine::operator*(const Affine& o) const {
    Affine r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

// ---- building ----------------------------------------------------------------------------

UIDrawListBuilder::UIDrawListBuilder(GlyphAtlas& atlas_) : atlas(atlas_) {}

namespace {
// A function-local static is created on first use, so setting the source works even during static
// initialisation. Until one is set it is empty, and no world panels are built.
UIDrawListBuilder::EyeSource& Eye() {
    static UIDrawListBuilder::EyeSource source;
    return source;
}
}  // namespace

void UIDrawListBuilder::SetEyeSource(EyeSource source) {
    Eye() = std::move(source);
}

UIDrawListBuilder& UIDrawListBuilder::Shared() {
    static UIDrawListBuilder builder;
    return builder;
}

UIDrawList UIDrawListBuilder::Build() {
    UIDrawList list;
    Build(list);
    return list;
}

void UIDrawListBuilder::Build(UIDrawList& out) {
    // The atlas may start again from empty while glyphs are added; the quads made before that
    // point at pages that are gone, so build once more against the fresh atlas.
    if (!BuildOnce(out)) BuildOnce(out);
    // Runs only after the passes, which hold references into these caches while they draw.
    Prune();
}

bool UIDrawListBuilder::BuildOnce(UIDrawList& out) {
    out.Clear();
    unsigned generation = atlas.Generation();
    std::vector<Canvas*> roots;
    std::vector<Panel> panels;
    std::optional<WorldEye> eye = Eye() ? Eye()() : std::nullopt;
    for (Canvas* c : World::Get().FindComponents<Canvas>()) {
        if (!c->Active()) continue;
        bool nested = false;
        for (const Object* p = c->GetObject().Parent(); p && !nested; p = p->Parent())
            nested = p->GetComponent<Canvas>() != nullptr;
        if (nested) continue;
        if (!c->IsWorld())
            roots.push_back(c);
        else if (eye)
            PlacePanel(*eye, c->GetObject(), c->worldScale, c, nullptr, panels);
    }
    if (eye)
        for (TextMesh* t : World::Get().FindComponents<TextMesh>())
            if (t->Active() && !Canvas::RootOf(t->GetObject()))
                PlacePanel(*eye, t->GetObject(), t->worldScale, nullptr, t, panels);

    // The scene's panels first, the farthest at the bottom; then the screens.
    std::stable_sort(panels.begin(), panels.end(),
                     [](const Panel& a, const Panel& b) { return a.depth > b.depth; });
    std::vector<KeepClear::Area> clear = panels.empty() ? std::vector<KeepClear::Area>{} : KeepClear::Areas();
    for (KeepClear::Area& a : clear) {
        const UIText* label = a.object ? a.object->GetComponent<UIText>() : nullptr;
        if (!label || !label->Enabled() || label->text.empty()) continue;
        // The label's lines as they will be drawn, not its whole box.
        const ShapedText& shaped = Shaped(*label, a.rect.Size());
        ScreenArea lines{{a.rect.max.x, a.rect.max.y}, {a.rect.min.x, a.rect.min.y}};
        for (const TextLine& line : shaped.lines) {
            if (line.glyphCount == 0) continue;
            float x = a.rect.min.x + shaped.glyphs[line.firstGlyph].x;
            lines.min = {std::min(lines.min.x, x),
                         std::min(lines.min.y, a.rect.min.y + line.baseline - line.descent)};
            lines.max = {std::max(lines.max.x, x + line.width),
                         std::max(lines.max.y, a.rect.min.y + line.baseline + line.ascent)};
        }
        if (lines.min.x <= lines.max.x && lines.min.y <= lines.max.y) a.rect = lines;
    }
    if (eye && !panels.empty()) AddWorldAreas(*eye, clear);
    for (const Panel& p : panels) {
        const Object& o = p.canvas ? p.canvas->GetObject() : p.text->GetObject();
        float alpha = o.Parent() ? OpacityGroup::EffectiveAlpha(*o.Parent()) : 1.0f;
        if (p.canvas) {
            const size_t quads = out.quads.size(), commands = out.commands.size(), masks = out.masks.size();
            const int lastCount = commands ? out.commands.back().count : 0;
            Walk(o, p.toScreen, alpha, Mask::DepthAbove(o), out);
            if (!p.canvas->keepClear || out.quads.size() == quads) continue;
            ScreenArea drawn = out.quads[quads].Bounds();
            for (size_t i = quads + 1; i < out.quads.size(); i++) {
                ScreenArea b = out.quads[i].Bounds();
                drawn.min = {std::min(drawn.min.x, b.min.x), std::min(drawn.min.y, b.min.y)};
                drawn.max = {std::max(drawn.max.x, b.max.x), std::max(drawn.max.y, b.max.y)};
            }
            PlacedPanel& placed = this->placed[p.canvas];
            std::optional<Vec2> last;
            if (placed.owner.Get() == p.canvas) last = placed.step;
            const Vec2 step = PanelStep(drawn, clear, p.canvas->keepClearShift, p.canvas->edgeMargin, last);
            placed.owner = p.canvas;
            placed.step = step;
            if (step.x != 0.0f || step.y != 0.0f) {
                for (size_t i = quads; i < out.quads.size(); i++) out.quads[i].origin += step;
                for (size_t i = masks; i < out.masks.size(); i++) out.masks[i].origin += step;
                drawn = Moved(drawn, step);
            }
            if (clear.empty()) continue;
            float shown = KeepClear::Visibility(drawn, clear);
            if (shown >= 1.0f) continue;
            if (shown <= 0.0f) {
                // Taken out whole, as if the panel had not been walked.
                out.quads.resize(quads);
                out.masks.resize(masks);
                out.commands.resize(commands);
                if (commands) out.commands.back().count = lastCount;
                continue;
            }
            for (size_t i = quads; i < out.quads.size(); i++) out.quads[i].color.a *= shown;
            continue;
        }
        for (OpacityGroup* g : o.GetComponents<OpacityGroup>())
            if (g->Enabled()) alpha *= Clamp01(g->alpha);
        Color color = p.text->color;
        color.a *= alpha;
        if (color.a <= 0.0f) continue;
        Vec3 scale = o.GetTransform().LocalScale();
        Affine local;
        local.a = scale.x;
        local.d = scale.y;
        Style style = StyleOf(*p.text, color, Mask::DepthAbove(o), out);
        AddText(*p.text, p.toScreen * local, ScreenArea{}, style, out);
    }

    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    for (Canvas* c : roots) {
        const Object& o = c->GetObject();
        float alpha = o.Parent() ? OpacityGroup::EffectiveAlpha(*o.Parent()) : 1.0f;
        Walk(o, Affine{}, alpha, Mask::DepthAbove(o), out);
    }
    out.atlasGeneration = atlas.Generation();
    return atlas.Generation() == generation;
}

// Projects the object's position and records a transform from panel pixels to screen pixels: one
// uniform scale, moved to the projected point. It contains no rotation, which is what keeps a
// panel facing the screen. Nothing is recorded for a panel that cannot be seen or sized.
void UIDrawListBuilder::PlacePanel(const WorldEye& eye, const Object& o, float worldScale, Canvas* canvas,
                                   TextMesh* text, std::vector<Panel>& out) {
    Vec3 anchor = o.GetTransform().Position();
    Vec3 at = eye.toScreen(anchor);
    // Behind the eye, or too close to size: not drawn, as the scene's own geometry would be clipped.
    if (!(at.z > eye.nearClip)) return;
    // Far off screen: nothing of it can show.
    const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
    // One full screen of margin on each side, because a panel can reach into view while its anchor
    // is outside. On a screen 1920 wide, anchors from -1920 to 3840 pass.
    if (at.x < -w || at.x > 2 * w || at.y < -h || at.y > 2 * h) return;
    // Screen pixels per world unit at the panel's distance, measured along the camera's right.
    Vec3 side = eye.toScreen(anchor + eye.right);
    float perUnit = Vec2(side.x - at.x, side.y - at.y).Magnitude();
    // If one world unit spans 200 pixels at this distance, a worldScale of 0.01 gives k = 2, so
    // each panel pixel covers two screen pixels.
    float k = perUnit * worldScale;
    // Refuses zero, NaN and infinity. This has to come before the limits below, since a minimum
    // scale would lift a zero to a visible size.
    if (!(k > 0.0f) || !std::isfinite(k)) return;
    // A limit of zero or less is off. The maximum is applied last, so it wins if the two limits
    // cross. Text meshes have no limits.
    if (canvas && canvas->minPixelScale > 0) k = std::max(k, canvas->minPixelScale);
    if (canvas && canvas->maxPixelScale > 0) k = std::min(k, canvas->maxPixelScale);
    Panel p;
    p.canvas = canvas;
    p.text = text;
    p.depth = at.z;
    p.toScreen.a = k;
    p.toScreen.d = k;
    p.toScreen.tx = at.x;
    p.toScreen.ty = at.y;
    out.push_back(p);
}

// Draws the object and then its children, so children cover their parent and later siblings cover
// earlier ones. Transform, alpha and mask depth are handed down as arguments, which leaves nothing
// to restore between siblings; only the mask commands need a matching pop.
void UIDrawListBuilder::Walk(const Object& o, const Affine& parent, float alpha, int maskDepth,
                             UIDrawList& out) {
    // Template prototypes are never shown, and a tree being destroyed is gone for everyone.
    if (!o.Shown() || o.Destroyed() || o.IsPrototype()) return;
    for (OpacityGroup* g : o.GetComponents<OpacityGroup>())
        if (g->Enabled()) alpha *= Clamp01(g->alpha);

    UIRect* rect = o.GetComponent<UIRect>();
    ScreenArea area;
    Affine m = parent;
    if (rect) {
        // The rectangle itself stays upright and unscaled. Scale and rotation travel in `m`, which
        // also reaches everything below this object.
        area = rect->ScreenRect();
        const Transform& t = o.GetTransform();
        Vec3 scale = t.LocalScale();
        float angle = t.LocalEulerAngles().z * 3.14159265358979f / 180.0f;
        if (scale.x != 1.0f || scale.y != 1.0f || angle != 0.0f) {
            Vec2 pivot = rect->ScreenPosition();
            float cs = std::cos(angle), sn = std::sin(angle);
            // Scale, then turn (counter-clockwise for positive angles, y up), about the pivot.
            Affine local;
            local.a = cs * scale.x;
            local.b = sn * scale.x;
            local.c = -sn * scale.y;
            local.d = cs * scale.y;
            // Chosen so that the pivot maps onto itself. For a scale of 2 about x = 100, tx is 100
            // - 200 = -100, and a point at 110 lands on 120.
            local.tx = pivot.x - (local.a * pivot.x + local.c * pivot.y);
            local.ty = pivot.y - (local.b * pivot.x + local.d * pivot.y);
            m = parent * local;
        }
    }

    std::vector<Mask*> masks;
    for (Mask* mask : o.GetComponents<Mask>())
        if (mask->Enabled()) masks.push_back(mask);
    // One mask that shows its graphic is enough to keep it. The emptiness test is needed because
    // none_of is true for an empty list, which would hide the graphics of every object without a
    // mask.
    bool hideGraphic = !masks.empty() && std::none_of(masks.begin(), masks.end(),
                                                      [](const Mask* mask) { return mask->showMaskGraphic; });

    if (rect && !hideGraphic) {
        for (Graphic* g : o.GetComponents<Graphic>()) {
            if (!g->Enabled()) continue;
            Color color = g->color;
            color.a *= alpha;
            if (color.a <= 0.0f) continue;
            // The depth passed is the one outside this object's own masks: they are pushed only
            // after its graphics, so they clip the children and not the object itself.
            Style style = StyleOf(*g, color, maskDepth, out);
            if (auto* text = dynamic_cast<const UIText*>(g)) {
                AddText(*text, m, area, style, out);
            } else if (auto* image = dynamic_cast<const UIImage*>(g)) {
                AddImage(*image, m, area, style, out);
            } else if (area.Width() > 0 && area.Height() > 0) {
                // A graphic that is neither text nor image is drawn as a plain rectangle in its
                // colour and material.
                UIQuad q;
                q.origin = m.Apply(area.min);
                q.axisX = m.ApplyVector({area.Width(), 0});
                q.axisY = m.ApplyVector({0, area.Height()});
                q.size = area.Size();
                AddQuad(q, style, out);
            }
        }
    }

    std::vector<int> pushed;
    // Each enabled mask on the object goes one level deeper. With one level above and two masks
    // here, they get depths 2 and 3, and the children are walked at depth 3.
    for (size_t i = 0; i < masks.size(); i++)
        pushed.push_back(PushMask(o, m, maskDepth + static_cast<int>(i) + 1, out));
    for (const Object* child : o.Children())
        Walk(*child, m, alpha, maskDepth + static_cast<int>(pushed.size()), out);
    // Pops in reverse order, innermost first, each naming the mask its push named, so that pushes
    // and pops stay nested for the whole tree.
    for (auto it = pushed.rbegin(); it != pushed.rend(); ++it)
        out.commands.push_back({UIDrawOp::PopMask, *it, 1});
}

// Records the mask's shape and its push command, and returns the index that Walk needs for the
// matching pop.
int UIDrawListBuilder::PushMask(const Object& o, const Affine& m, int depth, UIDrawList& out) {
    UIMaskShape mask;
    mask.depth = depth;
    UIRect* rect = o.GetComponent<UIRect>();
    if (!rect) {
        // Clips nothing: the whole screen, so that what is under it still meets the stencil
        // value its material tests for.
        mask.origin = {0, 0};
        mask.axisX = {static_cast<float>(Screen::Width()), 0};
        mask.axisY = {0, static_cast<float>(Screen::Height())};
        mask.size = {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
    } else {
        ScreenArea a = rect->ScreenRect();
        // Built like the quad in AddImage, from the same rectangle and transform, so the clip lies
        // exactly over the object's image even when it is scaled or turned.
        mask.origin = m.Apply(a.min);
        mask.axisX = m.ApplyVector({a.Width(), 0});
        mask.axisY = m.ApplyVector({0, a.Height()});
        mask.size = a.Size();
        // The shape the pointer is clipped by (Mask::Contains): the image's, else the rectangle.
        if (auto* image = dynamic_cast<const UIImage*>(o.GetComponent<Graphic>())) {
            mask.shape = image->shape;
            if (image->shape == ImageShape::Rounded)
                mask.cornerRadius =
                    std::clamp(image->cornerRadius, 0.0f, std::min(a.Width(), a.Height()) * 0.5f);
        }
    }
    int index = static_cast<int>(out.masks.size());
    out.masks.push_back(mask);
    out.commands.push_back({UIDrawOp::PushMask, index, 1});
    return index;
}

// The callers fill in only geometry and texture; colour, material and stencil test come from the
// style here, so every quad of one graphic gets the same ones.
void UIDrawListBuilder::AddQuad(UIQuad q, const Style& style, UIDrawList& out) {
    q.color = style.color;
    q.material = style.material;
    q.stencilRef = style.stencilRef;
    q.stencilCompare = style.stencilCompare;
    AppendQuad(out, q);
}

void UIDrawListBuilder::AddImage(const UIImage& image, const Affine& m, ScreenArea rect, const Style& style,
                                 UIDrawList& out) {
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    UIQuad q;
    q.origin = m.Apply(rect.min);
    q.axisX = m.ApplyVector({rect.Width(), 0});
    q.axisY = m.ApplyVector({0, rect.Height()});
    q.size = rect.Size();
    q.shape = image.shape;
    if (image.shape == ImageShape::Rounded)
        q.cornerRadius = std::clamp(image.cornerRadius, 0.0f, std::min(rect.Width(), rect.Height()) * 0.5f);
    if (!image.sprite.empty()) {
        q.kind = UIQuadKind::Sprite;
        // Each sprite is listed once and the quads refer to it by index. If it is not found, the
        // distance equals the current size, which is the index the push below will give it. It
        // must be computed before that push, which can invalidate the iterator.
        auto it = std::find(out.sprites.begin(), out.sprites.end(), image.sprite);
        q.texture = static_cast<int>(it - out.sprites.begin());
        if (it == out.sprites.end()) out.sprites.push_back(image.sprite);
    }
    AddQuad(q, style, out);
}

void UIDrawListBuilder::AddText(const UIText& text, const Affine& m, ScreenArea rect, const Style& style,
                                UIDrawList& out) {
    if (text.text.empty() || !(text.fontSize > 0)) return;
    const ShapedText& shaped = Shaped(text, rect.Size());
    // Fitting may have chosen a smaller size than the label's own.
    const float size = shaped.fontSize > 0 ? shaped.fontSize : text.fontSize;
    // The outline and shadow fade with the text: by the opacity its own colour was drawn with.
    const float fade = text.color.a > 0 ? style.color.a / text.color.a : 0.0f;
    struct Copy {
        Vec2 offset;
        Color color;
    };
    std::vector<Copy> copies;
    if (text.HasShadow() && fade > 0) {
        Color c = text.shadowColor;
        c.a *= fade;
        copies.push_back({text.shadowOffset, c});
    }
    if (text.HasOutline() && fade > 0) {
        Color c = text.outlineColor;
        c.a *= fade;
        // Eight copies around the glyph, the diagonals on the circle, read as one even rim.
        const float w = text.outlineWidth, d = w * 0.70710678f;
        for (Vec2 o : {Vec2{w, 0}, Vec2{-w, 0}, Vec2{0, w}, Vec2{0, -w}, Vec2{d, d}, Vec2{-d, d}, Vec2{d, -d},
                       Vec2{-d, -d}})
            copies.push_back({o, c});
    }
    copies.push_back({{0, 0}, style.color});
    // Every copy of the whole line before the next, so no rim is drawn over a neighbour's ink
    // (joined scripts overlap their glyphs).
    for (const Copy& copy : copies) {
        Style s = style;
        s.color = copy.color;
        for (const ShapedGlyph& g : shaped.glyphs) {
            AtlasGlyph a = atlas.Glyph(g.face, g.glyph, size);
            if (!a.HasInk()) continue;
            float k = size / static_cast<float>(a.pixelSize);
            float w = static_cast<float>(a.width) * k, h = static_cast<float>(a.height) * k;
            Vec2 bottomLeft{rect.min.x + g.x + static_cast<float>(a.left) * k + copy.offset.x,
                            rect.min.y + g.y + static_cast<float>(a.top) * k - h + copy.offset.y};
            UIQuad q;
            q.kind = UIQuadKind::Glyph;
            q.origin = m.Apply(bottomLeft);
            q.axisX = m.ApplyVector({w, 0});
            q.axisY = m.ApplyVector({0, h});
            q.size = {w, h};
            q.uvMin = {a.u0, a.v1};
            q.uvMax = {a.u1, a.v0};
            q.texture = a.page;
            AddQuad(q, s, out);
        }
    }
}

void AddEdgeFlash(UIDrawList& list, float level, Vec2 screen) {
    level = Clamp01(level);
    if (level <= 0.0f || screen.x <= 0 || screen.y <= 0) return;
    // Nested frames, fainter towards the middle, read as one soft glow at the rim, a tenth of the
    // screen's short side deep, so the game stays in view.
    constexpr int Bands = 4;
    // On a 1920 by 1080 screen a band is 27 pixels, and the four together are 108.
    const float band = std::min(screen.x, screen.y) * 0.025f;
    for (int i = 0; i < Bands; i++) {
        float inset = band * static_cast<float>(i);
        // At full level the four frames have alphas 0.45, 0.3375, 0.225 and 0.1125, from the rim
        // inwards.
        float alpha = 0.45f * level * (1.0f - static_cast<float>(i) / Bands);
        Color c{1.0f, 0.95f, 0.8f, alpha};
        auto add = [&](Vec2 origin, Vec2 size) {
            UIQuad q;
            q.origin = origin;
            q.axisX = {size.x, 0};
            q.axisY = {0, size.y};
            q.size = size;
            q.color = c;
            // Appended directly instead of through AddQuad, so the strips keep a quad's default
            // material and stencil settings.
            AppendQuad(list, q);
        };
        const float w = screen.x - 2 * inset, h = screen.y - 2 * inset;
        if (w <= 2 * band || h <= 2 * band) break;
        add({inset, inset}, {w, band});                                      // bottom
        add({inset, screen.y - inset - band}, {w, band});                    // top
        // The side strips leave out the corners, which the bottom and top strips already cover;
        // overlapping translucent quads would show brighter squares there.
        add({inset, inset + band}, {band, h - 2 * band});                    // left
        add({screen.x - inset - band, inset + band}, {band, h - 2 * band});  // right
    }
}

// ---- caches ------------------------------------------------------------------------------

const ShapedText& UIDrawListBuilder::Shaped(const UIText& text, Vec2 box) {
    // One entry per label, so asking for the same label with a different box replaces the earlier
    // result. The returned reference is meant for use during the current pass, as Prune may erase
    // the entry.
    TextEntry& e = texts[&text];
    const std::string& language = Fonts::Language();
    // Compares everything the shaping depends on; a new setting that affects it must be added both
    // here and to the copies below. The owner is checked because a new label can occupy the
    // address of a destroyed one, and then the key matches although the label is another.
    bool fresh = e.owner.Get() == &text && e.text == text.text && e.font == text.font &&
                 e.language == language && e.fontSize == text.fontSize && e.alignment == text.alignment &&
                 e.box == box && e.fit == text.fit && e.floor == text.FloorSize() &&
                 e.fontsGeneration == Fonts::Generation();
    if (!fresh) {
        TextSettings s;
        s.fontSize = text.fontSize;
        s.language = language;
        s.font = text.font;
        s.alignment = text.alignment;
        s.box = box;
        s.wrap = true;
        e.owner = const_cast<UIText*>(&text);
        e.text = text.text;
        e.font = text.font;
        e.language = language;
        e.fontSize = text.fontSize;
        e.alignment = text.alignment;
        e.box = box;
        e.fit = text.fit;
        e.floor = text.FloorSize();
        e.fontsGeneration = Fonts::Generation();
        e.shaped = text.fit ? TextShaper::ShapeToFit(text.text, s, e.floor) : TextShaper::Shape(text.text, s);
        // Counts real shapings, not requests answered from the cache.
        shapes++;
    }
    return e.shaped;
}

UIDrawListBuilder::Style UIDrawListBuilder::StyleOf(const Graphic& g, Color color, int maskDepth,
                                                    UIDrawList& out) {
    // Materials are asked for only when what they are made from changes: a subclass may build
    // a new one on every request.
    MaterialEntry& e = materials[&g];
    // The mask depth is part of the comparison because the built material carries the stencil test
    // for that depth; an object moved under another mask needs a new one.
    bool fresh = e.owner.Get() == &g && e.depth == maskDepth && e.material == g.material &&
                 e.ints == g.materialInts && e.colors == g.materialColors;
    if (!fresh) {
        e.owner = const_cast<Graphic*>(&g);
        e.depth = maskDepth;
        e.material = g.material;
        e.ints = g.materialInts;
        e.colors = g.materialColors;
        e.built = g.MaterialForRendering();
    }
    Style style;
    style.color = color;
    // A material without these values gets reference 0 and the Always comparison, so it is drawn
    // regardless of the masks.
    style.stencilRef = e.built.Int("_Stencil", 0);
    style.stencilCompare =
        static_cast<StencilCompare>(e.built.Int("_StencilComp", static_cast<int>(StencilCompare::Always)));
    // Compares by content, so graphics whose materials are equal share one entry in the list.
    auto it = std::find_if(out.materials.begin(), out.materials.end(),
                           [&](const UIMaterial& m) { return SameMaterial(m, e.built); });
    style.material = static_cast<int>(it - out.materials.begin());
    if (it == out.materials.end()) out.materials.push_back(e.built);
    return style;
}

void UIDrawListBuilder::Prune() {
    for (auto it = texts.begin(); it != texts.end();)
        it = it->second.owner.Get() == it->first ? std::next(it) : texts.erase(it);
    for (auto it = materials.begin(); it != materials.end();)
        it = it->second.owner.Get() == it->first ? std::next(it) : materials.erase(it);
    for (auto it = placed.begin(); it != placed.end();)
        it = it->second.owner.Get() == it->first ? std::next(it) : placed.erase(it);
}

}  // namespace Engine
