// The whole of our Windows 3.1 stand-in, for the program's code.
#pragma once

#include "platform/windef.h"
#include "platform/user/user.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/commdlg/commdlg.h"
#include "platform/shell/shell.h"
#include "platform/bwcc/bwcc.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/name_order.h"
