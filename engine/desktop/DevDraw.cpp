/*
 * Composes the 2D matrices that painters draw under, and keeps two process-wide stores behind
 * static functions: the registered drawers by handle, and the lower-cased names of keys noted
 * since the last clear. Both stores are built on first use, so code running before main can
 * already register. Neither takes a lock, so callers stay on one thread.
 */
#include "engine/desktop/DevDraw.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace Engine {

GuiMatrix GuiMatrix::operator*(const GuiMatrix& f) const {
    return {a * f.a + c * f.b, b * f.a + d * f.b,        a * f.c + c * f.d,
            b * f.c + d * f.d, a * f.tx + c * f.ty + tx, b * f.tx + d * f.ty + ty};
}

GuiMatrix GuiMatrix::Rotate(float degrees) {
    // Rotate(90) gives about {0, 1, -1, 0}, which takes (1, 0) to (0, 1), downwards on screen.
    float r = degrees * Deg2Rad;
    float cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
}

namespace {

std::map<int, DevDrawers::Drawer>& DrawerList() {
    static std::map<int, DevDrawers::Drawer> list;
    return list;
}

std::set<std::string>& Pressed() {
    static std::set<std::string> keys;
    return keys;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return out;
}

}  // namespace

int DevDrawers::Add(Drawer drawer) {
    static int next = 1;
    DrawerList().emplace(next, std::move(drawer));
    return next++;
}

void DevDrawers::Remove(int handle) {
    DrawerList().erase(handle);
}

void DevDrawers::DrawAll(GuiPainter& painter) {
    // The handles are copied first because a drawer may change the map. One added meanwhile waits
    // for the next call; one removed is skipped by the lookup.
    std::vector<int> handles;
    for (const auto& [h, d] : DrawerList()) handles.push_back(h);
    for (int h : handles) {
        auto it = DrawerList().find(h);
        if (it == DrawerList().end()) continue;
        Drawer d = it->second;  // the drawer may remove itself
        d(painter);
    }
}

size_t DevDrawers::Count() {
    return DrawerList().size();
}

void DevInput::NoteKeyDown(std::string_view keyName) {
    if (!keyName.empty()) Pressed().insert(Lower(keyName));
}

bool DevInput::KeyDown(std::string_view keyName) {
    return !keyName.empty() && Pressed().count(Lower(keyName)) > 0;
}

bool DevInput::ButtonDown(std::string_view button) {
    if (button == "Submit") return KeyDown("Return") || KeyDown("Keypad Enter");
    return false;
}

void DevInput::Clear() {
    Pressed().clear();
}

}  // namespace Engine
