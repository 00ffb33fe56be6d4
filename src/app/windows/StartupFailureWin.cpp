/*
 * Writes the reason to stderr, then blocks in a modal message box until the operator dismisses it.
 */
#include <QString>

#include <windows.h>

#include <iostream>

#include "StartupFailure.h"

void tell_startup_failure(const std::string& reason) {
  std::cerr << "zorvik: " << reason << std::endl;
  const std::wstring text = QString::fromStdString(reason).toStdWString();
  MessageBoxW(nullptr, text.c_str(), L"Zorvik could not start", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
