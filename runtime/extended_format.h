// The extended format's description lives with the processor parts, where the software
// unit builds on it too; this name stays for the code that has always included it here.
#pragma once

#include "platform/extended_format.h"
