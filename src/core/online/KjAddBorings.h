// "KuniJiban から取得" of the boring-add dialog: download the XML files of the project's area from the KuniJiban
// service into a folder the user picks, import them as a group of online borings, and give them the markers' kinds
// and plane coordinates. The dialog supplies the user interface and the import through the interfaces below.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boring/BoringGroup.h"
#include "ff/win/Message.h"
#include "ff/win/Progress.h"
#include "online/KunijibanAgent.h"

namespace online {

/// The origin code of borings fetched from the online service.
inline constexpr std::int32_t kSourceKindOnline = 2;

/// Imports every boring exchange XML file of a folder as a new group.
class IBoringImporter {
 public:
  struct Result {
    CBoringGroup group;  ///< the borings read, each with the given sourceKind
    int failed = 0;      ///< files that could not be read as borings
  };
  virtual ~IBoringImporter() = default;
  virtual Result ImportFolder(const std::filesystem::path& folder, std::int32_t sourceKind) = 0;
};

/// The dialog's side of the flow.
class IKjAddUi {
 public:
  virtual ~IKjAddUi() = default;
  /// The folder dialog ("読み込み先の指定") starting at start (empty when none); nothing when cancelled.
  virtual std::optional<std::filesystem::path> ChooseFolder(const std::string& title,
                                                            const std::filesystem::path& start) = 0;
  /// Opens the progress window (title "実行中", with a cancel button); closed when the returned object goes.
  virtual std::unique_ptr<ff::win::IProgress> OpenProgress(const std::string& title) = 0;
  virtual ff::win::IMessageSink& Messages() = 0;
};

struct KjAddOutcome {
  bool ran = false;             ///< false when the area was missing or the folder dialog was cancelled
  std::filesystem::path folder; ///< the folder used, to remember for the next time
  CBoringGroup group;           ///< the imported borings with marker kinds and plane coordinates
  KjDownloadResult download;
  int failed = 0;  ///< files that could not be taken: not borings, plus those the import could not read
};

/// The one message that ends a download: what could not be fetched and why (the marker tiles, the files by name
/// with the server's answer, where the download stopped), the files of the folder that could not be read
/// (unreadable), the borings already there; empty when all went well.
std::string KjDownloadSummary(const KjDownloadResult& download, int unreadable);

/// Runs the flow. area: the project's area (north-west and south-east corners), nothing when it is not set; zone:
/// the site's plane rectangular zone; lastFolder: the folder used last by the dialog (offered when it still exists).
KjAddOutcome AddBoringsFromKunijiban(CKunijibanAgent& agent, const std::optional<KjArea>& area, std::uint32_t zone,
                                     const std::filesystem::path& lastFolder, IKjAddUi& ui,
                                     IBoringImporter& importer);

}  // namespace online
