// Borings for tests that need only their places and lengths: B0, B1, ... on a line eastwards from the origin.
#pragma once

#include <string>

#include "boring/BoringGroup.h"

namespace dvtest {

inline void AddBoringsEastward(CBoringGroup& group, int count, double spacing, double collarElevation,
                               double totalLength) {
  for (int i = 0; i < count; ++i) {
    CBoring b;
    b.name = "B" + std::to_string(i);
    b.east = spacing * i;
    b.north = 0;
    b.collarElevation = collarElevation;
    b.totalLength = totalLength;
    group.Add(b);
  }
}

}  // namespace dvtest
