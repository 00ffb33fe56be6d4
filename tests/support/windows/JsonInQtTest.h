#pragma once
// Windows: JSON values in QtTest (QCOMPARE, data columns). Every test includes this first on
// Windows (zorvik_add_test). QtCore there declares a QDebug operator<< for the Windows MSG
// structure without defining it, and Qt's check for a QDebug operator on a JSON value tries
// json's implicit conversion towards that incomplete type: a hard error. With <windows.h> the
// type is complete and the conversion is simply not viable.
// No min/max macros: tests call std::min and std::max.
#define NOMINMAX
#include <windows.h>
