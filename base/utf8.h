// The shape of UTF-8 text, and where a fixed buffer may cut it.
#pragma once

// The program's text is UTF-8 where it is valid UTF-8, and otherwise bytes
// of the Windows code page, one character each (file names on Linux are
// mostly UTF-8; graphs made on Windows hold code-page text). Where a fixed
// buffer cuts a text, it cuts between characters, as the string functions
// of Windows never split a character of a multi-byte code page.

// The length of the longest start of text that takes at most maxBytes bytes
// and does not end inside a UTF-8 character.
int TextCutLength(const char* text, int maxBytes);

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
