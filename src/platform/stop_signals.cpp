/*
 * Turns SIGINT and SIGTERM into SDL quit events on a waiting thread. The thread sets `received`
 * and pushes an event if `queue_open` is set; stop_signals_platform_open changes that flag under
 * the same mutex and pushes for a signal that came earlier. install_stop_signals must succeed
 * first, or opening does nothing.
 */
#include "platform/stop_signals.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <mutex>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#include <signal.h>
#define IRV_STOP_SIGNALS 1
#endif

namespace {
std::atomic<bool> received{false};
bool installed = false;
// Guards `queue_open` and the push, so that no event is pushed while SDL shuts down.
std::mutex queue_mutex;
bool queue_open = false;

void push_close_request() {
    SDL_Event event{};
    event.type = SDL_EVENT_QUIT;
    event.quit.timestamp = SDL_GetTicksNS();
    SDL_PushEvent(&event);
}

#ifdef IRV_STOP_SIGNALS
sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void take_signals() {
    const sigset_t set = stop_set();
    for (;;) {
        int signal_number = 0;
        if (sigwait(&set, &signal_number) != 0) continue;
        // Set before the queue check: if the platform opens just after that check, it finds the
        // flag and pushes the request itself.
        received.store(true);
        const std::lock_guard<std::mutex> lock(queue_mutex);
        if (queue_open) push_close_request();
    }
}
#endif
}  // namespace

void install_stop_signals() {
#ifdef IRV_STOP_SIGNALS
    if (installed) return;
    const sigset_t set = stop_set();
    // Blocked before the thread starts, which inherits the mask; sigwait needs its signals
    // blocked.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    installed = true;
    // SDL would otherwise turn the signals into quit events itself, from a handler.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::thread(take_signals).detach();
#endif
}

bool stop_signal_received() {
    return received.load();
}

void stop_signals_platform_open(bool open) {
    if (!installed) return;
    const std::lock_guard<std::mutex> lock(queue_mutex);
    queue_open = open;
    if (open && received.load()) push_close_request();
}
