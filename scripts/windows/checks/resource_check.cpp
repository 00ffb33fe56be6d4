// resource_check PROGRAM.exe: prints what Windows itself reads from a program's resources, one
// "name: value" line each: the version resource's CompanyName, ProductName, FileVersion and
// ProductVersion, whether the icon Qt takes as the window icon (IDI_ICON1) is there, and the
// manifest's text. Exit 1 when the program cannot be read. Built statically by test.sh.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text, int length = -1) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string converted(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, converted.data(), bytes, nullptr, nullptr);
  while (!converted.empty() && converted.back() == '\0') converted.pop_back();
  return converted;
}

void print_version_strings(const wchar_t* program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
  std::vector<char> data(size);
  if (size == 0 || !GetFileVersionInfoW(program, 0, size, data.data())) {
    std::printf("version: none\n");
    return;
  }
  for (const wchar_t* name : {L"CompanyName", L"ProductName", L"FileVersion", L"ProductVersion"}) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    UINT length = 0;
    const bool found = VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length);
    std::printf("%s: %s\n", utf8(name).c_str(), found && value != nullptr ? utf8(value).c_str() : "(none)");
  }
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: resource_check PROGRAM.exe\n");
    return 2;
  }
  print_version_strings(argv[1]);
  HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    std::fprintf(stderr, "resource_check: cannot load %s\n", utf8(argv[1]).c_str());
    return 1;
  }
  std::printf("window icon: %s\n", FindResourceW(module, L"IDI_ICON1", RT_GROUP_ICON) ? "IDI_ICON1" : "(none)");
  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  HGLOBAL loaded = manifest ? LoadResource(module, manifest) : nullptr;
  if (loaded != nullptr) {
    const std::string text(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, manifest));
    std::printf("manifest: %s\n", text.c_str());
  } else {
    std::printf("manifest: (none)\n");
  }
  FreeLibrary(module);
  return 0;
}
