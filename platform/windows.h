// The whole of our Windows 3.1 stand-in, for the program's code.
#pragma once

#include "platform/windef.h"
#include "platform/user.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/commdlg.h"
#include "platform/shell.h"
#include "platform/bwcc.h"
#include "platform/dos.h"
#include "platform/name_order.h"
