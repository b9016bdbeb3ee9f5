// BMessage: typed fields, the dump on standard output, and the flattened form in memory
// and in a real file, including data that is damaged or made up to do harm.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DataIO.h"
#include "Message.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<uint8>;

// A real file as a plain stream: BMessage writes against BDataIO only.
class FileStream : public BDataIO {
 public:
  // The mode 0600 counts only when flags hold O_CREAT. A failed open leaves fd_ at -1, which ok()
  // reports, so check ok() before relying on the stream.
  FileStream(const std::string& path, int flags) : fd_(::open(path.c_str(), flags, 0600)) {}
  ~FileStream() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // The result of read goes back as it is: a count that may be short, 0 at the end of the file, or
  // -1 with errno set rather than a status code.
  ssize_t Read(void* buffer, size_t size) override { return ::read(fd_, buffer, size); }
  ssize_t Write(const void* buffer, size_t size) override { return ::write(fd_, buffer, size); }

 private:
  int fd_;
};

// A message holding every kind of field, some with several items.
BMessage every_type() {
  BMessage nested('nest');
  nested.AddString("inner", "deep");
  nested.AddInt32("n", 7);

  // The directory path is set apart from the three identifying values, and expect_every_type()
  // checks it apart as well: it expects the ref to equal one built without any path.
  entry_ref ref(2049, 1234, "News.url");
  ref.set_directory_path("/home/u");

  BMessage message('tout');
  // The order of these calls is part of the contract: DumpIsExact expects the fields in just this
  // order, so a field added or moved here needs the same change in its text and in
  // expect_every_type().
  message.AddString("argv", "NetPositive");
  message.AddString("argv", "http://example.com/?a=b");
  message.AddString("empty", "");
  message.AddInt32("argc", 2);
  message.AddInt32("argc", -5);
  message.AddInt64("big", INT64_MIN);
  message.AddBool("flag", true);
  message.AddBool("flag", false);
  // Halves such as 100.5 and 3.5 are exact in binary floating point, so the checks can compare
  // with plain equality.
  message.AddPoint("winloc", BPoint(100, 100.5f));
  message.AddRect("frame", BRect(1, 2, 3.5f, -4));
  message.AddRef("refs", &ref);
  message.AddMessage("sub", &nested);
  // The leading 0 would cut the data short if it were handled as text, and 255 shows up a byte
  // that is sign-extended.
  const uint8 raw[] = {0, 1, 2, 255};
  message.AddData("raw", B_RAW_TYPE, raw, sizeof raw);
  // With size 0 this is an item that exists but has no bytes, which must stay distinct from a
  // missing field.
  message.AddData("odd", B_MIME_TYPE, raw, 0);
  return message;
}

// Checks every value of every_type() in `message`.
void expect_every_type(const BMessage& message) {
  // A multi-character constant has type int, so the cast keeps the comparison between unsigned
  // values.
  EXPECT_EQ(message.what, static_cast<uint32>('tout'));
  const char* text = nullptr;
  // A failed ASSERT returns from this helper only; the calling test carries on with its next
  // statement.
  ASSERT_EQ(message.FindString("argv", 1, &text), B_OK);
  EXPECT_STREQ(text, "http://example.com/?a=b");
  BString string;
  // Without an index the first item is meant, so this must give "NetPositive" although item 1 was
  // read just before.
  ASSERT_EQ(message.FindString("argv", &string), B_OK);
  EXPECT_STREQ(string.String(), "NetPositive");
  ASSERT_EQ(message.FindString("empty", &text), B_OK);
  EXPECT_STREQ(text, "");
  int32 i32 = 0;
  ASSERT_EQ(message.FindInt32("argc", 1, &i32), B_OK);
  EXPECT_EQ(i32, -5);
  int64 i64 = 0;
  ASSERT_EQ(message.FindInt64("big", &i64), B_OK);
  EXPECT_EQ(i64, INT64_MIN);
  bool flag = false;
  ASSERT_EQ(message.FindBool("flag", 0, &flag), B_OK);
  EXPECT_TRUE(flag);
  ASSERT_EQ(message.FindBool("flag", 1, &flag), B_OK);
  EXPECT_FALSE(flag);
  BPoint point;
  ASSERT_EQ(message.FindPoint("winloc", &point), B_OK);
  EXPECT_EQ(point, BPoint(100, 100.5f));
  BRect rect;
  ASSERT_EQ(message.FindRect("frame", &rect), B_OK);
  EXPECT_EQ(rect, BRect(1, 2, 3.5f, -4));
  entry_ref ref;
  ASSERT_EQ(message.FindRef("refs", &ref), B_OK);
  EXPECT_EQ(ref, entry_ref(2049, 1234, "News.url"));
  EXPECT_EQ(ref.directory_path(), "/home/u");
  BMessage nested;
  ASSERT_EQ(message.FindMessage("sub", &nested), B_OK);
  EXPECT_EQ(nested.what, static_cast<uint32>('nest'));
  ASSERT_EQ(nested.FindString("inner", &text), B_OK);
  EXPECT_STREQ(text, "deep");
  const void* data = nullptr;
  ssize_t size = 0;
  ASSERT_EQ(message.FindData("raw", B_RAW_TYPE, &data, &size), B_OK);
  ASSERT_EQ(size, 4);
  // Octal 377 is 255. The comparison is by memcmp because the first byte is 0, where a string
  // comparison would stop.
  EXPECT_EQ(std::memcmp(data, "\0\1\2\377", 4), 0);
  ASSERT_EQ(message.FindData("odd", B_MIME_TYPE, &data, &size), B_OK);
  // size still held 4 from the field before, so this also shows that a find of an empty item sets
  // it.
  EXPECT_EQ(size, 0);
}

TEST(MessageFields, FindReportsMissingNameWrongTypeAndBadIndex) {
  BMessage message;
  ASSERT_EQ(message.AddInt32("n", 1), B_OK);
  int32 value = 0;
  const char* text = nullptr;
  EXPECT_EQ(message.FindInt32("missing", &value), B_NAME_NOT_FOUND);
  EXPECT_EQ(message.FindString("n", &text), B_BAD_TYPE);
  // The only item has index 0, so 1 is the first index past the end.
  EXPECT_EQ(message.FindInt32("n", 1, &value), B_BAD_INDEX);
  EXPECT_EQ(message.FindInt32("n", -1, &value), B_BAD_INDEX);
  // A field has one type; fixed-size types take exactly their size.
  EXPECT_EQ(message.AddString("n", "x"), B_BAD_TYPE);
  const char three[3] = {};
  EXPECT_EQ(message.AddData("m", B_INT32_TYPE, three, 3), B_BAD_VALUE);
  // The literal takes 7 bytes with its NUL; passing 6 leaves the NUL out, and a string item must
  // contain it.
  EXPECT_EQ(message.AddData("s", B_STRING_TYPE, "no end", 6), B_BAD_VALUE);
  // A type the flattened form cannot carry is refused up front, not lost on the way out.
  EXPECT_EQ(message.AddData("z", 'ZZZZ', three, 3), B_BAD_TYPE);
  EXPECT_EQ(message.AddData("z", 0, three, 3), B_BAD_TYPE);
  // A refused add must not leave an empty field behind under the new name.
  EXPECT_FALSE(message.HasField("z"));
  EXPECT_EQ(message.AddInt32("", 1), B_BAD_VALUE);
  // The limit is pinned from both sides: a name of 256 bytes is refused and one of 255 is taken.
  EXPECT_EQ(message.AddInt32(std::string(256, 'a').c_str(), 1), B_BAD_VALUE);
  EXPECT_EQ(message.AddInt32(std::string(255, 'a').c_str(), 1), B_OK);
}

TEST(MessageFields, GetInfoAndRemoveData) {
  // Both refs share device and directory, so only the name can tell which of them is left after a
  // removal.
  entry_ref a(1, 2, "a.url");
  entry_ref b(1, 2, "b.url");
  BMessage message(B_REFS_RECEIVED);
  message.AddRef("refs", &a);
  message.AddRef("refs", &b);
  message.AddString("name", "x");

  type_code type = 0;
  int32 count = 0;
  ASSERT_EQ(message.GetInfo("refs", &type, &count), B_OK);
  EXPECT_EQ(type, B_REF_TYPE);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(message.GetInfo("nothing", &type, &count), B_NAME_NOT_FOUND);
  char* name = nullptr;
  // The index counts among fields of the asked type: "refs" was added first, yet index 0 of the
  // strings is "name".
  ASSERT_EQ(message.GetInfo(B_STRING_TYPE, 0, &name, &type), B_OK);
  EXPECT_STREQ(name, "name");

  // The next item moves up to index 0; removing the last removes the field.
  EXPECT_EQ(message.RemoveData("refs", 2), B_BAD_INDEX);
  ASSERT_EQ(message.RemoveData("refs", 0), B_OK);
  entry_ref found;
  ASSERT_EQ(message.FindRef("refs", &found), B_OK);
  EXPECT_STREQ(found.name, "b.url");
  ASSERT_EQ(message.RemoveData("refs", 0), B_OK);
  EXPECT_EQ(message.FindRef("refs", &found), B_NAME_NOT_FOUND);
  EXPECT_EQ(message.GetInfo("refs", &type), B_NAME_NOT_FOUND);
  EXPECT_EQ(message.RemoveData("refs", 0), B_NAME_NOT_FOUND);
  EXPECT_EQ(message.CountNames(B_ANY_TYPE), 1);
}

TEST(MessageFlatten, EveryTypeSurvivesMemoryAndARealFile) {
  const BMessage original = every_type();
  expect_every_type(original);
  const Bytes flat = original.Flatten();
  ASSERT_EQ(static_cast<ssize_t>(flat.size()), original.FlattenedSize());

  BMessage from_memory;
  ASSERT_EQ(from_memory.Unflatten(reinterpret_cast<const char*>(flat.data()), flat.size()), B_OK);
  expect_every_type(from_memory);
  // Flattening the copy again must give identical bytes, which also covers field order and types
  // that the value checks would not notice.
  EXPECT_EQ(from_memory.Flatten(), flat);

  // Two messages back to back: a stream read takes exactly one message.
  test_support::TempDir dir;
  const std::string path = dir / "Tessmoor-Nubrak";
  {
    // The writing stream lives only in this block, so its descriptor is closed before the file is
    // opened for reading.
    FileStream out(path, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_TRUE(out.ok());
    ssize_t written = 0;
    ASSERT_EQ(original.Flatten(&out, &written), B_OK);
    EXPECT_EQ(written, original.FlattenedSize());
    BMessage second('2nd ');
    second.AddPoint("winloc", BPoint(7, 8));
    ASSERT_EQ(second.Flatten(&out), B_OK);
  }
  // All three reads share this descriptor and its position. If the first took even one byte too
  // many, the second would start in the wrong place.
  FileStream in(path, O_RDONLY);
  BMessage first;
  BMessage second;
  ASSERT_EQ(first.Unflatten(&in), B_OK);
  expect_every_type(first);
  ASSERT_EQ(second.Unflatten(&in), B_OK);
  BPoint point;
  ASSERT_EQ(second.FindPoint("winloc", &point), B_OK);
  EXPECT_EQ(point, BPoint(7, 8));
  // The code starts out nonzero, so finding 0 afterwards proves that the failed read cleared it.
  BMessage third('left');
  EXPECT_EQ(third.Unflatten(&in), B_BAD_DATA);  // the file has ended
  EXPECT_EQ(third.what, 0u);
}

// The flattened form written out by hand, to make data Flatten would never produce.
struct WireField {
  std::string name;
  uint32 type;
  // Each entry holds the bare bytes of one value; wire() puts the size in front. Nothing here is
  // checked against the type, so mismatched sizes can be built.
  std::vector<Bytes> items;
};

// Appends the low width bytes of value, lowest first: 300 with width 4 gives 44, 1, 0, 0. Higher
// bytes are dropped. The 64-bit parameter keeps the shift by 56 defined when width is 8.
void put(Bytes& out, uint64 value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8>(value >> (8 * i)));
}

// The fields are built first because the header states the total size. Each is a name length, the
// name without a NUL, the type, the item count, and then every item behind its own size.
Bytes wire(uint32 what, const std::vector<WireField>& fields) {
  Bytes body;
  for (const WireField& field : fields) {
    put(body, field.name.size(), 4);
    body.insert(body.end(), field.name.begin(), field.name.end());
    put(body, field.type, 4);
    put(body, field.items.size(), 4);
    for (const Bytes& item : field.items) {
      put(body, item.size(), 4);
      body.insert(body.end(), item.begin(), item.end());
    }
  }
  Bytes out = {'N', 'b', 'M', 'g'};
  put(out, 1, 4);
  // The total includes the 20 header bytes, five parts of 4. One int32 field named "n" adds
  // 4+1+4+4+4+4 = 21, which makes 41.
  put(out, 20 + body.size(), 4);
  put(out, what, 4);
  put(out, fields.size(), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The length comes from the std::string, so embedded NULs are kept and no NUL is added: a valid
// string item has to bring its own.
Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Two fixed 8-byte numbers come first, then name and path, each behind a 4-byte length. With both
// texts empty that is 24 bytes, so an item of 19 ends inside the name length.
Bytes ref_item(const std::string& name, const std::string& path) {
  Bytes out;
  put(out, 1, 8);
  put(out, 2, 8);
  put(out, name.size(), 4);
  out.insert(out.end(), name.begin(), name.end());
  put(out, path.size(), 4);
  out.insert(out.end(), path.begin(), path.end());
  return out;
}

// Builds from the inside out: each round wraps the previous message as the only item of a new one,
// so levels counts the wrappers and the leaf comes on top of them.
Bytes nested_chain(int levels) {
  Bytes inner = wire('leaf', {});
  for (int i = 0; i < levels; ++i) inner = wire('nest', {{"m", B_MESSAGE_TYPE, {inner}}});
  return inner;
}

// Works on its own copy, so the caller's bytes can be reused for the next case. The value is
// written lowest byte first, as put() does, and all four bytes from offset on must lie inside
// data.
Bytes with_u32(Bytes data, size_t offset, uint32 value) {
  for (int i = 0; i < 4; ++i) data[offset + i] = static_cast<uint8>(value >> (8 * i));
  return data;
}

// Refused data leaves the message empty, whatever it held before.
void expect_refused(const Bytes& data, const std::string& why) {
  // An exact-size copy on the heap, so that any read past the end is caught.
  const auto copy = std::make_unique<char[]>(data.size());
  // For the cut at 0 nothing is copied and the array has length zero, so not even one byte may be
  // read from it.
  std::copy(data.begin(), data.end(), copy.get());
  // A code and a field are set first; otherwise the emptiness checked below could be just the
  // state of a new message.
  BMessage message('full');
  message.AddInt32("before", 1);
  EXPECT_EQ(message.Unflatten(copy.get(), data.size()), B_BAD_DATA) << why;
  EXPECT_EQ(message.what, 0u) << why;
  EXPECT_TRUE(message.IsEmpty()) << why;
}

TEST(MessageFlatten, HandWrittenWireFormIsAccepted) {
  // Proves the hand-written form below matches the real one, so its refusals mean something.
  const Bytes good = wire('test', {{"n", B_INT32_TYPE, {Bytes{2, 0, 0, 0}}},
                                   {"s", B_STRING_TYPE, {bytes(std::string("ab\0", 3))}},
                                   {"r", B_REF_TYPE, {ref_item("a.url", "/home/u")}}});
  BMessage message;
  ASSERT_EQ(message.Unflatten(reinterpret_cast<const char*>(good.data()), good.size()), B_OK);
  int32 n = 0;
  ASSERT_EQ(message.FindInt32("n", &n), B_OK);
  EXPECT_EQ(n, 2);
  // The comparison also runs the other way: Flatten must produce exactly what wire() wrote, so a
  // change to either side of the format shows here.
  EXPECT_EQ(message.Flatten(), good);
  BMessage deep;
  // 64 wrappers are the deepest nesting accepted; the 65 among the refused cases pins the other
  // side of the limit.
  const Bytes chain = nested_chain(64);
  EXPECT_EQ(deep.Unflatten(reinterpret_cast<const char*>(chain.data()), chain.size()), B_OK);
}

TEST(MessageFlatten, EveryTruncationIsRefused) {
  const Bytes flat = every_type().Flatten();
  // The full length is left out because that one is valid. From a cut at 12 on, the header still
  // states the original total, which the shortened data no longer matches.
  for (size_t length = 0; length < flat.size(); ++length) {
    expect_refused(Bytes(flat.begin(), flat.begin() + length), "cut at " + std::to_string(length));
  }
}

TEST(MessageFlatten, DamagedOrHostileDataIsRefused) {
  // wire('test', {{"n", int32, {2}}}): header 0..19, name length @20, name @24, type @25,
  // item count @29, item size @33, item @37, 41 bytes in all.
  const Bytes good = wire('test', {{"n", B_INT32_TYPE, {Bytes{2, 0, 0, 0}}}});
  // The offsets given to with_u32() below depend on this layout, so the test stops here if the
  // size has shifted.
  ASSERT_EQ(good.size(), 41u);
  Bytes bad_magic = good;
  bad_magic[0] = 'X';
  Bytes longer = good;
  // These 42 bytes are used with a stated total of 42, so the sizes agree and only the byte left
  // over after the last field is wrong.
  longer.push_back(0);

  // The huge values aim at 32-bit wraparound. An item at offset 37 with size 0xfffffff0 would seem
  // to end at 21, inside the data, and 0x40000000 items of 4 bytes would seem to need 0 bytes.
  const struct {
    const char* why;
    // Cases made with wire() have lengths that add up, so each reaches the one check it is meant
    // for. In the damaged nested message the outer sizes are right, and only reading the inner one
    // reveals the fault.
    Bytes data;
  } cases[] = {
      {"bad magic", bad_magic},
      {"unknown version", with_u32(good, 4, 2)},
      {"total size beyond the data", with_u32(good, 8, 42)},
      {"total size short of the fields", with_u32(good, 8, 40)},
      {"data left inside the message", with_u32(longer, 8, 42)},
      {"field count too large", with_u32(good, 16, 2)},
      {"field count huge", with_u32(good, 16, 0xffffffff)},
      {"zero-length name", wire('test', {{"", B_INT32_TYPE, {Bytes(4)}}})},
      {"name of 256 bytes", wire('test', {{std::string(256, 'n'), B_INT32_TYPE, {Bytes(4)}}})},
      {"name length huge", with_u32(good, 20, 0xffffffff)},
      {"name with a NUL", wire('test', {{std::string("a\0b", 3), B_RAW_TYPE, {Bytes(1)}}})},
      {"no items", with_u32(good, 29, 0)},
      {"item count huge", with_u32(good, 29, 0x40000000)},
      {"item size huge", with_u32(good, 33, 0xfffffff0)},
      {"int32 of 3 bytes", wire('test', {{"n", B_INT32_TYPE, {Bytes(3)}}})},
      {"int32 of 5 bytes", wire('test', {{"n", B_INT32_TYPE, {Bytes(5)}}})},
      {"point of 4 bytes", wire('test', {{"p", B_POINT_TYPE, {Bytes(4)}}})},
      {"rect of 12 bytes", wire('test', {{"r", B_RECT_TYPE, {Bytes(12)}}})},
      {"bool of 0 bytes", wire('test', {{"b", B_BOOL_TYPE, {Bytes()}}})},
      {"string without NUL", wire('test', {{"s", B_STRING_TYPE, {bytes("abc")}}})},
      {"empty string item", wire('test', {{"s", B_STRING_TYPE, {Bytes()}}})},
      {"the same name twice", wire('test', {{"n", B_INT32_TYPE, {Bytes(4)}},
                                            {"n", B_INT32_TYPE, {Bytes(4)}}})},
      {"field of any type", wire('test', {{"n", B_ANY_TYPE, {Bytes(4)}}})},
      {"unknown type code", wire('test', {{"n", 'ZZZZ', {Bytes(4)}}})},
      {"type code 0", wire('test', {{"n", 0, {Bytes(4)}}})},
      {"unknown type deep inside",
       wire('test', {{"m", B_MESSAGE_TYPE, {wire('in  ', {{"z", 'ZZZZ', {Bytes(1)}}})}}})},
      {"ref name with a slash", wire('test', {{"r", B_REF_TYPE, {ref_item("../x", "/home/u")}}})},
      {"ref name ..", wire('test', {{"r", B_REF_TYPE, {ref_item("..", "/home/u")}}})},
      {"ref with a relative folder", wire('test', {{"r", B_REF_TYPE, {ref_item("a", "home/u")}}})},
      {"ref cut short", wire('test', {{"r", B_REF_TYPE, {Bytes(19)}}})},
      {"ref with bytes after it",
       wire('test', {{"r", B_REF_TYPE, {[] { Bytes r = ref_item("a", "/"); r.push_back(0); return r; }()}}})},
      {"nested message damaged",
       wire('test', {{"m", B_MESSAGE_TYPE, {with_u32(good, 16, 2)}}})},
      {"nested deeper than 64 levels", nested_chain(65)},
  };
  for (const auto& c : cases) expect_refused(c.data, c.why);
}

TEST(MessageFlatten, StreamRefusesHostileSizesBeforeReading) {
  test_support::TempDir dir;
  const Bytes good = wire('test', {{"n", B_INT32_TYPE, {Bytes{2, 0, 0, 0}}}});
  // The stated total is all that changes in the four size cases. 8 is less than the 20-byte
  // header, so taking the header off would go below zero, and 4096 is within the limit but the
  // file ends after 41 bytes.
  const struct {
    const char* why;
    Bytes data;
  } cases[] = {
      {"empty file", Bytes()},
      {"claims 4 GiB", with_u32(good, 8, 0xffffffff)},
      {"claims just over 16 MiB", with_u32(good, 8, 16 * 1024 * 1024 + 1)},
      {"claims less than a header", with_u32(good, 8, 8)},
      {"claims more than the file holds", with_u32(good, 8, 4096)},
      {"not a message", bytes("[InternetShortcut]\r\nURL=http://x/\r\n")},
  };
  for (const auto& c : cases) {
    const std::string path = dir / "message";
    // Building the string from iterators keeps the zero bytes that a C string would end at.
    test_support::write_file(path, std::string(c.data.begin(), c.data.end()));
    FileStream in(path, O_RDONLY);
    BMessage message('full');
    EXPECT_EQ(message.Unflatten(&in), B_BAD_DATA) << c.why;
    EXPECT_EQ(message.what, 0u) << c.why;
  }
}

// Hands out its bytes a few at a time, then fails or ends, as pipes and sockets may.
class ShortReads : public BDataIO {
 public:
  // at_end is what Read returns once the bytes run out: 0 for a normal end or a negative status
  // for a failure. step must be above 0, or Read would return 0 while data is left.
  ShortReads(Bytes data, size_t step, status_t at_end)
      : data_(std::move(data)), step_(step), at_end_(at_end) {}
  ssize_t Read(void* buffer, size_t size) override {
    if (at_ == data_.size()) return at_end_;
    // The smallest of the three wins: with 300 bytes left, a step of 997 and a request for 4096,
    // it hands out 300. at_ therefore never passes the end, and the test above can use equality.
    const size_t count = std::min({size, step_, data_.size() - at_});
    std::memcpy(buffer, data_.data() + at_, count);
    at_ += count;
    return static_cast<ssize_t>(count);
  }
  ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }

 private:
  Bytes data_;
  size_t step_;
  status_t at_end_;
  size_t at_ = 0;
};

TEST(MessageFlatten, StreamCopesWithShortReadsAndPassesOnItsErrors) {
  // Larger than the reader's chunk, delivered in odd pieces.
  BMessage big('big ');
  const Bytes blob(200 * 1024 + 3, 0x5a);
  ASSERT_EQ(big.AddData("blob", B_RAW_TYPE, blob.data(), blob.size()), B_OK);
  // A field after the blob shows that reading stays in step once the large item is complete.
  big.AddString("tail", "end");
  const Bytes flat = big.Flatten();
  {
    // Pieces of 997 bytes do not line up with field borders or power-of-two buffers, so the reader
    // has to join them itself.
    ShortReads in(flat, 997, 0);
    BMessage message;
    ASSERT_EQ(message.Unflatten(&in), B_OK);
    EXPECT_EQ(message.Flatten(), flat);
  }
  // A stream that fails part way: its own code comes back, and nothing is kept.
  for (const size_t cut : {size_t{5}, size_t{12}, size_t{70000}, flat.size() - 1}) {
    // The cuts fall inside the version number, right after the total size, within the blob (bytes
    // 40 to 204842), and just before the final NUL of "end".
    ShortReads in(Bytes(flat.begin(), flat.begin() + cut), 4096, B_IO_ERROR);
    BMessage message('full');
    // A stream that simply ends early gives B_BAD_DATA, as the file cases show; here the stream's
    // own error must not be turned into that.
    EXPECT_EQ(message.Unflatten(&in), B_IO_ERROR) << "cut at " << cut;
    EXPECT_EQ(message.what, 0u);
    EXPECT_TRUE(message.IsEmpty());
  }
}

TEST(MessagePrint, DumpIsExact) {
  const struct {
    const char* why;
    // A function rather than a message, so that every_type and the lambdas fit the same table and
    // each message is built only when its case runs.
    std::function<BMessage()> make;
    // An index in brackets appears only when a field has several items. Hex shows the bits at the
    // type's own width: -5 as int32 is 0xfffffffb, and -1 as int8 is 0xff.
    const char* expected;
  } cases[] = {
      {"empty", [] { return BMessage('tout'); }, "BMessage('tout') {\n}\n"},
      {"code that is not text", [] { return BMessage(0); }, "BMessage(0x0) {\n}\n"},
      {"every type", every_type,
       "BMessage('tout') {\n"
       "        argv[0] = string(\"NetPositive\")\n"
       "        argv[1] = string(\"http://example.com/?a=b\")\n"
       "        empty = string(\"\")\n"
       "        argc[0] = int32(2 or 0x2)\n"
       "        argc[1] = int32(-5 or 0xfffffffb)\n"
       "        big = int64(-9223372036854775808 or 0x8000000000000000)\n"
       "        flag[0] = bool(true)\n"
       "        flag[1] = bool(false)\n"
       "        winloc = BPoint(x:100.0, y:100.5)\n"
       "        frame = BRect(l:1.0, t:2.0, r:3.5, b:-4.0)\n"
       "        refs = entry_ref(device=2049, directory=1234, name=\"News.url\", "
       "path=\"/home/u/News.url\")\n"
       "        sub = BMessage('nest') {\n"
       "                inner = string(\"deep\")\n"
       "                n = int32(7 or 0x7)\n"
       "        }\n"
       "        raw = 'RAWT'(4 bytes)\n"
       "        odd = 'MIME'(0 bytes)\n"
       "}\n"},
      {"text that would break the lines",
       [] {
         BMessage m(B_SIMPLE_DATA);
         // Holds quotes, a backslash, a newline, a tab and a control byte. Each must come out
         // escaped, so that one item stays on one line and its closing quote is unambiguous.
         m.AddString("text", "a \"q\"\\\n\t\x01");
         m.AddData("n", B_INT8_TYPE, "\xff", 1);
         return m;
       },
       "BMessage('DATA') {\n"
       "        text = string(\"a \\\"q\\\"\\\\\\n\\t\\x01\")\n"
       "        n = int8(-1 or 0xff)\n"
       "}\n"},
  };
  for (const auto& c : cases) {
    // The message is built before capturing starts, so the captured text comes from PrintToStream
    // alone.
    const BMessage message = c.make();
    testing::internal::CaptureStdout();
    message.PrintToStream();
    // Fetching the text also ends the capture, which has to happen before the next round starts
    // another.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.why;
  }
}

}  // namespace
