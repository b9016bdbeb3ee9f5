/*
 * Holds the process's one hooks pointer, unowned and null until set, in an atomic.
 */
#include "app/ScriptingHooks.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<ScriptingHooks*> hooks{nullptr};
}

void set_scripting_hooks(ScriptingHooks* value) { hooks.store(value); }
ScriptingHooks* scripting_hooks() { return hooks.load(); }

}  // namespace platform
