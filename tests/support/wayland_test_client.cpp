// A plain libwayland client for tests on a real compositor, doing what no
// installed tool does there:
//
//   wayland_test_client inhibit
//       maps a small window and holds an idle inhibitor (zwp_idle_inhibit_v1)
//       on it, as a video player does; prints "inhibiting" once the window is
//       on screen, and lets go (ends) when its standard input closes.
//   wayland_test_client kwin-input
//       reads lines from its standard input, "key CODE" (presses and releases
//       the Linux key CODE) or "pointer DX DY" (moves the pointer), sends each
//       through KWin's fake input and answers "done" once KWin has it
//       (KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 on the compositor lets it in).
//       Its fake devices live as long as it does: each new client would add
//       them to the seat anew, and clients would see the seat's pointer come
//       and go.
//
// WAYLAND_DISPLAY names the compositor. Exit code 0 on success.
#include <wayland-client.h>

#include "fake-input-client-protocol.h"
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Globals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;
    org_kde_kwin_fake_input* fakeInput = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* globals = static_cast<Globals*>(data);
    const std::string which(interface);
    if (which == wl_compositor_interface.name)
        globals->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (which == wl_shm_interface.name)
        globals->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (which == xdg_wm_base_interface.name)
        globals->wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (which == zwp_idle_inhibit_manager_v1_interface.name)
        globals->inhibitManager = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
    else if (which == org_kde_kwin_fake_input_interface.name && version >= 4)
        globals->fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

int Fail(const char* what)
{
    std::fprintf(stderr, "wayland_test_client: %s\n", what);
    return 1;
}

// A 64x64 opaque grey buffer in shared memory.
wl_buffer* GreyBuffer(wl_shm* shm)
{
    constexpr int kSide = 64, kStride = kSide * 4, kSize = kStride * kSide;
    const int fd = memfd_create("wayland_test_client", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, kSize) != 0)
        return nullptr;
    void* pixels = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        return nullptr;
    std::memset(pixels, 0x80, kSize);
    munmap(pixels, kSize);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, kSize);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, kSide, kSide, kStride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

struct Window {
    wl_surface* surface = nullptr;
    wl_buffer* buffer = nullptr;
    bool configured = false;
};

int Inhibit(wl_display* display, const Globals& globals)
{
    if (globals.compositor == nullptr || globals.shm == nullptr || globals.wmBase == nullptr)
        return Fail("the compositor lacks wl_compositor, wl_shm or xdg_wm_base");
    if (globals.inhibitManager == nullptr)
        return Fail("the compositor offers no zwp_idle_inhibit_manager_v1");
    static const xdg_wm_base_listener pong = {
        [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); },
    };
    xdg_wm_base_add_listener(globals.wmBase, &pong, nullptr);
    Window window;
    window.surface = wl_compositor_create_surface(globals.compositor);
    window.buffer = GreyBuffer(globals.shm);
    if (window.buffer == nullptr)
        return Fail("no shared-memory buffer");
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(globals.wmBase, window.surface);
    static const xdg_surface_listener configure = {
        [](void* data, xdg_surface* surface, uint32_t serial) {
            auto* w = static_cast<Window*>(data);
            xdg_surface_ack_configure(surface, serial);
            if (!w->configured) {
                w->configured = true;
                wl_surface_attach(w->surface, w->buffer, 0, 0);
                wl_surface_damage(w->surface, 0, 0, 64, 64);
                wl_surface_commit(w->surface);
            }
        },
    };
    xdg_surface_add_listener(shellSurface, &configure, &window);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    static const xdg_toplevel_listener toplevelListener = {
        [](void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {},
        [](void*, xdg_toplevel*) { std::exit(0); },  // closed by the compositor
        [](void*, xdg_toplevel*, int32_t, int32_t) {},
        [](void*, xdg_toplevel*, wl_array*) {},
    };
    xdg_toplevel_add_listener(toplevel, &toplevelListener, nullptr);
    xdg_toplevel_set_title(toplevel, "idle inhibitor");
    xdg_toplevel_set_app_id(toplevel, "wayland_test_client");
    wl_surface_commit(window.surface);
    while (!window.configured)
        if (wl_display_dispatch(display) < 0)
            return Fail("the compositor closed the connection");
    zwp_idle_inhibitor_v1* inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(globals.inhibitManager, window.surface);
    wl_display_roundtrip(display);
    std::printf("inhibiting\n");
    std::fflush(stdout);
    // Hold until standard input closes; keep answering the compositor.
    pollfd watched[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        wl_display_flush(display);
        if (poll(watched, 2, -1) < 0)
            break;
        if (watched[1].revents != 0) {
            char byte;
            if (read(STDIN_FILENO, &byte, 1) <= 0)
                break;
        }
        if (watched[0].revents != 0 && wl_display_dispatch(display) < 0)
            break;
    }
    zwp_idle_inhibitor_v1_destroy(inhibitor);
    wl_display_roundtrip(display);
    return 0;
}

int KWinInput(wl_display* display, const Globals& globals)
{
    if (globals.fakeInput == nullptr)
        return Fail("the compositor offers no org_kde_kwin_fake_input version 4");
    org_kde_kwin_fake_input_authenticate(globals.fakeInput, "wayland_test_client", "tests");
    char line[128];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        unsigned code = 0;
        double dx = 0, dy = 0;
        if (std::sscanf(line, "key %u", &code) == 1) {
            org_kde_kwin_fake_input_keyboard_key(globals.fakeInput, code, WL_KEYBOARD_KEY_STATE_PRESSED);
            org_kde_kwin_fake_input_keyboard_key(globals.fakeInput, code, WL_KEYBOARD_KEY_STATE_RELEASED);
        } else if (std::sscanf(line, "pointer %lf %lf", &dx, &dy) == 2) {
            org_kde_kwin_fake_input_pointer_motion(globals.fakeInput, wl_fixed_from_double(dx), wl_fixed_from_double(dy));
        } else {
            return Fail("kwin-input reads \"key CODE\" or \"pointer DX DY\"");
        }
        if (wl_display_roundtrip(display) < 0)
            return Fail("the compositor closed the connection");
        std::printf("done\n");
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Fail("usage: wayland_test_client inhibit | kwin-input");
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return Fail("cannot connect to the Wayland display");
    Globals globals;
    static const wl_registry_listener listener = {Global, GlobalRemove};
    wl_registry_add_listener(wl_display_get_registry(display), &listener, &globals);
    if (wl_display_roundtrip(display) < 0)
        return Fail("the compositor closed the connection");
    const std::string command = argv[1];
    const int result = command == "inhibit"      ? Inhibit(display, globals)
                       : command == "kwin-input" ? KWinInput(display, globals)
                                                 : Fail("usage: wayland_test_client inhibit | kwin-input");
    wl_display_disconnect(display);
    return result;
}
