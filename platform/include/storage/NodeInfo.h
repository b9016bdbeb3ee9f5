// BNodeInfo: the file type a node carries in its "BEOS:TYPE" attribute.
#pragma once

#include "Errors.h"
#include "Node.h"
#include "SupportDefs.h"

class BNodeInfo {
 public:
  BNodeInfo() = default;
  explicit BNodeInfo(BNode* node);
  BNodeInfo(const BNodeInfo&) = delete;
  BNodeInfo& operator=(const BNodeInfo&) = delete;
  ~BNodeInfo() = default;

  status_t InitCheck() const { return status_; }
  // The node must stay alive while the info is set to it.
  status_t SetTo(BNode* node) {
    node_ = nullptr;
    if (node == nullptr || node->InitCheck() != B_OK) return status_ = B_BAD_VALUE;
    node_ = node;
    return status_ = B_OK;
  }

  // `type` holds at least B_MIME_TYPE_LENGTH bytes. No type: B_ENTRY_NOT_FOUND.
  status_t GetType(char* type) const;
  // nullptr removes the type.
  status_t SetType(const char* type);

 private:
  status_t read_type(char* type, size_t* length) const;
  BNode* node_ = nullptr;
  status_t status_ = B_NO_INIT;
};
