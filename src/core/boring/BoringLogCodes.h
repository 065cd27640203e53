// The code tables of the boring log: what the codes of 相対密度, 相対稠度 and the ground water readings mean. A file
// gives each value as a code and a text; the text wins where given (a text that is a bare number is a code written
// in the wrong element and says nothing), else the code's meaning; a code of 0, an empty one or an unknown one says
// nothing ("").
#pragma once

#include <string>
#include <string_view>

namespace logcodes {

/// 相対密度: 1 非常に緩い, 2 緩い, 3 中ぐらい, 4 密な, 5 非常に密な, 9 その他.
std::string DensityText(std::string_view code, std::string_view text);
/// 相対稠度: 1 軟らかい, 2 中位, 3 硬い, 4 非常に硬い, 5 固結した, 9 その他.
std::string ConsistencyText(std::string_view code, std::string_view text);
/// When a water level was read (掘削状況, 削孔状況 from format 4.0): 1 作業開始時, 2 作業中, 3 作業終了時, 4 掘削完了後,
/// 9 その他/不明.
std::string WaterStateText(std::string_view code, std::string_view text);
/// The kind of a water level (水位種別): the file's remark, else the meaning of the codes the files pair with their
/// remarks (12 清水位、不圧); other codes say nothing.
std::string WaterKindText(std::string_view code, std::string_view text);

}  // namespace logcodes
