#include <gtest/gtest.h>

#include "display/screen.h"
