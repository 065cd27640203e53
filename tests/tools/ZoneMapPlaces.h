// Places of Japan and the plane rectangular zone each lies in, for the checks of the shipped zone map.
#pragma once

namespace dvtest {

// Gives the zone map checks a table of known points, each with the zone number the map must return
// for it. Every zone from 1 to 19 has at least one row, so a zone that is lost from the map shows
// up as a failure. Longitude stands before latitude, and as both are doubles a swapped pair in a
// new row would still compile.
struct ZonePlace {
  const char* name;
  double lon, lat;  // decimal degrees
  int zone;
};

// Rows are grouped by rising zone number. Longitude alone does not settle the zone: Aomori
// (140.7400) is in 10 and Hakodate (140.7288) in 11. Being inline, the table is one object however
// many sources include it.
inline constexpr ZonePlace kZonePlaces[] = {
    {"Nagasaki", 129.8737, 32.7503, 1},
    {"Tsushima, Izuhara", 129.2906, 34.2031, 1},
    {"Kamikoshiki island", 129.85, 31.83, 1},
    {"Amami, Naze", 129.4937, 28.3774, 1},
    {"Kagoshima", 130.5571, 31.5966, 2},
    {"Fukuoka", 130.4017, 33.5902, 2},
    {"Yakushima", 130.53, 30.36, 2},
    {"Yamaguchi", 131.4714, 34.1783, 3},
    {"Oki, Saigo", 133.3250, 36.2050, 3},
    {"Kochi", 133.5311, 33.5597, 4},
    {"Matsuyama", 132.7657, 33.8392, 4},
    {"Kobe", 135.1955, 34.6901, 5},
    {"Okayama", 133.9195, 34.6551, 5},
    {"Osaka", 135.5022, 34.6937, 6},
    {"Kyoto", 135.7681, 35.0116, 6},
    {"Nagoya", 136.9066, 35.1815, 7},
    {"Kanazawa", 136.6256, 36.5613, 7},
    {"Niigata", 139.0364, 37.9162, 8},
    {"Shizuoka", 138.3831, 34.9756, 8},
    {"Sado island", 138.37, 38.05, 8},
    {"Tokyo, Shinjuku", 139.7036, 35.6938, 9},
    {"Hachijojima", 139.79, 33.11, 9},
    {"Mito", 140.4468, 36.3418, 9},
    {"Sendai", 140.8719, 38.2682, 10},
    {"Aomori", 140.7400, 40.8244, 10},
    {"Hakodate", 140.7288, 41.7687, 11},
    {"Otaru", 140.9947, 43.1907, 11},
    {"Date", 140.8647, 42.4719, 11},
    {"Sapporo", 141.3544, 43.0621, 12},
    {"Asahikawa", 142.3650, 43.7706, 12},
    {"Tomakomai", 141.6056, 42.6341, 12},
    {"Wakkanai", 141.6733, 45.4156, 12},
    {"Kushiro", 144.3815, 42.9849, 13},
    {"Obihiro", 143.1963, 42.9239, 13},
    {"Kitami", 143.8961, 43.8030, 13},
    {"Nemuro", 145.5825, 43.3301, 13},
    {"Chichijima", 142.1918, 27.0944, 14},
    {"Iwoto", 141.32, 24.78, 14},
    {"Naha", 127.6809, 26.2124, 15},
    {"Kumejima", 126.80, 26.34, 15},
    {"Ishigaki", 124.1556, 24.3448, 16},
    {"Miyakojima", 125.2811, 24.8055, 16},
    {"Minami-Daito", 131.2394, 25.8286, 17},
    {"Okinotorishima", 136.08, 20.42, 18},
    {"Minamitorishima", 153.98, 24.29, 19},
};

}  // namespace dvtest
