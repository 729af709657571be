#pragma once

#include <mpv/client.h>
#include <qcoro/qcorotask.h>

#include <QString>

namespace lunavox::linux_ {

// libmpv, opened with dlopen the first time the player needs it. Linked at load
// time it brings a few hundred codec libraries that the loader maps before
// main() even starts, which is most of the time to the first frame; the
// program does not need any of them until the first song.
//
// Only the opening and the symbol look-ups may run off the main thread:
// handles are still created and driven where they were.
struct FuncionesMpv {
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminate_destroy;
    decltype(&::mpv_set_option_string) set_option_string;
    decltype(&::mpv_error_string) error_string;
    decltype(&::mpv_request_log_messages) request_log_messages;
    decltype(&::mpv_observe_property) observe_property;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback;
    decltype(&::mpv_wait_event) wait_event;
    decltype(&::mpv_get_property) get_property;
    decltype(&::mpv_set_property_async) set_property_async;
    decltype(&::mpv_command_async) command_async;
    decltype(&::mpv_command_node) command_node;
    decltype(&::mpv_free_node_contents) free_node_contents;
};

// The loaded functions, opening the library now if it is not open yet (and
// waiting for an opening under way); null when it cannot be opened.
const FuncionesMpv* funcionesMpv();

// The same without blocking the calling thread: it resumes on it once the
// library is open (or has failed to open). Only for the main thread.
QCoro::Task<const FuncionesMpv*> cargarMpv();

// Why the library could not be opened, in the listener's words.
QString errorCargaMpv();

// Opens the library on a worker thread, at most once; returns at once.
void precargarMpv();

}  // namespace lunavox::linux_
