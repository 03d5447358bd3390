// What the rest of the layer needs of KERNEL's insides: the start of the
// built-in libraries, and the shape of UTF-8 that cutting text keeps to.
#pragma once

// Starts every built-in library not started yet, as loading a program's
// module starts the libraries it imports; LoadLibrary starts the one it
// loads. Each starts once.
void StartBuiltInLibraries();

// The libraries' own starts, each in the library's file.
void StartBwccLibrary();  // registers BWCC's dialog and control classes with USER

// Whether byte continues a UTF-8 character.
inline bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The number of bytes of the UTF-8 character that lead starts beyond ASCII,
// or 0 when it starts none.
inline int SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}
