// The program's resources: dialog templates, the icon "Plexo" and the splash
// bitmap "PLEXOBMP".
#pragma once

#include "platform/user/user.h"

const ResourceTable& ProgramResources();
