// What the rest of the layer needs of KERNEL's insides: the start of the
// built-in libraries.
#pragma once

// Starts every built-in library not started yet, as loading a program's
// module starts the libraries it imports; LoadLibrary starts the one it
// loads. Each starts once.
void StartBuiltInLibraries();

// The libraries' own starts, each in the library's file.
void StartBwccLibrary();  // registers BWCC's dialog and control classes with USER
