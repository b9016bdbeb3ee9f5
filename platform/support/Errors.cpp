// The errno translation and the names of the codes.
#include "Errors.h"

#include <cerrno>

// Several errno values share one code, so the translation cannot be turned back: ENOENT and
// ENODATA both give B_ENTRY_NOT_FOUND, and a missing attribute then reads like a missing file. Any
// value without a case becomes B_ERROR. Callers pass errno before another call can change it.
status_t status_from_errno(int error) {
  switch (error) {
    case 0: return B_OK;
    case ENOENT: return B_ENTRY_NOT_FOUND;
    case EACCES:
    case EPERM: return B_PERMISSION_DENIED;
    case EEXIST: return B_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
    // E2BIG: an attribute value beyond what the file system can ever hold.
    case E2BIG: return B_DEVICE_FULL;
    case ENOMEM: return B_NO_MEMORY;
    case EINVAL:
    case ERANGE: return B_BAD_VALUE;
    case EBUSY: return B_BUSY;
    case ENOTDIR: return B_NOT_A_DIRECTORY;
    case EISDIR: return B_IS_A_DIRECTORY;
    case ENAMETOOLONG: return B_NAME_TOO_LONG;
    case ELOOP: return B_LINK_LIMIT;
    case EROFS: return B_READ_ONLY_DEVICE;
    // EMFILE is the limit of this process, ENFILE that of the whole system; the caller sees no
    // difference.
    case EMFILE:
    case ENFILE: return B_NO_MORE_FDS;
    case EXDEV: return B_CROSS_DEVICE_LINK;
    case ENOTEMPTY: return B_DIRECTORY_NOT_EMPTY;
    case EPIPE: return B_BUSTED_PIPE;
    case EIO: return B_IO_ERROR;
    case ENODATA: return B_ENTRY_NOT_FOUND;  // ENOATTR is ENODATA on Linux
    case ENOTSUP: return B_UNSUPPORTED;      // EOPNOTSUPP is ENOTSUP on Linux
    case EBADF: return B_FILE_ERROR;
    case EFBIG: return B_FILE_TOO_LARGE;
    case EINTR: return B_INTERRUPTED;
    // EWOULDBLOCK has the same value on Linux, so a case of its own would not compile.
    case EAGAIN: return B_WOULD_BLOCK;
    case ETIMEDOUT: return B_TIMED_OUT;
    default: return B_ERROR;
  }
}

// Searches the table from the top and returns a string literal, which the caller must not free. A
// code that is not in the table gives nullptr, so a caller that prints the result has to test it
// first, as status_text() does.
const char* status_name(status_t status) {
  struct Name {
    status_t code;
    const char* name;
  };
  // Each row pairs a code with its own spelling. A new code needs a row here, or status_text()
  // shows it as a bare number. Should two codes ever share a value, the earlier row gives the
  // name.
  static constexpr Name kNames[] = {
      {B_OK, "B_OK"},
      {B_ERROR, "B_ERROR"},
      {B_NO_MEMORY, "B_NO_MEMORY"},
      {B_IO_ERROR, "B_IO_ERROR"},
      {B_PERMISSION_DENIED, "B_PERMISSION_DENIED"},
      {B_BAD_INDEX, "B_BAD_INDEX"},
      {B_BAD_TYPE, "B_BAD_TYPE"},
      {B_BAD_VALUE, "B_BAD_VALUE"},
      {B_MISMATCHED_VALUES, "B_MISMATCHED_VALUES"},
      {B_NAME_NOT_FOUND, "B_NAME_NOT_FOUND"},
      {B_NAME_IN_USE, "B_NAME_IN_USE"},
      {B_TIMED_OUT, "B_TIMED_OUT"},
      {B_INTERRUPTED, "B_INTERRUPTED"},
      {B_WOULD_BLOCK, "B_WOULD_BLOCK"},
      {B_CANCELED, "B_CANCELED"},
      {B_NO_INIT, "B_NO_INIT"},
      {B_BUSY, "B_BUSY"},
      {B_NOT_ALLOWED, "B_NOT_ALLOWED"},
      {B_BAD_DATA, "B_BAD_DATA"},
      {B_DONT_DO_THAT, "B_DONT_DO_THAT"},
      {B_UNSUPPORTED, "B_UNSUPPORTED"},
      {B_BAD_REPLY, "B_BAD_REPLY"},
      {B_BAD_HANDLER, "B_BAD_HANDLER"},
      {B_DUPLICATE_REPLY, "B_DUPLICATE_REPLY"},
      {B_MESSAGE_TO_SELF, "B_MESSAGE_TO_SELF"},
      {B_ALREADY_RUNNING, "B_ALREADY_RUNNING"},
      {B_LAUNCH_FAILED, "B_LAUNCH_FAILED"},
      {B_AMBIGUOUS_APP_LAUNCH, "B_AMBIGUOUS_APP_LAUNCH"},
      {B_UNKNOWN_MIME_TYPE, "B_UNKNOWN_MIME_TYPE"},
      {B_BAD_SCRIPT_SYNTAX, "B_BAD_SCRIPT_SYNTAX"},
      {B_LAUNCH_FAILED_NO_RESOLVE_LINK, "B_LAUNCH_FAILED_NO_RESOLVE_LINK"},
      {B_LAUNCH_FAILED_EXECUTABLE, "B_LAUNCH_FAILED_EXECUTABLE"},
      {B_LAUNCH_FAILED_APP_NOT_FOUND, "B_LAUNCH_FAILED_APP_NOT_FOUND"},
      {B_LAUNCH_FAILED_APP_IN_TRASH, "B_LAUNCH_FAILED_APP_IN_TRASH"},
      {B_LAUNCH_FAILED_NO_PREFERRED_APP, "B_LAUNCH_FAILED_NO_PREFERRED_APP"},
      {B_LAUNCH_FAILED_FILES_APP_NOT_FOUND, "B_LAUNCH_FAILED_FILES_APP_NOT_FOUND"},
      {B_BAD_MIME_SNIFFER_RULE, "B_BAD_MIME_SNIFFER_RULE"},
      {B_NOT_A_MESSAGE, "B_NOT_A_MESSAGE"},
      {B_SHUTDOWN_CANCELLED, "B_SHUTDOWN_CANCELLED"},
      {B_SHUTTING_DOWN, "B_SHUTTING_DOWN"},
      {B_FILE_ERROR, "B_FILE_ERROR"},
      {B_FILE_NOT_FOUND, "B_FILE_NOT_FOUND"},
      {B_FILE_EXISTS, "B_FILE_EXISTS"},
      {B_ENTRY_NOT_FOUND, "B_ENTRY_NOT_FOUND"},
      {B_NAME_TOO_LONG, "B_NAME_TOO_LONG"},
      {B_NOT_A_DIRECTORY, "B_NOT_A_DIRECTORY"},
      {B_DIRECTORY_NOT_EMPTY, "B_DIRECTORY_NOT_EMPTY"},
      {B_DEVICE_FULL, "B_DEVICE_FULL"},
      {B_READ_ONLY_DEVICE, "B_READ_ONLY_DEVICE"},
      {B_IS_A_DIRECTORY, "B_IS_A_DIRECTORY"},
      {B_NO_MORE_FDS, "B_NO_MORE_FDS"},
      {B_CROSS_DEVICE_LINK, "B_CROSS_DEVICE_LINK"},
      {B_LINK_LIMIT, "B_LINK_LIMIT"},
      {B_BUSTED_PIPE, "B_BUSTED_PIPE"},
      {B_UNSUPPORTED_OPERATION, "B_UNSUPPORTED_OPERATION"},
      {B_PARTITION_TOO_SMALL, "B_PARTITION_TOO_SMALL"},
      {B_FILE_TOO_LARGE, "B_FILE_TOO_LARGE"},
  };
  for (const Name& entry : kNames) {
    if (entry.code == status) return entry.name;
  }
  return nullptr;
}

// Gives printable text for any status: the name when status_name() knows the code, else the
// number, so an unlisted 7 would read "status 7". The result is a string of its own, not a pointer
// into the table.
std::string status_text(status_t status) {
  const char* name = status_name(status);
  return name != nullptr ? name : "status " + std::to_string(status);
}
