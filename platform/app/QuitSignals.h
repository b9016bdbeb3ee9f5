// SIGTERM, SIGINT and SIGHUP as a quit request to the application, as a shutdown is.
#pragma once

class BLooper;

namespace platform {

// From now on the first of these signals posts B_QUIT_REQUESTED to `application`, and a
// second one ends the process at once, once standard output is flushed. A signal that was
// ignored when the process started (nohup) stays ignored.
void quit_signals_start(BLooper* application);
// Ends the program as the first quit signal does, for a user who asked for the end where
// nothing else would take the request (an alert is up). Not on a thread that GTK or the
// interface lock could be waiting on: it answers the open alerts.
void quit_as_signal();
// The signals take their former handling again.
void quit_signals_stop();
// True once a quit signal has arrived: a window busy with a long piece of work ends it
// at its next step instead of at its end.
bool quit_signal_pending();

// The process is on its way out: a quit signal came, the application was asked to quit or
// the session bus went. Nobody is left to answer an alert then, so open alerts are answered
// with their cancelling button, and alerts shown from then on are answered at once.
void quitting_begin();
// The quit was refused; alerts wait for their answer again.
void quitting_end();
bool quitting();
// Called by quitting_begin (on its thread) for what is open at that moment; one listener.
void set_quitting_listener(void (*listener)());

}  // namespace platform
