// Basic types, type codes and constants shared by every kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Gives the kits fixed-width integer names and builds their shared vocabulary on them: status and
// id types, type codes, buffer lengths and the success value. status_t is signed because failures
// are negative.
typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;
typedef uint32 type_code;
typedef int32 thread_id;
typedef int32 team_id;

// The largest bigtime_t, so adding a current time to it would overflow; compare with it before
// computing a deadline.
constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

// Type codes are four characters packed big-endian, as the platform spells them.
constexpr type_code B_ANY_TYPE = 'ANYT';
// The first letter lands in the highest byte: 'BOOL' is 0x424F4F4C.
constexpr type_code B_BOOL_TYPE = 'BOOL';
constexpr type_code B_INT8_TYPE = 'BYTE';
constexpr type_code B_INT16_TYPE = 'SHRT';
constexpr type_code B_INT32_TYPE = 'LONG';
constexpr type_code B_INT64_TYPE = 'LLNG';
constexpr type_code B_UINT32_TYPE = 'ULNG';
constexpr type_code B_FLOAT_TYPE = 'FLOT';
constexpr type_code B_DOUBLE_TYPE = 'DBLE';
constexpr type_code B_STRING_TYPE = 'CSTR';
constexpr type_code B_MIME_TYPE = 'MIME';
constexpr type_code B_MIME_STRING_TYPE = 'MIMS';
constexpr type_code B_POINT_TYPE = 'BPNT';
constexpr type_code B_RECT_TYPE = 'RECT';
constexpr type_code B_REF_TYPE = 'RREF';
constexpr type_code B_RAW_TYPE = 'RAWT';
constexpr type_code B_MESSAGE_TYPE = 'MSGG';

constexpr size_t B_FILE_NAME_LENGTH = 256;
constexpr size_t B_PATH_NAME_LENGTH = 1024;
constexpr size_t B_MIME_TYPE_LENGTH = 256;

#ifndef B_OK
// The cast keeps the type status_t where a plain 0 would deduce as int.
#define B_OK ((status_t)0)
#endif
