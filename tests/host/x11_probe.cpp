// Checks Ironvale's real window on an X server (run under Xvfb): finds the window by its title,
// checks its size, resizes it and checks that the 320x200 picture stays 8:5, centred, with black
// bars and sharp pixels, then asks it to close the way a window manager does (WM_DELETE_WINDOW).
// Exit status 0 when every check passed; one line per failed check on standard error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
const char* const wanted_title = "Ironvale - preservation";
int failures = 0;

void fail(const std::string& what) {
    std::fprintf(stderr, "x11_probe: %s\n", what.c_str());
    ++failures;
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool has_title(Display* display, Window window) {
    char* name = nullptr;
    bool found = false;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        found = std::strcmp(name, wanted_title) == 0;
        XFree(name);
    }
    if (found) return true;
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 256, False, utf8, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        found = std::string(reinterpret_cast<char*>(data), count) == wanted_title;
        XFree(data);
    }
    return found;
}

Window find_window(Display* display, Window root) {
    Window parent = 0;
    Window root_return = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root_return, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        if (has_title(display, children[i])) {
            found = children[i];
        } else {
            found = find_window(display, children[i]);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

struct snapshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned long> rgb;  // 0xRRGGBB
    unsigned long at(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

bool take_snapshot(Display* display, Window window, snapshot& shot) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
    if (attributes.map_state != IsViewable) return false;  // not on the screen yet
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.rgb.resize(static_cast<size_t>(shot.width * shot.height));
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            shot.rgb[static_cast<size_t>(y * shot.width + x)] = XGetPixel(image, x, y) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return true;
}

// The emulated screen as shown at the native 3x size, sampled at each pixel's centre.
std::vector<unsigned long> logical_picture(const snapshot& shot, double left, double top,
                                           double scale) {
    std::vector<unsigned long> picture(320 * 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int sx = static_cast<int>(left + (x + 0.5) * scale);
            const int sy = static_cast<int>(top + (y + 0.5) * scale);
            picture[static_cast<size_t>(y * 320 + x)] = shot.at(sx, sy);
        }
    }
    return picture;
}

// Writes a snapshot as a PPM picture when IRV_PROBE_SNAPSHOT names a file (for people to look at).
void save_snapshot(const snapshot& shot) {
    const char* path = std::getenv("IRV_PROBE_SNAPSHOT");
    if (path == nullptr || path[0] == '\0') return;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return;
    std::fprintf(file, "P6\n%d %d\n255\n", shot.width, shot.height);
    for (const auto p : shot.rgb) {
        const unsigned char bytes[3] = {static_cast<unsigned char>(p >> 16),
                                        static_cast<unsigned char>(p >> 8),
                                        static_cast<unsigned char>(p)};
        std::fwrite(bytes, 1, 3, file);
    }
    std::fclose(file);
}

// Resizes the window and checks the letterboxed picture against the reference.
void check_resized(Display* display, Window window, int width, int height,
                   const std::vector<unsigned long>& reference) {
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
    const double scale = std::min(width / 320.0, height / 200.0);
    const double left = (width - 320 * scale) / 2;
    const double top = (height - 200 * scale) / 2;
    std::string problem = "no picture";
    for (int attempt = 0; attempt < 50; ++attempt) {
        sleep_ms(100);
        snapshot shot;
        if (!take_snapshot(display, window, shot) || shot.width != width || shot.height != height) {
            problem = "window did not take the size " + std::to_string(width) + "x" +
                      std::to_string(height);
            continue;
        }
        if (logical_picture(shot, left, top, scale) != reference) {
            problem = "picture at " + std::to_string(width) + "x" + std::to_string(height) +
                      " differs from the picture at 960x600";
            continue;
        }
        // Bars: everything outside the picture rectangle is black.
        problem.clear();
        for (int y = 0; y < height && problem.empty(); ++y) {
            for (int x = 0; x < width; ++x) {
                const bool inside =
                    x >= left && x < left + 320 * scale && y >= top && y < top + 200 * scale;
                if (!inside && shot.at(x, y) != 0) {
                    problem = "bar pixel (" + std::to_string(x) + "," + std::to_string(y) +
                              ") is not black at " + std::to_string(width) + "x" +
                              std::to_string(height);
                    break;
                }
            }
        }
        if (problem.empty()) {
            save_snapshot(shot);
            return;
        }
    }
    fail(problem);
}
}  // namespace

// A window that is not viewable yet, or gone, makes requests fail; the probe retries instead of
// letting Xlib end the process.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

int main() {
    XSetErrorHandler(ignore_x_error);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fail("cannot open the display");
        return 1;
    }
    Window window = 0;
    for (int attempt = 0; attempt < 150 && window == 0; ++attempt) {
        window = find_window(display, DefaultRootWindow(display));
        if (window == 0) sleep_ms(100);
    }
    if (window == 0) {
        fail(std::string("no window titled \"") + wanted_title + "\"");
        return 1;
    }

    // The native size: 960x600, the picture at exactly three times its size.
    std::vector<unsigned long> reference;
    for (int attempt = 0; attempt < 50; ++attempt) {
        sleep_ms(100);
        snapshot shot;
        if (!take_snapshot(display, window, shot)) continue;
        if (shot.width != 960 || shot.height != 600) {
            fail("window is " + std::to_string(shot.width) + "x" + std::to_string(shot.height) +
                 ", not 960x600");
            break;
        }
        reference = logical_picture(shot, 0, 0, 3.0);
        int lit = 0;
        for (const auto p : reference) lit += p != 0 ? 1 : 0;
        if (lit > 0) break;
        reference.clear();
    }
    if (reference.empty()) fail("the window shows nothing but black");

    if (!reference.empty()) {
        check_resized(display, window, 1000, 500, reference);  // bars left and right
        check_resized(display, window, 800, 800, reference);   // bars above and below
        check_resized(display, window, 640, 400, reference);   // exactly twice: no bars
    }

    // The window manager's close request, sent again every few seconds until the window is gone
    // (a heavily loaded machine may take a while to answer).
    bool closed = false;
    for (int attempt = 0; attempt < 10 && !closed; ++attempt) {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        for (int wait = 0; wait < 30 && !closed; ++wait) {
            sleep_ms(100);
            XWindowAttributes attributes;
            closed = XGetWindowAttributes(display, window, &attributes) == 0 ||
                     attributes.map_state != IsViewable;
        }
    }
    if (!closed) fail("the window is still open after the close requests");
    XCloseDisplay(display);
    return failures == 0 ? 0 : 1;
}
