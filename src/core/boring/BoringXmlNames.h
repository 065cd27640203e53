// Element and attribute names of the boring exchange XML format that both of its readers use: the boring record's
// header and full reads (BoringXml.cpp) and the boring log's reader (BoringLog.cpp).
#pragma once

namespace boringxml {

// Title information.
inline constexpr const char* kDtdVersion = "DTD_version";
inline constexpr const char* kName = "ボーリング名";
inline constexpr const char* kSurveyName = "調査名";
inline constexpr const char* kLonD = "経度_度";
inline constexpr const char* kLonM = "経度_分";
inline constexpr const char* kLonS = "経度_秒";
inline constexpr const char* kLatD = "緯度_度";
inline constexpr const char* kLatM = "緯度_分";
inline constexpr const char* kLatS = "緯度_秒";
inline constexpr const char* kElevation = "孔口標高";
inline constexpr const char* kLengthOld = "総掘進長";  ///< total length up to format 3
inline constexpr const char* kLengthNew = "総削孔長";  ///< total length from format 4.0
inline constexpr const char* kStart = "調査期間_開始年月日";
inline constexpr const char* kEnd = "調査期間_終了年月日";

// Layers: 2.x 土質岩種区分, 3.00 岩石土区分, 4.00 工学的地質区分名現場土質名.
inline constexpr const char* kSoilBottom = "土質岩種区分_下端深度";
inline constexpr const char* kSoil1 = "土質岩種区分_土質岩種区分1";
inline constexpr const char* kSoil2 = "土質岩種区分_土質岩種区分2";
inline constexpr const char* kRockBottom = "岩石土区分_下端深度";
inline constexpr const char* kRockName = "岩石土区分_岩石土名";
inline constexpr const char* kGeoBottom = "工学的地質区分名現場土質名_下端深度";
inline constexpr const char* kGeoName = "工学的地質区分名現場土質名_工学的地質区分名現場土質名";

// Colours, ground water, penetration tests.
inline constexpr const char* kColorBottom = "色調_下端深度";
inline constexpr const char* kColorName = "色調_色調名";
inline constexpr const char* kWater = "孔内水位_孔内水位";
inline constexpr const char* kSptDepth = "標準貫入試験_開始深度";
inline constexpr const char* kSptTotalBlows = "標準貫入試験_合計打撃回数";
inline constexpr const char* kSptTotalPenetration = "標準貫入試験_合計貫入量";

}  // namespace boringxml
