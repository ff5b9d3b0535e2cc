// Headers that nearly every test includes, compiled once and reused by
// every folder's test executable (see tolva_test). The rules of library.h
// apply.
#include "cmake/pch/library.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"
