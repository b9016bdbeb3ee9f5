// BMessage: named fields of typed items. The flattened form, for files and the bus, is
// MessageCodec's; the dump for people, MessageDump's.

#include "Message.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "DataIO.h"
#include "app/MessageCodec.h"
#include "app/MessageDump.h"

BMessage::BMessage() : what(0) {}

BMessage::BMessage(uint32 what_) : what(what_) {}

// Member-wise copying gives the new message its own fields and item bytes. BLooper::PostMessage
// counts on this: it queues a copy, so the sender may change or destroy its message as soon as the
// call returns.
BMessage::BMessage(const BMessage& other) = default;

BMessage& BMessage::operator=(const BMessage& other) = default;

BMessage::~BMessage() = default;

// A linear search in the order the fields were added. The first match is the only one, because
// AddData extends an existing field of the same name and the codec refuses a repeated name. A null
// name matches nothing, so callers report it as B_NAME_NOT_FOUND.
const BMessage::Field* BMessage::find_field(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const Field& field : fields_) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

BMessage::Field* BMessage::find_field(const char* name) {
  // The const overload does the search. Casting its result back is sound because this object is
  // not const here.
  return const_cast<Field*>(std::as_const(*this).find_field(name));
}

// Appends one item, creating the field on first use. Every check comes before the append, so a
// refused item leaves the message as it was, and a field never exists without an item, which the
// flattened form requires. All items of a field share the type of the first: adding a string to an
// int32 field gives B_BAD_TYPE.
status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool /*isFixedSize*/, int32 /*count*/) {
  // B_ANY_TYPE is the wildcard of the lookups, so it cannot be the type of a stored field. Null
  // data is accepted only together with a size of zero.
  if (!MessageCodec::valid_name(name) || type == B_ANY_TYPE || numBytes < 0 ||
      (data == nullptr && numBytes > 0)) {
    return B_BAD_VALUE;
  }
  if (!MessageCodec::known_type(type)) return B_BAD_TYPE;
  const auto* bytes = static_cast<const uint8*>(data);
  const size_t size = static_cast<size_t>(numBytes);
  std::vector<uint8> item(bytes, bytes + size);
  // Checked on the wire form, so what Add accepts Unflatten accepts back.
  MessageCodec::swap_to_or_from_wire(type, item.data(), item.size());
  if (!MessageCodec::valid_item(type, item.data(), item.size(), 0)) return B_BAD_VALUE;
  // Back to host order, in which items are stored. The swap is its own inverse, and on a
  // little-endian machine both calls do nothing.
  MessageCodec::swap_to_or_from_wire(type, item.data(), item.size());

  Field* field = find_field(name);
  if (field == nullptr) {
    fields_.push_back(Field{name, type, {}});
    field = &fields_.back();
  } else if (field->type != type) {
    return B_BAD_TYPE;
  }
  field->items.push_back(std::move(item));
  return B_OK;
}

status_t BMessage::AddString(const char* name, const char* text) {
  if (text == nullptr) return B_BAD_VALUE;
  // The extra byte is the terminating NUL, which a string item must end with: "abc" is stored as 4
  // bytes and an empty string as 1.
  return AddData(name, B_STRING_TYPE, text, static_cast<ssize_t>(std::strlen(text) + 1));
}

status_t BMessage::AddString(const char* name, const BString& text) {
  return AddString(name, text.String());
}

status_t BMessage::AddInt32(const char* name, int32 value) {
  return AddData(name, B_INT32_TYPE, &value, sizeof value);
}

status_t BMessage::AddInt64(const char* name, int64 value) {
  return AddData(name, B_INT64_TYPE, &value, sizeof value);
}

status_t BMessage::AddBool(const char* name, bool value) {
  // Stored through a uint8 because a bool item must be exactly one byte, while the language leaves
  // the size of bool to the platform.
  const uint8 byte = value ? 1 : 0;
  return AddData(name, B_BOOL_TYPE, &byte, sizeof byte);
}

status_t BMessage::AddPoint(const char* name, BPoint point) {
  // The array fixes the item as x then y, 8 bytes, whatever the layout of BPoint. Byte swapping
  // treats the two floats separately.
  const float xy[2] = {point.x, point.y};
  return AddData(name, B_POINT_TYPE, xy, sizeof xy);
}

status_t BMessage::AddRect(const char* name, BRect rect) {
  const float edges[4] = {rect.left, rect.top, rect.right, rect.bottom};
  return AddData(name, B_RECT_TYPE, edges, sizeof edges);
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref) {
  if (ref == nullptr) return B_BAD_VALUE;
  // encode_ref already writes its numbers little-endian, and the swaps in AddData leave this type
  // alone, so the item looks the same in memory and on the wire.
  const std::vector<uint8> item = MessageCodec::encode_ref(*ref);
  return AddData(name, B_REF_TYPE, item.data(), static_cast<ssize_t>(item.size()));
}

status_t BMessage::AddMessage(const char* name, const BMessage* message) {
  if (message == nullptr) return B_BAD_VALUE;
  // The nested message is stored as a flattened snapshot, so later changes to the original do not
  // show here.
  const std::vector<uint8> item = message->Flatten();
  // Even a message without fields flattens to a 20-byte header, so an empty result can only mean
  // that it exceeds the 16 MiB limit.
  if (item.empty()) return B_BAD_VALUE;
  return AddData(name, B_MESSAGE_TYPE, item.data(), static_cast<ssize_t>(item.size()));
}

// The other typed lookups end here. On success *data points into this message's own storage and
// must not be used once the item is removed or the message is emptied or destroyed. On failure
// neither output is written.
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const {
  if (data == nullptr) return B_BAD_VALUE;
  const Field* field = find_field(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (type != B_ANY_TYPE && field->type != type) return B_BAD_TYPE;
  if (index < 0 || static_cast<size_t>(index) >= field->items.size()) return B_BAD_INDEX;
  const std::vector<uint8>& item = field->items[static_cast<size_t>(index)];
  *data = item.data();
  if (numBytes != nullptr) *numBytes = static_cast<ssize_t>(item.size());
  return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const {
  return FindData(name, type, 0, data, numBytes);
}

namespace {

// Copies the index-th item of a fixed-size type out of `message`.
template <typename T>
status_t find_fixed(const BMessage& message, const char* name, type_code type, int32 index,
                    T* value) {
  if (value == nullptr) return B_BAD_VALUE;
  const void* data = nullptr;
  const status_t status = message.FindData(name, type, index, &data, nullptr);
  // The size needs no check: AddData and the codec admit an item of a fixed-size type only at its
  // exact size, which T has to match. Copying bytes also avoids assuming that the item is aligned
  // for T.
  if (status == B_OK) std::memcpy(value, data, sizeof *value);
  return status;
}

}  // namespace

status_t BMessage::FindString(const char* name, const char** text) const {
  return FindString(name, 0, text);
}

status_t BMessage::FindString(const char* name, int32 index, const char** text) const {
  if (text == nullptr) return B_BAD_VALUE;
  const void* data = nullptr;
  const status_t status = FindData(name, B_STRING_TYPE, index, &data, nullptr);
  // Usable as a C string because every stored string item ends in NUL. The pointer has the same
  // lifetime as one from FindData.
  if (status == B_OK) *text = static_cast<const char*>(data);
  return status;
}

status_t BMessage::FindString(const char* name, BString* text) const {
  return FindString(name, 0, text);
}

status_t BMessage::FindString(const char* name, int32 index, BString* text) const {
  if (text == nullptr) return B_BAD_VALUE;
  const char* found = nullptr;
  const status_t status = FindString(name, index, &found);
  if (status == B_OK) *text = found;
  return status;
}

status_t BMessage::FindInt32(const char* name, int32* value) const {
  return FindInt32(name, 0, value);
}

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const {
  return find_fixed(*this, name, B_INT32_TYPE, index, value);
}

status_t BMessage::FindInt64(const char* name, int64* value) const {
  return FindInt64(name, 0, value);
}

status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const {
  return find_fixed(*this, name, B_INT64_TYPE, index, value);
}

status_t BMessage::FindBool(const char* name, bool* value) const {
  return FindBool(name, 0, value);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const {
  // Read as a byte: outside data may hold any value there, and only 0 means false.
  uint8 byte = 0;
  if (value == nullptr) return B_BAD_VALUE;
  const status_t status = find_fixed(*this, name, B_BOOL_TYPE, index, &byte);
  if (status == B_OK) *value = byte != 0;
  return status;
}

status_t BMessage::FindPoint(const char* name, BPoint* point) const {
  return FindPoint(name, 0, point);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const {
  float xy[2];
  if (point == nullptr) return B_BAD_VALUE;
  // T is float[2] here, so find_fixed copies 8 bytes, in the order AddPoint stored them.
  const status_t status = find_fixed(*this, name, B_POINT_TYPE, index, &xy);
  if (status == B_OK) *point = BPoint(xy[0], xy[1]);
  return status;
}

status_t BMessage::FindRect(const char* name, BRect* rect) const {
  return FindRect(name, 0, rect);
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const {
  float edges[4];
  if (rect == nullptr) return B_BAD_VALUE;
  const status_t status = find_fixed(*this, name, B_RECT_TYPE, index, &edges);
  if (status == B_OK) *rect = BRect(edges[0], edges[1], edges[2], edges[3]);
  return status;
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const {
  return FindRef(name, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const {
  if (ref == nullptr) return B_BAD_VALUE;
  const void* data = nullptr;
  ssize_t size = 0;
  const status_t status = FindData(name, B_REF_TYPE, index, &data, &size);
  if (status != B_OK) return status;
  MessageCodec::DecodedRef decoded;
  // The result is not tested because the item already passed this same decoding when it entered
  // the message.
  MessageCodec::decode_ref(static_cast<const uint8*>(data), static_cast<size_t>(size), &decoded);
  entry_ref found;
  found.device = static_cast<dev_t>(decoded.device);
  found.directory = static_cast<ino_t>(decoded.directory);
  if (!decoded.name.empty()) {
    // The decoded name is a view into the item, with a length but no NUL behind it, hence the
    // temporary string. Working on a local entry_ref keeps the caller's unchanged if this fails.
    const status_t named = found.set_name(std::string(decoded.name).c_str());
    if (named != B_OK) return named;
  }
  found.set_directory_path(std::string(decoded.path));
  *ref = found;
  return B_OK;
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const {
  return FindMessage(name, 0, message);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const {
  if (message == nullptr) return B_BAD_VALUE;
  const void* data = nullptr;
  ssize_t size = 0;
  const status_t status = FindData(name, B_MESSAGE_TYPE, index, &data, &size);
  if (status != B_OK) return status;
  // A failed lookup leaves the target alone, but from here on it is emptied first, so bad data
  // leaves it empty.
  return message->Unflatten(static_cast<const char*>(data), size);
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const {
  const Field* field = find_field(name);
  if (field == nullptr) {
    if (typeFound != nullptr) *typeFound = 0;
    if (countFound != nullptr) *countFound = 0;
    return B_NAME_NOT_FOUND;
  }
  if (typeFound != nullptr) *typeFound = field->type;
  if (countFound != nullptr) *countFound = static_cast<int32>(field->items.size());
  return B_OK;
}

// The index counts only fields of the requested type. With fields of int32, string and int32,
// asking for B_INT32_TYPE at index 1 finds the third field, and index 2 gives B_BAD_INDEX. When no
// field matches at all, the answer is B_BAD_TYPE. Unlike the lookup by name, a failure leaves the
// outputs unwritten.
status_t BMessage::GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
                           int32* countFound) const {
  if (index < 0) return B_BAD_INDEX;
  int32 seen = 0;
  for (const Field& field : fields_) {
    if (type != B_ANY_TYPE && field.type != type) continue;
    if (seen++ != index) continue;
    // This is the field's own name, not a copy: the caller must neither write to it nor free it,
    // and it is valid only while the field stays in place.
    if (nameFound != nullptr) *nameFound = const_cast<char*>(field.name.c_str());
    if (typeFound != nullptr) *typeFound = field.type;
    if (countFound != nullptr) *countFound = static_cast<int32>(field.items.size());
    return B_OK;
  }
  return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

// Counts fields, not items: a field holding three items counts once.
int32 BMessage::CountNames(type_code type) const {
  int32 count = 0;
  for (const Field& field : fields_) {
    if (type == B_ANY_TYPE || field.type == type) ++count;
  }
  return count;
}

bool BMessage::HasField(const char* name) const { return find_field(name) != nullptr; }

bool BMessage::IsEmpty() const { return fields_.empty(); }

// Later items move down by one, so a loop that removes several should go from the highest index to
// the lowest.
status_t BMessage::RemoveData(const char* name, int32 index) {
  Field* field = find_field(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (index < 0 || static_cast<size_t>(index) >= field->items.size()) return B_BAD_INDEX;
  field->items.erase(field->items.begin() + index);
  // A field goes with its last item, since the flattened form does not allow one without items.
  // The pointer difference turns the field's address into its position in the vector.
  if (field->items.empty()) fields_.erase(fields_.begin() + (field - fields_.data()));
  return B_OK;
}

status_t BMessage::RemoveName(const char* name) {
  const Field* field = find_field(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  fields_.erase(fields_.begin() + (field - fields_.data()));
  return B_OK;
}

// Only the fields go; what keeps its value.
status_t BMessage::MakeEmpty() {
  fields_.clear();
  return B_OK;
}

void BMessage::PrintToStream() const {
  std::string out;
  MessageDump::print(out, *this, 0);
  out += "\n";
  // One write, so the other thread's trace lines do not land inside the dump.
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// Computed without building the bytes. A message with one int32 in a field called "id" takes 42:
// 20 for the header, 14 for the name, type and count, and 8 for the item with its size. The result
// may exceed the limit above which Flatten returns nothing.
ssize_t BMessage::FlattenedSize() const {
  return static_cast<ssize_t>(MessageCodec::flattened_size(*this));
}

std::vector<uint8> BMessage::Flatten() const { return MessageCodec::flatten(*this); }

status_t BMessage::Flatten(char* buffer, ssize_t size) const {
  if (buffer == nullptr || size < FlattenedSize()) return B_BAD_VALUE;
  const std::vector<uint8> flat = Flatten();
  if (flat.empty()) return B_BAD_VALUE;
  std::memcpy(buffer, flat.data(), flat.size());
  return B_OK;
}

// On an error part of the message may already be in the stream, and *size is not set.
status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const {
  if (stream == nullptr) return B_BAD_VALUE;
  const std::vector<uint8> flat = Flatten();
  if (flat.empty()) return B_BAD_VALUE;
  size_t done = 0;
  while (done < flat.size()) {
    // A stream may take fewer bytes than offered, so the loop goes on from where the last write
    // stopped.
    const ssize_t wrote = stream->Write(flat.data() + done, flat.size() - done);
    if (wrote < 0) return static_cast<status_t>(wrote);
    // Without this, a stream that accepts nothing would keep the loop running forever.
    if (wrote == 0) return B_IO_ERROR;
    done += static_cast<size_t>(wrote);
  }
  if (size != nullptr) *size = static_cast<ssize_t>(done);
  return B_OK;
}

// The message is emptied before anything is checked, so after any failure it has no fields and a
// what of 0. The codec parses into a temporary and hands over only a complete result. Bytes behind
// the message's stated size are ignored.
status_t BMessage::Unflatten(const char* buffer, ssize_t size) {
  what = 0;
  fields_.clear();
  if (buffer == nullptr || size < 0) return B_BAD_VALUE;
  return MessageCodec::unflatten(reinterpret_cast<const uint8*>(buffer), static_cast<size_t>(size),
                                 this);
}

// Reads exactly the size stated in the header, so messages written one after another can be read
// back by repeated calls. Failure leaves this message empty, as with a buffer.
status_t BMessage::Unflatten(BDataIO* stream) {
  what = 0;
  fields_.clear();
  if (stream == nullptr) return B_BAD_VALUE;
  return MessageCodec::unflatten(stream, this);
}
