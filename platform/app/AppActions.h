// The actions a desktop may ask a running application for by name, as its desktop entry's
// actions do (org.freedesktop.Application.ActivateAction): provided by whichever part of
// the layer can carry one out, asked for from the bus.
#pragma once

#include <functional>
#include <string>

namespace platform {

// `run` carries out the action `name` from now on; an empty one withdraws it. It is called
// on the bus thread and must hand its work on rather than wait for it.
void provide_app_action(const std::string& name, std::function<void()> run);

// Carries out `name`, or, while nothing provides it yet (a start still building its
// window), keeps the request for the provider to come. Asked twice before then, it is
// carried out once.
void activate_app_action(const std::string& name);

}  // namespace platform
