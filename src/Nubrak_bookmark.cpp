// The favorite record: recognise, read, launch, convert; every step traced on stdout.
#include "Nubrak_bookmark.h"

#include "Nubrak_text.h"
#include "Nubrak_trace.h"

#include <AppDefs.h>
#include <Errors.h>
#include <Message.h>
#include <Messenger.h>
#include <Roster.h>
#include <StorageDefs.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

const char* const kBrowserSignature = "application/x-vnd.Be-NPOS";
const char* const kBookmarkType = "application/x-vnd.Be-bookmark";

// The line ends in CR LF, but a bare LF or none at all must not cost the address its
// last character.
void keep_first_line(BString* text) {
  int32 end = text->FindFirst("\n");
  if (end == B_ERROR) end = text->Length();
  if (end > 0 && (*text)[end - 1] == '\r') end--;
  text->Truncate(end);
}

// The rest of the line that holds `at`, without its line end.
BString line_value(const BString& text, int32 at) {
  BString line(text.String() + at);
  keep_first_line(&line);
  return line;
}

// Where the value of the first URL= line outside [skip_from, skip_to) of `text` begins.
int32 url_value(const BString& text, int32 skip_from, int32 skip_to) {
  if (skip_from > 0 && text.StartsWith("URL=")) return 4;
  for (int32 at = text.FindFirst("\nURL="); at != B_ERROR; at = text.FindFirst("\nURL=", at + 1)) {
    if (at < skip_from || at >= skip_to) return at + 5;
  }
  return B_ERROR;
}

// `length` bytes of `text` less the last four-byte `part` among them: what is left of the
// length.
size_t remove_last(char* text, size_t length, const char (&part)[5]) {
  for (size_t end = length; end >= 4; --end) {
    if (std::memcmp(text + end - 4, part, 4) == 0) {
      std::memmove(text + end - 4, text + end, length - end);
      return length - 4;
    }
  }
  return length;
}

// The address of the UTF-7 section, where `text` holds one with a URL= line: true, and its
// status in `status`; false where the address is found as in a favorite without one.
bool wide_address(const BString& text, BString* address, status_t* status) {
  const int32 wide = text.StartsWith("[InternetShortcut.W]") ? 0 : text.FindFirst("\n[InternetShortcut.W]");
  if (wide == B_ERROR) return false;
  int32 end = text.FindFirst("\n[", wide + 1);
  if (end == B_ERROR) end = text.Length();
  const int32 key = text.FindFirst("\nURL=", wide + 1);
  if (key == B_ERROR || key >= end) return false;

  const BString spelled = line_value(text, key + 5);
  const int32 plain = url_value(text, wide, end);
  if (plain == B_ERROR) {
    // No line of the code page to hold it to: the section alone, if it is UTF-7.
    if (*status = Nubrak_text::from_utf7(spelled.String(), address); *status != B_OK) return true;
  } else {
    *address = line_value(text, plain);
    BString unicode;
    if (Nubrak_text::from_utf7_as(spelled.String(), address->String(), &unicode) == B_OK &&
        !Nubrak_text::has_control(unicode.String()))
      *address = unicode;
  }
  *status = Nubrak_text::has_control(address->String()) ? B_BAD_VALUE : B_OK;
  return true;
}

}  // namespace

Nubrak_bookmark::Nubrak_bookmark() : status(B_NO_INIT) {
  Nubrak_trace::hold();
  Nubrak_trace::add("Nubrak_bookmark()\n");
}

Nubrak_bookmark::~Nubrak_bookmark() {
  Nubrak_trace::add("~Nubrak_bookmark()\n");
  Nubrak_trace::release();
}

status_t Nubrak_bookmark::SetTo(entry_ref* ref) {
  Nubrak_trace::add("SetTo() IN\n");

  status = ie_entry.SetTo(ref, false);
  if (status != B_OK) {
    error_check("Could not ie_entry.SetTo(ref, false)", status);
    return status;
  }
  status = ie_file.SetTo(ref, B_READ_WRITE);
  if (status != B_OK) {
    error_check("Could not ie_file.SetTo(ref)", status);
    return status;
  }
  status = ie_NodeInfo.SetTo(&ie_file);
  if (status != B_OK) {
    error_check("Could not ie_NodeInfo.SetTo()", status);
    return status;
  }

  char mime[B_MIME_TYPE_LENGTH];
  status = ie_NodeInfo.GetType(mime);
  if (status != B_OK) {
    error_check("Could not GetType() ", status);
    if (!has_favorite_suffix(ref->name)) {
      Nubrak_trace::add("Filename does not end with '.url' or '.URL'.\n");
      return status;
    }
  } else {
    Nubrak_trace::add("GetType funkade! :)\n");
    if (!is_favorite_type(mime)) {
      Nubrak_trace::add("Not an IE Favorite!\n");
      Nubrak_trace::add("Type of file: ");
      Nubrak_trace::add(mime);
      Nubrak_trace::add("\n");
      return B_ERROR;
    }
  }

  status = extract_title();
  if (status != B_OK) {
    error_check("Could not extract_title()", status);
    return status;
  }
  status = extract_url();
  if (status != B_OK) return status;

  Nubrak_trace::add("SetTo() OUT\n");
  return B_OK;
}

status_t Nubrak_bookmark::extract_title() {
  Nubrak_trace::add("extract_title(): ");
  char name[B_FILE_NAME_LENGTH];
  if (ie_entry.GetName(name) != B_OK) return B_ERROR;
  title = title_from_name(name);
  Nubrak_trace::add("'");
  Nubrak_trace::add(title);
  Nubrak_trace::add("'\n");
  return B_OK;
}

status_t Nubrak_bookmark::extract_url() {
  Nubrak_trace::add("extract_url() IN: ");

  off_t size;
  status = ie_file.GetSize(&size);
  if (status != B_OK) {
    error_check("ie_file.GetSize()", status);
    return status;
  }
  // Reading only a part and converting would empty the rest unread: refuse it whole.
  if (size > kMaxFavoriteData) {
    status = B_FILE_TOO_LARGE;
    error_check("ie_file.GetSize()", status);
    return status;
  }
  // Kept for the thread's next favorite: a walk reads thousands.
  thread_local std::string data;
  ssize_t result = read_data(&ie_file, size, &data);
  // Not the size it had at the open: someone writes it meanwhile (another converter that
  // has just emptied it, say). Converting what was read would store an address the file
  // no longer holds, or empty one it holds now.
  if (result >= 0 && result != size) result = kChanged;
  if (result >= 0) result = address_from_data(data, &url);
  if (result < 0) {
    error_check("ie_file.Read()", result);
    return result;
  }

  Nubrak_trace::add("'");
  Nubrak_trace::add(url);
  Nubrak_trace::add("'\nextract_url() OUT\n");
  return B_OK;
}

status_t Nubrak_bookmark::launch() {
  Nubrak_trace::add("launch()\n");
  // Out before the browser is waited for.
  Nubrak_trace::flush();

  BMessage msg(B_ARGV_RECEIVED);
  msg.AddString("argv", "NetPositive");
  msg.AddString("argv", url.String());
  msg.AddInt32("argc", 2);

  BMessenger messenger(kBrowserSignature, -1);
  if (messenger.IsValid())
    messenger.SendMessage(&msg, (BHandler*)0, B_INFINITE_TIMEOUT);
  else
    be_roster->Launch(kBrowserSignature, &msg);
  return B_OK;
}

status_t Nubrak_bookmark::convert() {
  Nubrak_trace::add("convert(): ");

  ssize_t written = ie_file.WriteAttr("META:url", B_STRING_TYPE, 0, url.String(), url.Length() + 1);
  if (written != url.Length() + 1) {
    error_check("Writing the META:url attribute: \n written_bytes != Length+1.\n", written);
    return written;
  }
  written = ie_file.WriteAttr("META:title", B_STRING_TYPE, 0, title.String(), title.Length() + 1);
  if (written != title.Length() + 1) {
    error_check("Writing the META:title attribute: \n written_bytes != Length+1.\n", written);
    return written;
  }
  type = kBookmarkType;
  written = ie_file.WriteAttr("BEOS:TYPE", B_MIME_TYPE, 0, type.String(), type.Length() + 1);
  if (written != type.Length() + 1) {
    error_check("Writing the BEOS:TYPE attribute: \n written_bytes != Length+1.\n", written);
    return written;
  }

  status = ie_file.SetSize(0);
  if (status != B_OK) {
    error_check("Could not ie_file.SetSize(0): ", status);
    return status;
  }
  return B_OK;
}

bool Nubrak_bookmark::is_favorite_type(const char* type) {
  return type != nullptr && (std::strcmp(type, "application/x-vnd.microsoft-internetexplorershortcut") == 0 ||
                             std::strcmp(type, "application/x-vnd.Microsoft-InternetExplorerShortcut") == 0);
}

bool Nubrak_bookmark::has_favorite_suffix(const char* name) {
  if (name == nullptr) return false;
  const std::string_view found(name);
  return found.ends_with(".url") || found.ends_with(".URL");
}

BString Nubrak_bookmark::title_from_name(const char* name) {
  const size_t length = name != nullptr ? std::strlen(name) : 0;
  char found[B_FILE_NAME_LENGTH];
  if (length > sizeof found) {  // longer than any name a folder holds
    BString title(name);
    title.RemoveLast(".url");
    title.RemoveLast(".URL");
    return title;
  }
  // Cut on the stack, the title made once at its length.
  if (length > 0) std::memcpy(found, name, length);
  size_t kept = remove_last(found, length, ".url");
  kept = remove_last(found, kept, ".URL");
  return BString(found, static_cast<int32>(kept));
}

ssize_t Nubrak_bookmark::read_data(BFile* file, off_t size, std::string* data) {
  if (size < 0) size = 0;
  data->resize(static_cast<size_t>(size) + 1);
  ssize_t result = file->Read(data->data(), data->size());
  if (result < 0) return result;
  data->resize(static_cast<size_t>(result));
  return result;
}

status_t Nubrak_bookmark::address_from_data(const std::string& data, BString* address) {
  std::string wide_text;  // only UTF-16 needs one
  std::string_view text;
  if (status_t status = Nubrak_text::decode(data.data(), data.size(), &wide_text, &text); status != B_OK)
    return status;

  // One pass over the lines up to the first URL= line, and whether a UTF-7 section is
  // there: after that line only those that begin with '[' can tell.
  constexpr size_t npos = std::string_view::npos;
  constexpr std::string_view section = "[InternetShortcut.W]";
  size_t key = npos;
  bool wide = false;
  for (size_t line = 0; line < text.size();) {
    const std::string_view rest = text.substr(line);
    if (rest.starts_with("URL=")) {
      key = line;
      break;
    }
    if (rest.starts_with(section)) wide = true;
    const size_t end = text.find('\n', line);
    if (end == npos) break;
    line = end + 1;
  }
  if (key != npos) {
    for (size_t at = text.find('[', key); !wide && at != npos; at = text.find('[', at + 1))
      wide = text[at - 1] == '\n' && text.substr(at).starts_with(section);
  }

  // Internet Explorer writes an address its code page cannot spell with a '?' for each
  // such character, and the whole address in UTF-7 in a section of its own. That one is
  // the address only where it spells the same as the code page's line: any other text
  // there (none, another address, characters no address holds) has no word over it.
  if (wide) {
    const BString whole(text.data(), static_cast<int32>(text.size()));
    if (status_t status; wide_address(whole, address, &status)) return status;
  }

  // A real favorite may hold other sections first ([DEFAULT] BASEURL=, property
  // blocks); its address is the URL= line. Only text without one falls back to the
  // first "=".
  size_t from = 0;
  if (key != npos) {
    from = key + 4;
  } else if (const size_t equals = text.find('='); equals != npos) {
    from = equals + 1;
  }
  const std::string_view value = text.substr(from);

  // Up to the line's end as keep_first_line finds it, told in the same pass as the first
  // control character. The reader of a bookmark takes its address to the end of the line;
  // what the line cannot hold stays in the favorite.
  size_t end = Nubrak_text::first_control(value.data(), value.size());
  const bool line_end = end == value.size() || value[end] == '\n' ||
                        (value[end] == '\r' && (end + 1 == value.size() || value[end + 1] == '\n'));
  if (!line_end) {
    const size_t found = value.find('\n', end);
    const size_t newline = found == npos ? value.size() : found;
    end = value[newline - 1] == '\r' ? newline - 1 : newline;
  }
  address->SetTo(value.data(), static_cast<int32>(end));
  return line_end ? B_OK : B_BAD_VALUE;
}

void Nubrak_bookmark::error_check(const char* prefix, status_t status) {
  static const struct {
    status_t code;
    const char* text;
  } kTraced[] = {
      {B_OK, "B_OK \n"},
      {B_ERROR, "B_ERROR \n"},
      {B_ENTRY_NOT_FOUND, "B_ENTRY_NOT_FOUND \n"},
      {B_FILE_ERROR, "B_FILE_ERROR \n"},
      {B_NOT_ALLOWED, "B_NOT_ALLOWED \n"},
      {B_DEVICE_FULL, "B_DEVICE_FULL \n"},
      {B_NO_MEMORY, "B_NO_MEMORY \n"},
      {B_BAD_VALUE, "B_BAD_VALUE \n"},
      {B_BUSY, "B_BUSY \n"},
      {B_NO_INIT, "B_NO_INIT \n"},
      {B_PERMISSION_DENIED, "B_PERMISSION_DENIED \n"},
      {B_FILE_EXISTS, "B_FILE_EXISTS \n"},
      {B_BAD_INDEX, "B_BAD_INDEX \n"},
      {B_BAD_TYPE, "B_BAD_TYPE \n"},
      {B_NAME_NOT_FOUND, "B_NAME_NOT_FOUND \n"},
  };
  // The prefix is text, never a format.
  Nubrak_trace::add(prefix);
  for (const auto& row : kTraced) {
    if (status == row.code) {
      Nubrak_trace::add(row.text);
      break;
    }
  }
  Nubrak_trace::write();
}
