// The user's own folders (the XDG base directories) and the one way the layer writes its files.
#pragma once

#include <string>
#include <vector>

#include "SupportDefs.h"

struct stat;

namespace platform {

// Each gives an absolute folder, or "" when none can be known. A relative or empty
// variable is invalid by the XDG rules and is ignored, as is a relative HOME, so every
// caller lands in the same folder whatever the environment holds.
std::string home_folder();    // $HOME, else the password database's home
std::string config_home();    // $XDG_CONFIG_HOME, else HOME/.config
std::string data_home();      // $XDG_DATA_HOME, else HOME/.local/share
std::string runtime_folder(); // $XDG_RUNTIME_DIR; "" when unset: it has no fallback
// The folders searched for data, the user's own first, then $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share).
std::vector<std::string> data_dirs();

// Makes `folder` and its missing parents, each new one mode 0700.
status_t make_private_folders(const std::string& folder);
// B_OK when `folder` is missing (nothing in it to trust yet) or no other user can write
// to it; settings read from a folder others can write could be planted by them.
status_t check_private_folder(const std::string& folder);
// The two halves of that test, for callers that weigh them apart: owned by this user or
// by root, and writable by its group or by others.
bool owned_by_user_or_root(const struct stat& st);
bool others_may_write(const struct stat& st);

// Replaces `path` with `text` in one step: a new file in the same folder, synced, then
// renamed over the old one. A symbolic link at `path` is replaced, never written through;
// an existing file keeps its mode. Missing folders are made first (mode 0700). A failure
// is said on standard error and leaves the old file as it was.
status_t write_file_safely(const std::string& path, const std::string& text);

}  // namespace platform
