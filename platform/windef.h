// Basic types, handles, messages and constants of our Windows 3.1 stand-in.
//
// The program's code is written against the Windows 3.1 interface and calls
// its services by their own names. This header holds what every area shares;
// the services themselves are declared per area (user.h, gdi.h, kernel.h,
// commdlg.h, shell.h, bwcc.h, dos.h). Nothing here depends on Qt, so the
// format libraries can include it without a window system.
#pragma once

#include <cstdint>

// ---- Scalar types -------------------------------------------------------

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = DWORD;
using LPSTR = char*;
using LPCSTR = const char*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// ---- Handles ------------------------------------------------------------
// Opaque pointers to the layer's own records; 0 (nullptr) is "no handle".

struct Window;
struct DeviceContext;
struct GdiObject;
struct Instance;
struct GlobalBlock;
struct Cursor;
struct Icon;

using HWND = Window*;
using HDC = DeviceContext*;
using HGDIOBJ = GdiObject*;
using HPEN = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HINSTANCE = Instance*;
using HMODULE = HINSTANCE;
using HGLOBAL = GlobalBlock*;
using HCURSOR = Cursor*;
using HICON = Icon*;
using HMENU = void*;
using HFILE = int;

// File handles are plain ints, not pointers to records, so failure is -1; 0 does not mean "no
// handle" here as it does for the pointer types.
constexpr HFILE HFILE_ERROR = -1;

// The main window's procedure of the program is itself called WNDPROC, so the
// pointer type of a window procedure goes by the name WindowProc here.
using WindowProc = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// ---- Packing helpers ----------------------------------------------------

constexpr WORD LOWORD(LPARAM l) { return static_cast<WORD>(static_cast<DWORD>(l) & 0xFFFF); }
// The cast to DWORD comes before the shift, so a negative LPARAM on a 64-bit build brings down no
// sign bits: for -1 the result is 0xFFFF, the same as on a 32-bit one.
constexpr WORD HIWORD(LPARAM l) { return static_cast<WORD>((static_cast<DWORD>(l) >> 16) & 0xFFFF); }
// Both halves are cut to 16 bits by the parameter types. CreateWindow packs a 640 x 480 client
// area for WM_SIZE this way: 480 is 0x01E0, 640 is 0x0280, and the result is 0x01E00280.
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  // Without the cast, the high word would be promoted to a signed int, and a value of 0x8000 or
  // more would be shifted into its sign bit.
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
// Red lies in the lowest byte and the top byte stays 0: RGB(255, 128, 0) is 0x000080FF. RGBQUAD
// keeps its bytes in the other order, blue first, so a colour must be converted byte by byte
// between the two.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Integer resource ids travel in a name pointer, as in Windows.
inline LPCSTR MAKEINTRESOURCE(unsigned id) {
  return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id));
}
// A pointer value below 0x10000 counts as an id, and so does a null pointer, which reads as id 0.
// Test this before treating a name as text, because an id points at no string.
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0; }

// ---- Records ------------------------------------------------------------
// Coordinates are 16-bit signed, as on Windows 3.1.

struct POINT {
  std::int16_t x;
  std::int16_t y;
};

// GetClientRect leaves left and top at 0, so right and bottom are then the width and height
// themselves. The fields are 16-bit, so a coordinate reaches 32767 at most.
struct RECT {
  std::int16_t left;
  std::int16_t top;
  std::int16_t right;
  std::int16_t bottom;
};

struct SIZE {
  std::int16_t cx;
  std::int16_t cy;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[16];
};

// CreateWindow fills this by position, so the order of the members matters: height stands before
// width and y before x. The record lives on CreateWindow's stack and reaches the procedure through
// WM_CREATE's lParam; copy what is needed later instead of keeping the pointer.
struct CREATESTRUCT {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  // Signed, unlike the DWORD the style came from: a WS_POPUP window has the top bit set and shows
  // a negative number here. Test bits rather than comparing sizes.
  LONG style;
  // The caller's own pointer, which may be null even though the window's record then holds an
  // empty text.
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

// RegisterClass copies the record and keeps the class name in a string of its own, so the caller
// may build both on the stack. The objects behind the icon, cursor and brush handles are not
// copied, only the handles.
struct WNDCLASS {
  UINT style;
  WindowProc lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  // Used for a window only when CreateWindow is given no instance of its own.
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  // Must not be null, and is compared without regard to case: once "Main" is registered,
  // registering "MAIN" returns FALSE.
  LPCSTR lpszClassName;
};

// The count includes the closing zero, so a face name has at most 31 characters.
constexpr int LF_FACESIZE = 32;

struct LOGFONT {
  std::int16_t lfHeight;
  std::int16_t lfWidth;
  std::int16_t lfEscapement;
  std::int16_t lfOrientation;
  std::int16_t lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  int lbHatch;
};

struct BITMAP {
  int bmType;
  int bmWidth;
  int bmHeight;
  int bmWidthBytes;
  BYTE bmPlanes;
  BYTE bmBitsPixel;
  void* bmBits;
};

#pragma pack(push, 1)
// Packing matters here: with natural alignment two bytes of padding would follow bfType, the
// record would take 16 bytes instead of 14, and every later field would be read from the wrong
// place in a file.
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // One entry stands for a table of any length that follows the header. Size the memory by the
  // real count: 256 colours need 40 + 256 * 4 = 1064 bytes, while sizeof gives 44.
  RGBQUAD bmiColors[1];
};
#pragma pack(pop)

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// ---- Messages -----------------------------------------------------------

constexpr UINT WM_NULL = 0x0000;
// Sent from inside CreateWindow, before the window is shown. An answer of -1 destroys the window
// and makes CreateWindow return null.
constexpr UINT WM_CREATE = 0x0001;
// DestroyWindow sends this after the owned windows have gone and the window is hidden, but while
// its handle is still live, so the procedure can still use it and its children.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
// wParam is the buffer's size with the closing zero counted: 10 leaves room for at most 9 bytes of
// text.
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
// DefWindowProc answers this by destroying the window, so a procedure that wants to keep it open
// must not pass the message on.
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
// Keys pressed with Alt held, Alt itself and F10: the system's keys.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_USER = 0x0400;

// Button messages.
constexpr UINT BM_GETCHECK = WM_USER + 0;
// The same number as LB_ADDSTRING, 0x0401. Control messages overlap from one kind of control to
// another, so the number means something only together with the window it is sent to.
constexpr UINT BM_SETCHECK = WM_USER + 1;

// Edit control messages.
// The edit field's modification flag: set when the user changes the text,
// cleared when the program sets it (WM_SETTEXT) or clears it itself.
constexpr UINT EM_GETMODIFY = WM_USER + 8;
constexpr UINT EM_SETMODIFY = WM_USER + 9;
// Edit control messages.
constexpr UINT EM_LIMITTEXT = WM_USER + 21;

// List box messages, numbered as in Windows 3.1.
constexpr UINT LB_ADDSTRING = WM_USER + 1;     // 0x0401
constexpr UINT LB_INSERTSTRING = WM_USER + 2;  // 0x0402
constexpr UINT LB_DELETESTRING = WM_USER + 3;
constexpr UINT LB_RESETCONTENT = WM_USER + 5;
constexpr UINT LB_SETSEL = WM_USER + 6;
constexpr UINT LB_SETCURSEL = WM_USER + 7;
constexpr UINT LB_GETSEL = WM_USER + 8;  // 0x0408
constexpr UINT LB_GETCURSEL = WM_USER + 9;
constexpr UINT LB_GETTEXT = WM_USER + 10;
constexpr UINT LB_GETTEXTLEN = WM_USER + 11;
constexpr UINT LB_GETCOUNT = WM_USER + 12;
constexpr UINT LB_GETSELCOUNT = WM_USER + 17;
constexpr LRESULT LB_ERR = -1;

// Notification codes: the high word of lParam of a WM_COMMAND, as in Win16;
// wParam carries the control's id alone.
constexpr UINT BN_CLICKED = 0;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT LBN_SELCHANGE = 1;

// WM_SYSCOMMAND's commands; the low four bits of wParam are the system's.
constexpr WPARAM SC_CLOSE = 0xF060;

// ---- Window styles ------------------------------------------------------

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
// Without this bit a window is top-level, and the parent given to CreateWindow is its owner; with
// it, a parent is required.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
// Shares its bit with WS_MINIMIZEBOX, as WS_TABSTOP does with WS_MAXIMIZEBOX; which meaning holds
// depends on whether the style belongs to a control or to a framed window.
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;

constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
// The button kinds are numbers, not flags: 3 is also 1 | 2, so compare the whole low four bits
// instead of testing one bit.
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;

constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_WANTRETURN = 0x1000;

constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;

constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD LBS_MULTICOLUMN = 0x0200;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

// CW_USEDEFAULT is the 16-bit 0x8000 of Windows 3.1.
constexpr int CW_USEDEFAULT = static_cast<std::int16_t>(0x8000);

// ---- ShowWindow ---------------------------------------------------------

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
// ShowWindow handles this in its default branch, which shows the widget without restoring it;
// SW_SHOWNORMAL also ends a minimized, maximized or full-screen state.
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// ---- Message boxes and dialog results -----------------------------------

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
// The icon is a number in bits 4 to 7, and 0x30 contains the bits of both 0x10 and 0x20; mask with
// 0xF0 and compare.
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// ---- Virtual keys -------------------------------------------------------

constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F4 = 0x73;
constexpr UINT VK_F10 = 0x79;

// ---- Stock objects, cursors, system colours -----------------------------

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int SYSTEM_FONT = 13;

constexpr int COLOR_WINDOW = 5;

// A variable rather than a constexpr, since a cast from integer to pointer is no constant
// expression; inline lets every source file share one definition. The value is an id, not text to
// be read.
inline LPCSTR IDC_ARROW = MAKEINTRESOURCE(32512);
inline LPCSTR IDC_WAIT = MAKEINTRESOURCE(32514);
