// Layer-internal: how the storage kit turns paths into (folder, leaf) pairs on Linux.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "Entry.h"
#include "EntryRef.h"
#include "Errors.h"
#include "SupportDefs.h"
#include "storage/Folder.h"

namespace storage_path {

// An entry named by the canonical path of its existing folder and its own leaf name.
struct Location {
  std::string folder;  // canonical, no trailing slash except for "/"
  std::string leaf;    // one component; "." only for the root itself
  std::string full() const;
};

// Splits `path` (relative ones against the working folder): the folder must exist,
// the leaf need not. Links in the folder part are resolved, the leaf is kept.
status_t locate(const char* path, Location* location);

// The reference for `location`: its folder's device and inode, its leaf and its folder's path.
status_t ref_for(const Location& location, entry_ref* ref);

// The path of the entry `ref` names; B_BAD_VALUE for a malformed reference.
status_t ref_path(const entry_ref* ref, std::string* path);

// Where the layer opens an entry: relative to the open folder a reference kept, else by
// its whole path from the working folder. It points into what it was made from (the
// reference or the entry), which must stay as it is while it is used.
struct Reach {
  Reach() = default;
  Reach(const Reach&) = delete;
  Reach& operator=(const Reach&) = delete;

  void set(int folder, const char* leaf, const Seen* seen = nullptr,
           const std::shared_ptr<const Folder>* open = nullptr) {
    at = folder;
    name = leaf;
    listed = seen;
    listed_in = open;
  }
  void set_path(std::string whole) {
    path.emplace(std::move(whole));
    set(AT_FDCWD, path->c_str());
  }

  int at = -1;                  // a folder's descriptor, or AT_FDCWD
  const char* name = nullptr;   // the leaf, or the whole path
  // What the folder's listing saw there, unless it was a link: the entry must still be
  // that and is opened without following a link put in its place since.
  const Seen* listed = nullptr;
  // The open folder, whose listing may still hold the descriptor it opened that file
  // with; null for an entry reached by its path.
  const std::shared_ptr<const Folder>* listed_in = nullptr;

 private:
  std::optional<std::string> path;  // made only for an entry reached by its path
};
}  // namespace storage_path

// Here, in place for the nodes opened on an entry: a walk opens one on an entry a file.
inline void BEntry::reach(storage_path::Reach* where) const {
  if (at_)
    where->set(at_->fd(), leaf_.c_str());
  else
    where->set_path(full_path());
}

namespace storage_path {

// True for a name that names one entry of a folder: not empty, no '/'.
inline bool is_leaf_name(const char* name) {
  return name != nullptr && *name != '\0' && std::strchr(name, '/') == nullptr;
}
// The same, and the name's length.
inline bool leaf_length(const char* name, size_t* length) {
  if (name == nullptr || *name == '\0') return false;
  const char* end = strchrnul(name, '/');
  *length = static_cast<size_t>(end - name);
  return *end == '\0';
}

status_t reach_by_path(const entry_ref* ref, Reach* reach);
// A listed reference is reached from its folder, in place; others by their path.
inline status_t reach(const entry_ref* ref, Reach* reach) {
  if (ref == nullptr || !is_leaf_name(ref->name)) return B_BAD_VALUE;
  if (!ref->folder()) return reach_by_path(ref, reach);
  const Seen& seen = ref->seen();
  reach->set(ref->folder()->fd(), ref->name, seen && !S_ISLNK(seen.mode) ? &seen : nullptr,
             &ref->folder());
  return B_OK;
}

// `path` made absolute against the working folder, nothing resolved: a link named stays
// that link. For the tools, which hand paths on to another process.
std::string absolute_path(const char* path);

}  // namespace storage_path
