// BStatable: what the entries and nodes of the storage kit tell about themselves.
#pragma once

#include <sys/stat.h>
#include <ctime>

#include "SupportDefs.h"

class BStatable {
 public:
  virtual ~BStatable() = default;

  virtual status_t GetStat(struct stat* st) const = 0;

  // Of the thing itself: a link is neither a file nor a folder here.
  bool IsFile() const {
    mode_t mode;
    return kind(&mode) == B_OK && S_ISREG(mode);
  }
  bool IsDirectory() const {
    mode_t mode;
    return kind(&mode) == B_OK && S_ISDIR(mode);
  }
  bool IsSymLink() const;

  status_t GetSize(off_t* size) const;
  status_t GetModificationTime(time_t* time) const;
  status_t GetPermissions(mode_t* permissions) const;

 protected:
  // What the kind tests look at, the mode's type bits; an entry listed from a folder
  // answers from that listing.
  virtual status_t kind(mode_t* mode) const;
};
