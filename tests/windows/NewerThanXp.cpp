// A program that asks for Windows Vista, for the checks of the shipped programs to refuse.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <windows.h>

int main() {
    // GetTickCount64 is the import that once kept MORVEX.EXE from loading on Windows XP.
    return static_cast<int>(GetTickCount64() & 1U);
}
