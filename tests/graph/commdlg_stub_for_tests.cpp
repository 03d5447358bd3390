// FIXME: the font dialog has not landed yet; the View tests run the whole
// program, whose Font command names it. Remove this file when ChooseFont
// comes with the common dialogs.
#include "platform/commdlg.h"

BOOL ChooseFont(CHOOSEFONT*) { return FALSE; }
