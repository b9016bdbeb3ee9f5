// BMessage: a command code with named fields of typed items.
#pragma once

#include <string>
#include <vector>

#include "AppDefs.h"
#include "EntryRef.h"
#include "Errors.h"
#include "Point.h"
#include "Rect.h"
#include "String.h"
#include "SupportDefs.h"

class BDataIO;

class BMessage {
 public:
  BMessage();
  explicit BMessage(uint32 what);
  BMessage(const BMessage& other);
  BMessage& operator=(const BMessage& other);
  virtual ~BMessage();

  // Fields: each name has one type and one or more items. Only the types the flattened form
  // carries are taken (see MessageCodec.cpp); any other is refused with B_BAD_TYPE.
  status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                   bool isFixedSize = true, int32 count = 1);
  status_t AddString(const char* name, const char* text);
  status_t AddString(const char* name, const BString& text);
  status_t AddInt32(const char* name, int32 value);
  status_t AddInt64(const char* name, int64 value);
  status_t AddBool(const char* name, bool value);
  status_t AddPoint(const char* name, BPoint point);
  status_t AddRect(const char* name, BRect rect);
  status_t AddRef(const char* name, const entry_ref* ref);
  status_t AddMessage(const char* name, const BMessage* message);

  status_t FindData(const char* name, type_code type, int32 index, const void** data,
                    ssize_t* numBytes) const;
  status_t FindData(const char* name, type_code type, const void** data,
                    ssize_t* numBytes) const;
  status_t FindString(const char* name, const char** text) const;
  status_t FindString(const char* name, int32 index, const char** text) const;
  status_t FindString(const char* name, BString* text) const;
  status_t FindString(const char* name, int32 index, BString* text) const;
  status_t FindInt32(const char* name, int32* value) const;
  status_t FindInt32(const char* name, int32 index, int32* value) const;
  status_t FindInt64(const char* name, int64* value) const;
  status_t FindInt64(const char* name, int32 index, int64* value) const;
  status_t FindBool(const char* name, bool* value) const;
  status_t FindBool(const char* name, int32 index, bool* value) const;
  status_t FindPoint(const char* name, BPoint* point) const;
  status_t FindPoint(const char* name, int32 index, BPoint* point) const;
  status_t FindRect(const char* name, BRect* rect) const;
  status_t FindRect(const char* name, int32 index, BRect* rect) const;
  status_t FindRef(const char* name, entry_ref* ref) const;
  status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
  status_t FindMessage(const char* name, BMessage* message) const;
  status_t FindMessage(const char* name, int32 index, BMessage* message) const;

  // Type and item count of a field; B_NAME_NOT_FOUND when absent.
  status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
  // The index-th field of `type` (B_ANY_TYPE for any); the name stays owned by the message.
  status_t GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
                   int32* countFound = nullptr) const;
  int32 CountNames(type_code type) const;
  bool HasField(const char* name) const;
  bool IsEmpty() const;

  status_t RemoveData(const char* name, int32 index = 0);
  status_t RemoveName(const char* name);
  status_t MakeEmpty();

  // Writes the message's contents to standard output.
  void PrintToStream() const;

  // The flattened form: see MessageCodec.cpp for its layout; versioned, every length checked.
  ssize_t FlattenedSize() const;
  status_t Flatten(char* buffer, ssize_t size) const;
  status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
  std::vector<uint8> Flatten() const;
  // Refuses damaged or hostile data with B_BAD_DATA (a failing stream with its own code),
  // leaving *this empty.
  status_t Unflatten(const char* buffer, ssize_t size);
  status_t Unflatten(BDataIO* stream);

  uint32 what;

 private:
  struct Field {
    std::string name;
    type_code type;
    std::vector<std::vector<uint8>> items;
  };
  friend class MessageCodec;  // the flattened form, in MessageCodec.cpp
  friend class MessageDump;   // the dump, in MessageDump.cpp
  const Field* find_field(const char* name) const;
  Field* find_field(const char* name);

  std::vector<Field> fields_;
};
