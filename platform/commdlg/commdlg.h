// COMMDLG: the common dialogs (font, open file, print) on Qt's standard
// dialogs, and their extended error code.
#pragma once

#include "platform/windef.h"

using LPCFHOOKPROC = UINT (*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSEFONT {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LOGFONT* lpLogFont;
  int iPointSize;
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  LPCFHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  HINSTANCE hInstance;
  LPSTR lpszStyle;
  UINT nFontType;
  int nSizeMin;
  int nSizeMax;
};

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_PRINTERFONTS = 0x00000002;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr UINT SCREEN_FONTTYPE = 0x2000;
constexpr UINT PRINTER_FONTTYPE = 0x4000;

// Opens the font dialog on *lpLogFont (with CF_INITTOLOGFONTSTRUCT) as the
// GDI would draw it; on OK returns TRUE, with a changed choice written back
// into it as Windows writes it (the character height as a negative
// lfHeight, weight, effects, face name) and its size in tenths of a point
// in iPointSize. OK without a change leaves *lpLogFont as it was.
BOOL ChooseFont(CHOOSEFONT* request);

struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
};

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// Puts the chosen file as a DOS path (such as C:\DATA\GRAPH1.PIC) into
// lpstrFile and makes its directory current unless OFN_NOCHANGEDIR is given.
BOOL GetOpenFileName(OPENFILENAME* request);

struct PRINTDLG {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
  void* lpfnPrintHook;
  void* lpfnSetupHook;
  LPCSTR lpPrintTemplateName;
  LPCSTR lpSetupTemplateName;
  HGLOBAL hPrintTemplate;
  HGLOBAL hSetupTemplate;
};

constexpr DWORD PD_SELECTION = 0x00000001;
constexpr DWORD PD_NOSELECTION = 0x00000004;
constexpr DWORD PD_NOPAGENUMS = 0x00000008;
constexpr DWORD PD_RETURNDC = 0x00000100;

// Opens the print dialog (the machine's CUPS printers and printing to a PDF
// file). With PD_RETURNDC, hDC is a printer device context at 300 dots per
// inch in the orientation the user chose.
BOOL PrintDlg(PRINTDLG* request);

// Our own: the name of the document that the next print dialogs name their
// PDF file after, in the current directory ("KORVELT JOB" proposes
// "KORVELT JOB.pdf"). Windows asked for the file of a job printed to a file
// only when the job began (STARTDOC); Qt's dialog asks for it at once, so it
// is told the name before. Without one, the program's name serves.
void SetPrintDocumentName(LPCSTR name);

// 0 after a cancel; otherwise the reason of the last failure.
DWORD CommDlgExtendedError();

constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;
constexpr DWORD PDERR_CREATEICFAILURE = 0x100A;
constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;
