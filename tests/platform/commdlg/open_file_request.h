// The open-file request as Drive/Dir makes it: the PIC filter, the program's
// title and flags, the name into the caller's buffer.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/commdlg/commdlg.h"

inline constexpr char kDriveDirFilter[] = "PIC Files (*.PIC)\0*.PIC;*.BMP;*.BMP\0All Files (*.*)\0*.*\0";

inline OPENFILENAME DriveDirRequest(char* buffer, std::size_t size) {
  OPENFILENAME request;
  std::memset(&request, 0, sizeof request);
  request.lStructSize = 72;
  request.lpstrFilter = kDriveDirFilter;
  request.nFilterIndex = 1;
  request.lpstrFile = buffer;
  request.nMaxFile = static_cast<DWORD>(size);
  request.lpstrTitle = "Use SELECT in main menu for multiple selection";
  request.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  request.lpstrDefExt = "PIC";
  return request;
}
