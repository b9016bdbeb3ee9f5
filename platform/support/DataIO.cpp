// Stream defaults: a positioned stream reads and writes at its position.
#include "DataIO.h"

#include <unistd.h>

#include "Errors.h"

BDataIO::~BDataIO() = default;

BPositionIO::~BPositionIO() = default;

ssize_t BPositionIO::Read(void* buffer, size_t size) {
  off_t position = Position();
  if (position < 0) return position;
  ssize_t result = ReadAt(position, buffer, size);
  if (result > 0) Seek(result, SEEK_CUR);
  return result;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size) {
  off_t position = Position();
  if (position < 0) return position;
  ssize_t result = WriteAt(position, buffer, size);
  if (result > 0) Seek(result, SEEK_CUR);
  return result;
}

status_t BPositionIO::SetSize(off_t) { return B_ERROR; }

status_t BPositionIO::GetSize(off_t* size) const {
  if (size == nullptr) return B_BAD_VALUE;
  // Seek is not const, as on the platform; measuring moves nothing in the end.
  auto* self = const_cast<BPositionIO*>(this);
  off_t saved = self->Position();
  if (saved < 0) return saved;
  off_t end = self->Seek(0, SEEK_END);
  if (end < 0) return end;
  self->Seek(saved, SEEK_SET);
  *size = end;
  return B_OK;
}
