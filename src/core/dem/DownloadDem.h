// The download of GSI elevation files through the external downloader: "request.xml" in the downloader's folder
// lists the secondary squares of the area, the mesh size, the download folder, the proxy and the GSI login; the
// downloader fetches the files and writes "result.txt" ("OK" on its first line on success).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dem/ExtractDem.h"

/// The content of "request.xml".
class CMpRequestXml {
 public:
  std::vector<std::string> meshCodes;  ///< distinct secondary squares, "pppp-ss"
  std::int32_t meshSize = 5;           ///< 1, 5 or 10 metres
  std::string dlFolder;                ///< download folder, with a trailing separator
  std::string loginId;
  std::string loginPassword;

  void Reset() { *this = CMpRequestXml(); }
  bool Equals(const CMpRequestXml& o) const {
    return meshCodes == o.meshCodes && meshSize == o.meshSize && dlFolder == o.dlFolder && loginId == o.loginId &&
           loginPassword == o.loginPassword;
  }
};

class CMpDownloadDem {
 public:
  /// Name of the downloader's folder in the program folder, and of its executable there.
  static constexpr const char* kFolder = "GridPuller";
#ifdef _WIN32
  static constexpr const char* kProgram = "GridPuller.exe";
#else
  static constexpr const char* kProgram = "GridPuller";
#endif

  CMpRequestXml request;
  bool cancelled = false;  ///< the last Download ended because the user cancelled the wait

  /// Fills the request: the squares of the area (when set), the mesh size, the folder and the login.
  void BuildRequest(const CPrmArea& area, double meshSize, const std::filesystem::path& downloadFolder,
                    const DemEnvironment& env);
  /// The request as the XML document the downloader reads (Shift_JIS).
  bool WriteRequestXml(const std::filesystem::path& path, const DemProxy& proxy) const;
  /// Builds and writes the request, runs the downloader and waits for it, and reads its result. The request file,
  /// which holds passwords, is readable by the user only and is deleted when the downloader has ended. While it
  /// waits, env.progress (when given) says so with the seconds waited, and its cancel ends the downloader (asked
  /// first, killed after the runner's grace time): false without a message, cancelled set.
  bool Download(const std::filesystem::path& downloadFolder, const CManagerDoc& doc, const DemEnvironment& env);
};
