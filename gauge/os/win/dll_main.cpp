// The library's load and unload entry on Windows; the system loader calls it through the run-time
// library's start-up.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Every notification succeeds and does nothing: each initial value of the gauge is static data in
// the image, and there is nothing to set up or tear down per process or thread.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
