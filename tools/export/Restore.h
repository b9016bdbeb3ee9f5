// Turning a bookmark back into a favorite, replaced whole or not at all.
#pragma once

#include <string>

#include <EntryRef.h>
#include <SupportDefs.h>

namespace nubrak_export {

// The favorite's data for `address`, as every reader of favorites takes it.
std::string favorite_data(const std::string& address);

// Replaces the bookmark `ref` by a favorite of `address`: written beside it, synced,
// then renamed over it in `folder`. On failure the bookmark is as it was and `step` names
// what failed.
status_t restore_bookmark(const entry_ref& ref, const std::string& address, std::string* folder,
                          const char** step);

// Makes the renames in `folder` last. Until then a crash may bring back a bookmark whole,
// never lose one: one sync per folder, not per file, is enough.
status_t sync_folder(const std::string& folder);

}  // namespace nubrak_export
