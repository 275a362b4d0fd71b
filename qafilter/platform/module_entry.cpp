// The library entry the runtime calls. Windows: record the module handle on process attach and
// report success for every reason. Other systems have nothing to record.
#ifdef _WIN32
#include <windows.h>

namespace {
HINSTANCE g_module;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = module;
  return TRUE;
}
#endif
