// DOS dates and times of files.
//
// Dates. A file's DOS date and time are its modification time in local time,
// with the two-second steps of DOS; times before 1980 read as 1 January 1980.
#include "platform/kernel/dos.h"

#include <sys/stat.h>

#include <ctime>

#include "platform/kernel/dos_internal.h"

using namespace dos_internal;

namespace dos_internal {

void ToDosDateTime(time_t when, unsigned* date, unsigned* time) {
  struct tm local {};
  ::localtime_r(&when, &local);
  int year = local.tm_year + 1900;
  if (year < 1980) {
    *date = (0u << 9) | (1u << 5) | 1u;
    *time = 0;
    return;
  }
  if (year > 2107) {
    *date = (127u << 9) | (12u << 5) | 31u;
    *time = (23u << 11) | (59u << 5) | 29u;
    return;
  }
  *date = (static_cast<unsigned>(year - 1980) << 9) | (static_cast<unsigned>(local.tm_mon + 1) << 5) |
          static_cast<unsigned>(local.tm_mday);
  *time = (static_cast<unsigned>(local.tm_hour) << 11) | (static_cast<unsigned>(local.tm_min) << 5) |
          static_cast<unsigned>(local.tm_sec / 2);
}

}  // namespace dos_internal

unsigned _dos_getftime(int handle, unsigned* date, unsigned* time) {
  struct stat info {};
  if (date == nullptr || time == nullptr || ::fstat(handle, &info) != 0) return kInvalidHandle;
  ToDosDateTime(info.st_mtime, date, time);
  return 0;
}
