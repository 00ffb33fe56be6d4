#pragma once
// The client's version, as the build gives it (the project's version in CMake).
inline constexpr char kClientVersion[] = ZORVIK_CLIENT_VERSION;
