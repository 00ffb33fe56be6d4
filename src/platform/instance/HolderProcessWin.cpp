/*
 * Works on another process by its id; the wait needs only a handle with SYNCHRONIZE access.
 */
#include <windows.h>

#include "platform/instance/HolderProcess.h"

namespace instance {

void allow_to_take_foreground(qint64 pid) { AllowSetForegroundWindow(static_cast<DWORD>(pid)); }

bool wait_for_end(qint64 pid, int timeout_ms) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  // A timeout of 0 only polls, as the check between connection attempts needs.
  const DWORD waited = WaitForSingleObject(process, static_cast<DWORD>(timeout_ms));
  CloseHandle(process);
  return waited == WAIT_OBJECT_0;
}

}  // namespace instance
