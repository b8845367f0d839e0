// SPDX-License-Identifier: MIT
#include "FirstPaint.h"

#include "ProcessCpu.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

// Starts a program and measures, over its own X connection, how long it takes to paint and to
// answer a ping. The constructor connects, looks up the Damage event number and the atoms, and
// selects the root's events. After that, time() drains old events, spawns the program and hands
// each event to take(), which fills one Round. A window's creation gives it a damage, the first
// mapping sends the ping, and the damage report and the returned ping stamp the two times. Both
// stamps are matched against the mapped window, so the mapping has to be seen first.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

unsigned internAtom(xcb_connection_t *connection, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : 0;
}

[[noreturn]] void giveUp(const char *why)
{
    std::fprintf(stderr, "startup: %s\n", why);
    std::exit(1);
}

}  // namespace

struct FirstPaintWatch::Round
{
    Clock::time_point exec;
    std::vector<unsigned> watched;  // the root's children made since exec, each with a damage of its own
    unsigned mapped = 0;            // the first of them that was mapped: the program's window
    std::optional<Clock::time_point> painted;
    std::optional<Clock::time_point> answered;
};

FirstPaintWatch::FirstPaintWatch()
{
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_))
        giveUp("cannot connect to the X server (run under an X server, or xvfb-run -a)");
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (!damage || !damage->present)
        giveUp("the X server has no Damage extension");
    // The server assigns extension event numbers when it runs, so the event's offset is added to
    // the base it reports.
    damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
    // Damage expects a client to announce its version before its other requests; the reply's
    // content is not used.
    std::free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;
    wmProtocols_ = internAtom(connection_, "WM_PROTOCOLS");
    wmPing_ = internAtom(connection_, "_NET_WM_PING");
    // New windows, and the answers to pings, which Qt sends to the root for its structure's watchers.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

FirstPaintWatch::~FirstPaintWatch()
{
    xcb_disconnect(connection_);
}

std::optional<StartTimes> FirstPaintWatch::time(const std::vector<std::string> &argv, std::chrono::milliseconds limit)
{
    drain();
    std::vector<char *> arguments;
    for (const std::string &argument : argv)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    // posix_spawn() finds the end of the arguments by this null. The other pointers lead into
    // argv's own strings, which outlive the call.
    arguments.push_back(nullptr);

    Round round;
    pid_t pid = 0;
    // Read before the spawn, so that the cost of creating the process counts too.
    round.exec = Clock::now();
    if (::posix_spawn(&pid, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0)
        giveUp("cannot start the program");
    const Clock::time_point deadline = round.exec + limit;
    pollfd server{xcb_get_file_descriptor(connection_), POLLIN, 0};
    while (!(round.painted && round.answered) && Clock::now() < deadline && processRuns(pid)) {
        // Events are taken before sleeping: xcb may already hold some in its own queue, and poll()
        // on the socket would not wake for those. The sleep lasts at most 50 ms, so the deadline
        // and the program's end are noticed even while the server is silent.
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(connection_), &std::free);
        if (!event) {
            ::poll(&server, 1, 50);
            continue;
        }
        take(round, event.get());
    }
    // Done before the outcome is looked at, so a failed round leaves no program running into the
    // next one.
    endProcessTree(pid);
    if (!round.painted || !round.answered) {
        std::fprintf(stderr, "startup: %s did not %s within %lld ms\n", argv[0].c_str(),
                     round.painted ? "answer" : "paint", static_cast<long long>(limit.count()));
        return std::nullopt;
    }
    return StartTimes{millisecondsBetween(round.exec, *round.painted), millisecondsBetween(round.exec, *round.answered)};
}

void FirstPaintWatch::take(Round &round, const void *generic)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(generic);
    // The top bit marks an event another client sent, as a ping's answer is: 161 & 0x7f gives 33,
    // XCB_CLIENT_MESSAGE. Unmasked, no answer would match.
    const unsigned type = event->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
        const auto *created = static_cast<const xcb_create_notify_event_t *>(generic);
        if (created->parent != root_)
            return;
        // Made before the window can draw: a program paints only once it is mapped and exposed.
        xcb_damage_create(connection_, xcb_generate_id(connection_), created->window,
                          XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        // xcb buffers requests; without the flush the damage might not exist yet when the program
        // first draws.
        xcb_flush(connection_);
        round.watched.push_back(created->window);
    } else if (type == XCB_MAP_NOTIFY) {
        const auto *mapped = static_cast<const xcb_map_notify_event_t *>(generic);
        // Only the first mapping counts, so a popup shown later cannot take the window's place,
        // and a window made before the exec is passed over.
        if (round.mapped != 0 || std::find(round.watched.begin(), round.watched.end(), mapped->window) == round.watched.end())
            return;
        round.mapped = mapped->window;
        ping(round.mapped);
    } else if (type == XCB_CLIENT_MESSAGE) {
        const auto *message = static_cast<const xcb_client_message_event_t *>(generic);
        if (message->type == wmProtocols_ && message->data.data32[0] == wmPing_
            && message->data.data32[2] == round.mapped && !round.answered)
            round.answered = Clock::now();
    } else if (type == damageEvent_) {
        const auto *damage = static_cast<const xcb_damage_notify_event_t *>(generic);
        if (damage->drawable == round.mapped && !round.painted)
            round.painted = Clock::now();
    }
}

void FirstPaintWatch::ping(unsigned window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = wmProtocols_;
    message.data.data32[0] = wmPing_;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = window;
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events it selected.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(connection_);
}

void FirstPaintWatch::drain()
{
    // A round trip: every event of the last round has arrived by its reply.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_))
        std::free(event);
}

void endProcessTree(pid_t pid)
{
    // Listed before the kill: once pid is gone, so is its /proc entry, and its children have
    // another parent.
    const std::vector<pid_t> children = childProcesses(pid);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // The bench's controller host dies with the bench; wait until it has.
    for (const pid_t child : children) {
        // These are not children of this process, so waitpid() cannot wait for them; their state
        // is polled instead.
        while (processRuns(child))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
