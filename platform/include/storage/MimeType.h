// BMimeType: a file type in the system's file-type database.
#pragma once

#include <string>
#include <vector>

#include "Errors.h"
#include "SupportDefs.h"

class BMessage;

enum app_verb { B_OPEN = 0 };

class BMimeType {
 public:
  BMimeType();
  explicit BMimeType(const char* type);
  ~BMimeType();

  status_t InitCheck() const { return status_; }
  // Type names are kept lower-cased: the database's lookups ignore case.
  status_t SetType(const char* type);
  const char* Type() const { return type_.c_str(); }
  static bool IsValid(const char* type);
  bool IsValid() const { return status_ == B_OK; }
  // True when this user's database, or a folder of XDG_DATA_DIRS, holds a package for the type.
  bool IsInstalled() const;

  // Values are kept until Install writes them; once the type is installed by this object,
  // every setter writes the database again at once.
  status_t SetShortDescription(const char* description);
  status_t SetLongDescription(const char* description);
  // The string field "extensions", without the dot; nullptr removes them all.
  status_t SetFileExtensions(const BMessage* extensions);
  // Makes the application of `signature` the type's default (written at once).
  status_t SetPreferredApp(const char* signature, app_verb verb = B_OPEN);

  status_t Install();

 private:
  std::string PackageName() const;  // below a data folder
  std::string PackagePath() const;  // the user's own
  std::string PackageText() const;
  // True when a folder of XDG_DATA_DIRS holds `package` as it is, with its database built.
  bool InstalledForAll(const std::string& package) const;
  // Sets `changed` when the package it wrote differs from the one there was.
  status_t WritePackage(const std::string& package, bool* changed) const;
  status_t Refresh();

  std::string type_;
  std::string short_description_;
  std::string long_description_;
  std::vector<std::string> extensions_;
  bool installed_ = false;
  status_t status_ = B_NO_INIT;
};
