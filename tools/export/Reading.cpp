#include "Reading.h"

#include <strings.h>
#include <sys/stat.h>

#include <Errors.h>
#include <File.h>
#include <Node.h>
#include <NodeInfo.h>
#include <StorageDefs.h>

#include "Nubrak_bookmark.h"
#include "common/BookmarkAttributes.h"
#include "common/ProgramFacts.h"

namespace nubrak_export {

using namespace nubrak_tools;

const char* const kFavoriteType = kProgramFileType;

// Leaves the caller's text alone on failure. The value ends at its first NUL, or at the bytes read
// when it holds none.
status_t read_text(const BNode& node, const char* name, std::string* text) {
  attr_info info;
  if (status_t status = node.GetAttrInfo(name, &info); status != B_OK) return status;
  std::string value(static_cast<size_t>(info.size), '\0');
  ssize_t read = node.ReadAttr(name, B_STRING_TYPE, 0, value.data(), value.size());
  if (read < 0) return static_cast<status_t>(read);
  value.resize(static_cast<size_t>(read));
  *text = value.substr(0, value.find('\0'));
  return B_OK;
}

namespace {

// The favorite's data, read by the program's own rule; the file is only read.
status_t read_favorite(BFile* file, const entry_ref& ref, Reading* reading, const char** step) {
  off_t size = 0;
  *step = "reading its size";
  if (status_t status = file->GetSize(&size); status != B_OK) return status;
  *step = "it is larger than a favorite can be";
  if (size > Nubrak_bookmark::kMaxFavoriteData) return B_BAD_DATA;
  *step = "reading it";
  std::string data;
  ssize_t read = Nubrak_bookmark::read_data(file, size, &data);
  if (read < 0) return static_cast<status_t>(read);
  // Someone writes it meanwhile: what was read may be half of it.
  *step = "it changed while it was read";
  if (read != size) return Nubrak_bookmark::kChanged;
  *step = "reading its text";
  BString address;
  if (status_t status = Nubrak_bookmark::address_from_data(data, &address); status != B_OK)
    return status;
  reading->kind = Reading::kFavorite;
  reading->address = address.String();
  reading->title = Nubrak_bookmark::title_from_name(ref.name).String();
  return B_OK;
}

}  // namespace

status_t read_file(const entry_ref& ref, Reading* reading, const char** step) {
  *reading = Reading{};
  // One open serves the type, the attributes and a favorite's data.
  BFile file;
  *step = "opening it";
  if (status_t status = file.SetTo(&ref, B_READ_ONLY); status != B_OK) return status;
  BNodeInfo info(&file);
  char type[B_MIME_TYPE_LENGTH];
  status_t typed = info.GetType(type);
  if (typed == B_OK && strcasecmp(type, kBookmarkType) == 0) {
    // Looked at before the attributes, so that a change made while they are read shows.
    *step = "reading its size";
    struct stat st;
    if (status_t status = file.GetStat(&st); status != B_OK) return status;
    reading->data_size = st.st_size;
    reading->device = st.st_dev;
    reading->inode = st.st_ino;
    reading->changed = st.st_ctim;
    *step = "reading its META:url attribute";
    if (status_t status = read_text(file, kUrlAttribute, &reading->address); status != B_OK)
      return status;
    // A bookmark without a title is named after its file, as a favorite is.
    if (read_text(file, kTitleAttribute, &reading->title) != B_OK)
      reading->title = Nubrak_bookmark::title_from_name(ref.name).String();
    // The file name replaces the title only when its attribute cannot be read; an empty title that
    // was read stays empty.
    reading->kind = Reading::kBookmark;
    return B_OK;
  }
  // The suffix counts only when no type could be read: a file with another type is not taken for a
  // favorite because of its name.
  if (typed == B_OK ? Nubrak_bookmark::is_favorite_type(type)
                    : Nubrak_bookmark::has_favorite_suffix(ref.name))
    return read_favorite(&file, ref, reading, step);
  // A file of neither kind is no error: the result stays as it was reset at the start.
  return B_OK;
}

}  // namespace nubrak_export
