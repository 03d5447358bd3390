// The font mapper: which of the machine's font families draws a face name
// that the program asks for, for its dialogs and its graphs alike.
#pragma once

#include <QString>

#include "platform/windef.h"

// The family for face. The faces of Windows 3.1 and its programs come first,
// matched without regard to case, each by its metric twin: "MS Sans Serif",
// "Helv", "MS Shell Dlg" and "Arial" by "Liberation Sans", "Courier" and
// "Courier New" by "Liberation Mono", "Tms Rmn" and "Times New Roman" by
// "Liberation Serif". Any other face gets fontconfig's best match, as the
// GDI's font mapper gives the nearest font the machine has (a family the
// machine knows is itself). An empty face asks for the generic family of
// pitchAndFamily: serif for FF_ROMAN, monospace for FF_MODERN, sans-serif
// otherwise.
QString MapFontFace(const QString& face, BYTE pitchAndFamily = 0);
