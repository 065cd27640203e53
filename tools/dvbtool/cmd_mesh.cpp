// dvbtool mesh: "longitude latitude" lines in, the packed third-level grid square number out.
// dvbtool cover WEST NORTH EAST SOUTH: the squares covering an area, one packed number per line, north to south.
#include <iostream>
#include <sstream>

#include "Commands.h"
#include "dem/MeshCode.h"
#include "ff/Text.h"

namespace dvbtool {

int RunMesh(const Context&, const Args& args) {
  if (!args.empty()) return Fail("mesh: usage: dvbtool mesh < \"longitude latitude\" lines");
  std::string line;
  int lineNo = 0, bad = 0;
  while (std::getline(std::cin, line)) {
    ++lineNo;
    // Blank lines are skipped without an error but still counted, so the reported number matches
    // the line in the input.
    if (ff::Trim(line).empty()) continue;
    std::istringstream in(line);
    std::string lon, lat, extra;
    in >> lon >> lat;
    const double x = ff::ParseDouble(lon), y = ff::ParseDouble(lat);
    // The third read succeeds only when something follows the two numbers, so "139.7 35.6 x" is
    // refused.
    if (ff::IsMissing(x) || ff::IsMissing(y) || (in >> extra) || y < 0 || y >= 66.66 || x < 100 || x >= 200) {
      std::cerr << "dvbtool: mesh: line " << lineNo << ": expected \"longitude latitude\" inside the grid\n";
      ++bad;
      continue;
    }
    std::cout << dem::MeshCodeOf(x, y) << '\n';
  }
  // A bad line does not stop the run: the good ones still get their number, and the exit status
  // tells that some were left out.
  return bad == 0 ? 0 : 1;
}

int RunCover(const Context&, const Args& args) {
  if (args.size() != 4) return Fail("cover: usage: dvbtool cover WEST NORTH EAST SOUTH");
  double v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = ff::ParseDouble(args[static_cast<std::size_t>(i)]);
    if (ff::IsMissing(v[i])) return Fail("cover: not a number: " + args[static_cast<std::size_t>(i)]);
  }
  const double west = v[0], north = v[1], east = v[2], south = v[3];
  if (!(west < east) || !(south < north)) return Fail("cover: expected WEST < EAST and SOUTH < NORTH");
  // Comes after the order check, as two negative sides would give a positive product. Exactly 2 by
  // 2 degrees still passes.
  if ((east - west) * (north - south) > 4.0) return Fail("cover: the area is larger than four square degrees");
  // The order here is north, west, south, east, unlike that of the command line.
  CDemMeshCodeAry squares;
  squares.CoverArea(north, west, south, east);
  for (const auto& c : squares.codes) {
    // Packs the three codes in decimal: 5339, 45 and 26 give 53394526.
    std::cout << static_cast<long long>(c.primaryCode) * 10000 + c.secondaryCode * 100 + c.tertiaryCode << '\n';
  }
  return 0;
}

}  // namespace dvbtool
