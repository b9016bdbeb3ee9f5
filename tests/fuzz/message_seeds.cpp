// Writes the seed messages of the fuzz corpus into the folder given: the messages this
// program really exchanges, and one with every type nested in another.
#include <cstdio>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "Message.h"

namespace {

// Replaces a file of the same name but does not create the folder, so a missing folder makes fopen
// fail and the result false.
bool write(const std::string& folder, const char* name, const BMessage& message) {
  const std::vector<uint8> flat = message.Flatten();
  const std::string path = folder + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(flat.data(), 1, flat.size(), file) == flat.size();
  // fclose comes first so the file is closed even after a short write; its result counts because
  // buffered bytes may fail only when flushed here.
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong call ends with 2, a seed that could not be written with 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: message_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];

  BMessage position;
  position.AddPoint("winloc", BPoint(100, 80));

  entry_ref news(2049, 1234, "News.url");
  news.set_directory_path("/home/u/Favorites");
  entry_ref folder_ref(2049, 77, "Favorites");
  folder_ref.set_directory_path("/home/u");
  BMessage refs(B_REFS_RECEIVED);
  // Both references go under one name, giving a field with two items.
  refs.AddRef("refs", &news);
  refs.AddRef("refs", &folder_ref);

  BMessage browser(B_ARGV_RECEIVED);
  browser.AddString("argv", "NetPositive");
  browser.AddString("argv", "http://example.com/?a=b");
  // Matches the number of argv strings added above.
  browser.AddInt32("argc", 2);

  BMessage types(0);
  types.AddString("types", "application/x-vnd.Microsoft-InternetExplorerShortcut");

  BMessage inner('in  ');
  inner.AddBool("flag", true);
  inner.AddData("byte", B_INT8_TYPE, "\x7f", 1);
  const int16 half = -2;
  inner.AddData("half", B_INT16_TYPE, &half, sizeof half);
  BMessage every('tout');
  every.AddInt64("big", -1);
  const uint32 unsigned_value = 7;
  every.AddData("u", B_UINT32_TYPE, &unsigned_value, sizeof unsigned_value);
  const float scale = 1.5f;
  every.AddData("scale", B_FLOAT_TYPE, &scale, sizeof scale);
  const double ratio = 0.25;
  every.AddData("ratio", B_DOUBLE_TYPE, &ratio, sizeof ratio);
  every.AddRect("frame", BRect(0, 0, 99, 49));
  // The length is explicit because the data starts with a zero byte, where a C string would end.
  every.AddData("raw", B_RAW_TYPE, "\0\1\2", 3);
  // Ten characters and the terminating zero make 11.
  every.AddData("mime", B_MIME_STRING_TYPE, "text/plain", 11);
  every.AddMessage("sub", &inner);
  every.AddMessage("sub", &position);

  // The chain stops at the first failure, so the seeds after it are not written.
  const bool ok = write(folder, "empty", BMessage()) && write(folder, "winloc", position) &&
                  write(folder, "refs", refs) && write(folder, "argv", browser) &&
                  write(folder, "file-types", types) && write(folder, "every-type", every);
  if (!ok) std::perror(folder.c_str());
  return ok ? 0 : 1;
}
