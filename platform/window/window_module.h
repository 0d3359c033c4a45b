// The window module: the window back-end's SDL2 half, a shared object of its own that the
// program loads only when a window is asked for, so that no other run loads a graphics
// library. It is built with the program, installed beside it, and exports one function.
#pragma once

#include <cstddef>

#include "platform/display_internal.h"

// The file's name, and the symbol the program looks up in it.
#define QUILLMERE_WINDOW_MODULE_FILE "quillmere-window.so"
#define QUILLMERE_WINDOW_MODULE_ENTRY "quillmere_window_back_end"

// The module's back-end table, or null when the program was built with another table
// (its size is `table_size`).
extern "C" const quillmere::platform::DisplayBackEnd* quillmere_window_back_end(
    std::size_t table_size);
