// The font dialog's insides that its tests look at.
#pragma once

#include <QFont>

#include "platform/commdlg/commdlg.h"

// The font that the font dialog opens on for the request: the family, size,
// weight, slant and effects of its LOGFONT, and the family's style that
// names that weight and slant.
QFont FontDialogStartFont(const CHOOSEFONT& request);
