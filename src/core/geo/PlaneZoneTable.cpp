#include "geo/PlaneZoneTable.h"

#include "ff/Text.h"
#include "geo/LatLon.h"

namespace Geo {

namespace {

// The 19 zones as published for the Japanese plane rectangular coordinate system (origins on GRS80), with the
// regions each zone applies to as the zone dialog shows them. Zones 1..10 are labelled with the single Roman-numeral
// characters U+2160..U+2169; 11..19 with ASCII letters (single characters exist only up to XII, so all of 11..19 are
// written alike).
constexpr PlaneZone kZones[kPlaneZoneCount] = {
    {1, "Ⅰ", 129.5, 33.0,  // 129°30′ E, 33°00′ N
     "長崎県　鹿児島県のうち北方北緯32度南方北緯27度西方東経128度18分東方東経130度を境界線とする区域内（奄美群島は東経130度13分までを含む。)にあるすべての島、小島、環礁及び岩礁"},
    {2, "Ⅱ", 131.0, 33.0,  // 131°00′ E, 33°00′ N
     "福岡県　佐賀県　熊本県　大分県　宮崎県　鹿児島県（I系に規定する区域を除く。)"},
    {3, "Ⅲ", 132.16666666666666, 36.0,  // 132°10′ E, 36°00′ N
     "山口県　島根県　広島県"},
    {4, "Ⅳ", 133.5, 33.0,  // 133°30′ E, 33°00′ N
     "香川県　愛媛県　徳島県　高知県"},
    {5, "Ⅴ", 134.33333333333334, 36.0,  // 134°20′ E, 36°00′ N
     "兵庫県　鳥取県　岡山県"},
    {6, "Ⅵ", 136.0, 36.0,  // 136°00′ E, 36°00′ N
     "京都府　大阪府　福井県　滋賀県　三重県　奈良県 和歌山県"},
    {7, "Ⅶ", 137.16666666666666, 36.0,  // 137°10′ E, 36°00′ N
     "石川県　富山県　岐阜県　愛知県"},
    {8, "Ⅷ", 138.5, 36.0,  // 138°30′ E, 36°00′ N
     "新潟県　長野県　山梨県　静岡県"},
    {9, "Ⅸ", 139.83333333333334, 36.0,  // 139°50′ E, 36°00′ N
     "東京都（XIV系、XVIII系及びXIX系に規定する区域を除く。)　福島県　栃木県　茨城県　埼玉県 千葉県 群馬県　神奈川県"},
    {10, "Ⅹ", 140.83333333333334, 40.0,  // 140°50′ E, 40°00′ N
     "青森県　秋田県　山形県　岩手県　宮城県"},
    {11, "XI", 140.25, 44.0,  // 140°15′ E, 44°00′ N
     "小樽市　函館市　伊達市　北斗市　北海道後志総合振興局の所管区域　北海道胆振総合振興局の所管区域のうち豊浦町、壮瞥町及び洞爺湖町　北海道渡島総合振興局の所管区域　北海道檜山振興局の所管区域"},
    {12, "XII", 142.25, 44.0,  // 142°15′ E, 44°00′ N
     "北海道（XI系及びXIII系に規定する区域を除く。）"},
    {13, "XIII", 144.25, 44.0,  // 144°15′ E, 44°00′ N
     "北見市　帯広市　釧路市　網走市　根室市　北海道オホーツク総合振興局の所管区域のうち美幌町、津別町、斜里町、清里町、小清水町、訓子府町、置戸町、佐呂間町及び大空町　北海道十勝総合振興局の所管区域　北海道釧路総合振興局の所管区域　北海道根室振興局の所管区域"},
    {14, "XIV", 142.0, 26.0,  // 142°00′ E, 26°00′ N
     "東京都のうち北緯28度から南であり、かつ東経140度30分から東であり東経143度から西である区域"},
    {15, "XV", 127.5, 26.0,  // 127°30′ E, 26°00′ N
     "沖縄県のうち東経126度から東であり、かつ東経130度から西である区域"},
    {16, "XVI", 124.0, 26.0,  // 124°00′ E, 26°00′ N
     "沖縄県のうち東経126度から西である区域"},
    {17, "XVII", 131.0, 26.0,  // 131°00′ E, 26°00′ N
     "沖縄県のうち東経130度から東である区域"},
    {18, "XVIII", 136.0, 20.0,  // 136°00′ E, 20°00′ N
     "東京都のうち北緯28度から南であり、かつ東経140度30分から西である区域"},
    {19, "XIX", 154.0, 26.0,  // 154°00′ E, 26°00′ N
     "東京都のうち北緯28度から南であり、かつ東経143度から東である区域"},
};

}  // namespace

const PlaneZone* FindPlaneZone(std::uint32_t zone) {
  if (zone < 1 || zone > kPlaneZoneCount) return nullptr;
  return &kZones[zone - 1];
}

std::span<const PlaneZone> PlaneZoneTable() { return kZones; }

std::string zoneLabel(std::uint32_t zone) {
  const PlaneZone* row = FindPlaneZone(zone);
  if (row == nullptr) return {};
  return std::string(row->roman) + "(" + std::to_string(zone) + ")";
}

std::string ZoneOriginText(double degrees) {
  const DmsParts parts = CLatLon::PartsOf(CLatLon::PackDegrees(degrees));
  if (ff::IsMissing(parts.degrees)) return {};
  return ff::Format("%d度%d分%.0f秒", parts.degrees, parts.minutes, parts.seconds);
}

}  // namespace Geo
