// BPath: absolute paths, resolved against the file system only where they must be.
#include "Path.h"

#include <cstring>

#include "Entry.h"
#include "Errors.h"
#include "storage/EntryPath.h"
#include "storage/Folder.h"

namespace {

// Relative paths and "." or ".." steps can only be resolved by asking the file system.
bool needs_resolving(const std::string& path) {
  // Emptiness has to be tested first, since front() needs at least one character.
  if (path.empty() || path.front() != '/') return true;
  size_t start = 0;
  // `<=` lets a last empty part be looked at, after which start passes the size and the loop ends.
  // Whole parts are compared: "/a/.." gives "", "a" and "..", while a name such as "..." does not
  // count as a step.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + start, end - start);
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

// "//a///b/" becomes "/a/b". A lone "/" stays, as the last slash goes only while something stands
// before it.
std::string without_extra_slashes(const std::string& path) {
  std::string result;
  for (char c : path) {
    if (c == '/' && !result.empty() && result.back() == '/') continue;
    result += c;
  }
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

}  // namespace

BPath::BPath(const BEntry* entry) { SetTo(entry); }
BPath::BPath(const entry_ref* ref) { SetTo(ref); }
BPath::BPath(const char* dir, const char* leaf, bool normalize) { SetTo(dir, leaf, normalize); }
BPath::BPath(const BPath& other) = default;
BPath& BPath::operator=(const BPath& other) = default;

status_t BPath::InitCheck() const { return status_; }

status_t BPath::SetTo(const BEntry* entry) {
  if (entry == nullptr) {
    Unset();
    return status_ = B_BAD_VALUE;
  }
  // A listed entry's path is spelled out only when asked for: a walk sets one a file.
  if (entry->status_ == B_OK && entry->at_ && !entry->leaf_.equals(".", 1)) {
    set_in_folder(entry->at_, entry->leaf_);
    return B_OK;
  }
  // Sets every member, or fails.
  status_t status = entry->GetPath(this);
  if (status != B_OK) {
    Unset();
    status_ = status;
  }
  return status;
}

status_t BPath::SetTo(const entry_ref* ref) {
  Unset();
  if (ref == nullptr) return status_ = B_BAD_VALUE;
  BEntry entry(ref);
  return SetTo(&entry);
}

status_t BPath::SetTo(const char* dir, const char* leaf, bool normalize) {
  // An absolute leaf is refused, whereas a null or empty one is accepted and makes `dir` alone the
  // path.
  if (dir == nullptr || *dir == '\0' || (leaf != nullptr && *leaf == '/')) {
    Unset();
    return status_ = B_BAD_VALUE;
  }
  std::string path(dir);
  if (leaf != nullptr && *leaf != '\0') path += std::string("/") + leaf;
  if (normalize || needs_resolving(path)) {
    storage_path::Location location;
    if (status_t status = storage_path::locate(path.c_str(), &location); status != B_OK) {
      Unset();
      return status_ = status;
    }
    path = location.full();
  } else {
    // Only the spelling is tidied here: nothing checks that the path exists or follows a link in
    // it.
    path = without_extra_slashes(path);
  }
  path_ = path;
  // With a folder left set, path() would overwrite the new path_ with the old folder and leaf.
  folder_.reset();
  leaf_.clear();
  return status_ = B_OK;
}

status_t BPath::Append(const char* path, bool normalize) {
  if (status_ != B_OK) return status_;
  std::string base = this->path();  // SetTo may empty path_
  // A failure here, as for an absolute `path`, unsets this object and does not keep the old path.
  return SetTo(base.c_str(), path, normalize);
}


void BPath::set_in_folder(const std::shared_ptr<const storage_path::Folder>& folder,
                          const reused_memory::Name& leaf) {
  path_.clear();
  folder_ = folder;
  leaf_ = leaf;
  status_ = B_OK;
}

// The first call after set_in_folder() joins folder and leaf, then drops its share of the folder;
// later calls return the same string. So even const methods that come here may change the object.
const std::string& BPath::path() const {
  if (folder_) {
    path_ = storage_path::Location{folder_->path(), std::string(leaf_.data(), leaf_.size())}.full();
    folder_.reset();
  }
  return path_;
}

const char* BPath::Path() const { return status_ == B_OK ? path().c_str() : nullptr; }

const char* BPath::Leaf() const {
  if (status_ != B_OK) return nullptr;
  // For "/a/b" the last slash is at 2, so the leaf starts at 3; for "/" it is the empty string at
  // the end.
  return path().c_str() + path().rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const {
  if (status_ != B_OK) return status_;
  if (parent == nullptr) return B_BAD_VALUE;
  const std::string& full = path();
  if (full == "/") return B_ENTRY_NOT_FOUND;
  size_t slash = full.rfind('/');
  // "/a/b" gives "/a", and "/a" gives "/". The cut string lives until SetTo() returns, and SetTo()
  // copies it before changing path_, so `parent` may be this very object.
  return parent->SetTo(slash == 0 ? "/" : full.substr(0, slash).c_str());
}

bool BPath::operator==(const BPath& other) const {
  return status_ == other.status_ && path() == other.path();
}

bool BPath::operator==(const char* text) const {
  // A path that failed equals only null text; otherwise the bytes must match, so "/a/" differs
  // from a stored "/a".
  if (status_ != B_OK) return text == nullptr;
  return text != nullptr && path() == text;
}
