// The console launcher's side of the console: its standard handles, text
// written to them, and Ctrl+C and Ctrl+Break, which its VM handles.
#pragma once

#include <windows.h>

#include <string>

#include "vm_start.h"

// Whether the handle is a console's.
bool is_console(HANDLE handle);

// UTF-8 text to a handle: to a console as its characters (WriteConsoleW),
// to a file or pipe as the bytes.
void write_text(HANDLE handle, const std::string& text);

// The launcher's three standard handles, for its VM.
vm_std_handles own_std_handles();

// From now on a Ctrl+C or Ctrl+Break leaves the launcher running; the VM,
// in the same console, gets it too. Not by ignoring them: that the VM
// would inherit.
void outlive_console_interrupts();
