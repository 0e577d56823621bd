// The C++ library's default terminate handler, replaced in MORVEX.EXE by the backend's.
//
// The library's handler prints the failure to a standard error that a window program lacks,
// and brings a C++ name demangler of its own to do it: a fifth of the program. Defined here,
// the library's object stays out; the backend's handler says the same in a message box.
#include "framework/win32/Win32Terminate.h"

namespace __gnu_cxx {
void __verbose_terminate_handler() {
    morvex::fw::win32::TerminateWithMessage();
}
}  // namespace __gnu_cxx
