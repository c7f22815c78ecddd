#include "engine/desktop/Window.h"

#include <SDL.h>

#if defined(VERDALITH_X11)
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include "engine/core/Log.h"
#include "engine/platform/App.h"
#include "engine/ui/Screen.h"

namespace Engine {

namespace {

bool IsEnterKey(SDL_Scancode s) {
    return s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER;
}

#if defined(VERDALITH_X11)
// SDL takes a fullscreen request as granted the moment it asks the window manager: it reports the
// screen's size at once and keeps reporting it. With no window manager (a bare X server, Xvfb, a
// kiosk) nobody acts on the request and the X window keeps its old size, so the game would draw a
// screen-sized picture into it. X itself knows the real size; and with nobody to grant fullscreen,
// the window moves and sizes itself over the display.
struct X11Window {
    Display* display = nullptr;
    ::Window handle = 0;
};

X11Window X11Of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    return {info.info.x11.display, info.info.x11.window};
}

bool X11Size(SDL_Window* window, int& width, int& height) {
    X11Window x = X11Of(window);
    XWindowAttributes a;
    if (!x.display || !XGetWindowAttributes(x.display, x.handle, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
}

// A window manager that follows the desktop conventions names itself on the root window.
bool X11HasWindowManager(Display* display) {
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return found;
}
#endif

}  // namespace

Window::~Window() {
    Close();
}

bool Window::Open(const WindowOptions& options, std::string& error) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start SDL video: ") + SDL_GetError();
        return false;
    }
    videoStarted = true;
    if (options.width < 1 || options.height < 1) {
        error = "cannot open a window of " + std::to_string(options.width) + " x " +
                std::to_string(options.height) + " points";
        Close();
        return false;
    }

    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.opengl) flags |= SDL_WINDOW_OPENGL;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (options.opengl) {
        // The renderer asks for 3.3 core; the attributes must be set before the window exists
        // so that the window's pixel format can carry such a context.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // At full scale the scene draws straight into the window's buffer (a copy through a
        // target of our own would cost a pass over every pixel), so it carries the depth the
        // scene tests and the stencil the interface masks with.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    }
    window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              options.width, options.height, flags);
    if (!window) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        Close();
        return false;
    }
    id = SDL_GetWindowID(window);
    SyncScreenSize();
    Log::Info("Window: " + std::to_string(Screen::Width()) + " x " + std::to_string(Screen::Height()) +
              " pixels");
    return true;
}

void Window::Close() {
    // The window goes before the video subsystem it depends on. The two tests let Close run again,
    // or after a failed Open, without effect.
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    id = 0;
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted = false;
}

bool Window::HandleEvent(const SDL_Event& e) {
    if (!window) return false;
    switch (e.type) {
        case SDL_QUIT:
            AppControl::Quit();
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.windowID != id) return false;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    AppControl::Quit();
                    return true;
                // One change of size can bring several of these events. SyncScreenSize compares
                // sizes first, so the repeats do not set the Screen again.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                    // Read back rather than taken from the event: the event carries points,
                    // the interface works in drawable pixels.
                    SyncScreenSize();
                    return false;
                default:
                    return false;
            }
        case SDL_KEYDOWN: {
            // Repeats are passed over so that holding F11 toggles once instead of flipping back
            // and forth.
            if (e.key.repeat) return false;
            SDL_Scancode s = e.key.keysym.scancode;
            bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            if (s == SDL_SCANCODE_F11 || (alt && IsEnterKey(s))) {
                ToggleFullscreen();
                return true;
            }
            return false;
        }
        case SDL_KEYUP:
            // The Enter of Alt+Enter belongs to the window on the way up too.
            return (e.key.keysym.mod & KMOD_ALT) != 0 && IsEnterKey(e.key.keysym.scancode);
        default:
            return false;
    }
}

bool Window::Fullscreen() const {
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test also
    // covers the desktop mode that Open and SetFullscreen ask for.
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window::SetFullscreen(bool on) {
    if (!window || on == Fullscreen()) return;
    if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Error(std::string("Window: cannot ") + (on ? "enter" : "leave") +
                   " fullscreen: " + SDL_GetError());
        return;
    }
#if defined(VERDALITH_X11)
    if (X11Window x = X11Of(window); x.display && !X11HasWindowManager(x.display)) {
        if (on) {
            XWindowAttributes a;
            ::Window child = 0;
            if (XGetWindowAttributes(x.display, x.handle, &a)) {
                XTranslateCoordinates(x.display, x.handle, a.root, 0, 0, &windowedX, &windowedY, &child);
                windowedWidth = a.width;
                windowedHeight = a.height;
            }
            SDL_Rect bounds;
            int display = SDL_GetWindowDisplayIndex(window);
            if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0)
                XMoveResizeWindow(x.display, x.handle, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                                  static_cast<unsigned>(bounds.h));
        } else if (windowedWidth > 0 && windowedHeight > 0) {
            XMoveResizeWindow(x.display, x.handle, windowedX, windowedY, static_cast<unsigned>(windowedWidth),
                              static_cast<unsigned>(windowedHeight));
        }
        // Done by the server before the size is read back below.
        XSync(x.display, False);
    }
#endif
    SyncScreenSize();
}

void Window::DrawableSize(int& width, int& height) const {
    width = height = 0;
    if (!window) return;
#if defined(VERDALITH_X11)
    // SDL2 on X has no scaling of its own: points are pixels, and X knows how many there are.
    if (X11Size(window, width, height)) return;
#endif
    SDL_GetWindowSizeInPixels(window, &width, &height);
}

void Window::PointSize(int& width, int& height) const {
    width = height = 0;
    if (!window) return;
#if defined(VERDALITH_X11)
    if (X11Size(window, width, height)) return;
#endif
    SDL_GetWindowSize(window, &width, &height);
}

void Window::SyncScreenSize() const {
    int w = 0, h = 0;
    DrawableSize(w, h);
    if (w < 1 || h < 1) return;
    if (w != Screen::Width() || h != Screen::Height()) Screen::SetSize(w, h);
}

}  // namespace Engine
