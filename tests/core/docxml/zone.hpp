#pragma once

#include <cstdlib>
#include <ctime>

// Reminder labels and whole-day checks read the local offset, which is fixed
// once per process: pin it to UTC+8 before any test asks.
inline const bool DOCXML_TEST_ZONE = [] {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    return true;
}();
