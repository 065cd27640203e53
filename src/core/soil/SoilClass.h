// The one classification of a boring layer: its soil type and how that type was found. Every view that draws,
// lists or writes a layer's type (log sheet, section graph and its pictures and DXF, 3D columns, GeoPackage,
// drafts by soil type, the export's count of estimated layers) asks ClassifySoil, so one layer is one type
// everywhere.
//
// The order:
//  1. the soil name table (SoilName.csv), the name folded first (FoldSoilName) on both sides;
//  2. the file's symbol (土質記号), when the type table has the type it gives (SymbolSoilType);
//  3. keywords of the name, when the type table has the type they give (KeywordSoilType);
//  4. unknown: no type, drawn white.
// Types found by 2 or 3 are estimates and are marked where they are drawn (IsEstimated).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CSoilSetting;

/// How a layer's soil type was found.
enum class SoilTypeFound : std::uint8_t {
  Table,    ///< the soil name table holds the (folded) name
  Symbol,   ///< the file's soil symbol
  Keyword,  ///< words of the name
  Unknown,  ///< nothing matched, or the type found is not in the type table
};

/// A layer's soil type and how it was found; the type is "" exactly when found is Unknown.
struct SoilClass {
  std::string type;
  SoilTypeFound found = SoilTypeFound::Unknown;

  /// True for a type estimated from the symbol or the name's words (not the table's).
  bool IsEstimated() const { return found == SoilTypeFound::Symbol || found == SoilTypeFound::Keyword; }
  bool operator==(const SoilClass&) const = default;
};

/// The soil type and how it was found of a layer named soilName with the file's symbol (either may be empty).
SoilClass ClassifySoil(const CSoilSetting& soils, std::string_view soilName, std::string_view symbol);

/// How a type was found, for users: "対応表", "土質記号", "キーワード", "不明".
const char* SoilTypeFoundText(SoilTypeFound found);
/// The same as a short ASCII code for files and the command line: "table", "symbol", "keyword", "unknown".
const char* SoilTypeFoundCode(SoilTypeFound found);

/// The legend text of an estimated type.
inline constexpr const char* kEstimatedMark = "推定";

/// The key a soil name is looked up by: full-width ASCII and the ideographic space to ASCII, half-width katakana to
/// full-width, ASCII letters lower-cased, spaces removed, the separators "、", "，" and "," as ",", and the okurigana
/// variants 混り and 交り as 混じり and 交じり. The file's own text stays what the user reads.
std::string FoldSoilName(std::string_view soilName);

/// The type a soil symbol gives, "" when it says nothing:
///  - a capital followed by lower-case letters is a rock symbol (Gr, Gd, Gn, Sh, Ss, Ms, Cg, An, Ba, Tf, …) 岩,
///    except the soil symbols written that way: Pt and Mk 有機質土, Fm and Wa 盛土, Tl (talus; left to the name);
///  - otherwise the engineering soil symbol by its leading letters, modifiers after it ignored: FS, MS, CS (fine,
///    medium, coarse sand) 砂質土; WR, MR, HR, SR (weathered, medium-hard, hard, soft rock) 岩; PT or O 有機質土;
///    V 火山灰質土; B alone (boulders) 礫質土; B with more letters (BS) or F (FI) 盛土; G 礫質土; S 砂質土; M or C
///    粘性土; R or W 岩; a symbol written in lower case alone is read in capitals;
///  - codes of digits, lower case before capitals ("vwI"), and text that is not a symbol, say nothing.
/// Of two symbols ("CS/MS", "S・M", "B_BS", "G、S") the first counts.
std::string SymbolSoilType(std::string_view symbol);

/// The type the words of a soil name give (the name folded first), "" when none matches, first match:
///  1. fill and topsoil words anywhere in the name: 盛土, 埋土, 客土 盛土; 表土 表土;
///  2. organic words: 腐植, 泥炭, 有機, ピート 有機質土;
///  3. volcanic words: 火山灰, ローム, 軽石, スコリア, シラス, しらす 火山灰質土;
///  4. the principal word, the one of these that ends last in the name (Japanese soil names end with it: 礫混じり砂
///     is sand, 砂岩 rock): 岩 岩; 礫, 砂利, 玉石 礫質土; 砂 砂質土; 粘土, シルト, 粘性 粘性土.
std::string KeywordSoilType(std::string_view soilName);
