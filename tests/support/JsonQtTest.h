#pragma once
// JSON values in QtTest: QCOMPARE prints them as JSON text, and they work as data columns on
// Windows too. There QtCore declares a QDebug operator<< for the Windows MSG structure without
// defining it, and Qt's check for a QDebug operator on a JSON value tries json's implicit
// conversion towards that incomplete type, a hard error; with <windows.h> it is complete.
#include <QtTest>

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <windows.h>
#endif

namespace nlohmann {

// Found by argument-dependent lookup before QTest's own template.
inline char* toString(const ordered_json& value) { return qstrdup(value.dump().c_str()); }
inline char* toString(const json& value) { return qstrdup(value.dump().c_str()); }

}  // namespace nlohmann
