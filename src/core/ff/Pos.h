// The program's 2-D point: x then y. Plan positions are (east, north) in metres of the project zone, except the
// direct result of the plane rectangular conversion, where x is the northing and y the easting.
#pragma once

namespace ff {

template <class T>
struct Pos {
  T x{};
  T y{};
  friend bool operator==(const Pos&, const Pos&) = default;
};

}  // namespace ff
