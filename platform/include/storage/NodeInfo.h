// BNodeInfo: the file type a node carries in its "BEOS:TYPE" attribute.
#pragma once

#include "Errors.h"
#include "SupportDefs.h"

class BNode;

class BNodeInfo {
 public:
  BNodeInfo();
  explicit BNodeInfo(BNode* node);
  BNodeInfo(const BNodeInfo&) = delete;
  BNodeInfo& operator=(const BNodeInfo&) = delete;
  ~BNodeInfo();

  status_t InitCheck() const;
  // The node must stay alive while the info is set to it.
  status_t SetTo(BNode* node);

  // `type` holds at least B_MIME_TYPE_LENGTH bytes. No type: B_ENTRY_NOT_FOUND.
  status_t GetType(char* type) const;
  // nullptr removes the type.
  status_t SetType(const char* type);

 private:
  status_t read_type(char* type, size_t* length) const;
  BNode* node_ = nullptr;
  status_t status_ = B_NO_INIT;
};
