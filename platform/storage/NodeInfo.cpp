// BNodeInfo: a node's file type, kept in its "BEOS:TYPE" attribute.
#include "NodeInfo.h"

#include <cstring>

#include "Errors.h"
#include "Node.h"
#include "storage/StorageWatch.h"

namespace {
constexpr char kTypeAttribute[] = "BEOS:TYPE";
}

BNodeInfo::BNodeInfo(BNode* node) { SetTo(node); }

// Part of GetType, which tells the watcher what it read.
[[gnu::always_inline]] inline status_t BNodeInfo::read_type(char* type, size_t* length) const {
  if (status_ != B_OK) return status_;
  if (type == nullptr) return B_BAD_VALUE;
  // Written as 'MIMS' by SetType, as 'MIME' by others: the text is what counts.
  return node_->read_text_attr(kTypeAttribute, type, B_MIME_TYPE_LENGTH, length);
}

status_t BNodeInfo::GetType(char* type) const {
  size_t length = 0;
  const status_t status = read_type(type, &length);
  if (platform::StorageWatch* watch = platform::StorageWatch::Current())
    watch->TypeRead(status, type, length);
  return status;
}


status_t BNodeInfo::SetType(const char* type) {
  if (status_ != B_OK) return status_;
  if (type == nullptr) {
    status_t status = node_->RemoveAttr(kTypeAttribute);
    return status == B_ENTRY_NOT_FOUND ? B_OK : status;
  }
  size_t length = std::strlen(type);
  if (length >= B_MIME_TYPE_LENGTH) return B_BAD_VALUE;
  ssize_t written = node_->WriteAttr(kTypeAttribute, B_MIME_STRING_TYPE, 0, type, length + 1);
  if (written < 0) return static_cast<status_t>(written);
  return static_cast<size_t>(written) == length + 1 ? B_OK : B_ERROR;
}
