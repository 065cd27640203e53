// Helpers of the loader tests: model files in a temporary folder, loading them, and recording messages.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "DvLoader.h"
#include "LoaderState.h"
#include "Messages.h"
#include "ModelWriter.h"
#include "TempDir.h"

namespace dvtest {

/// Messages shown while it lives, instead of standard error.
class MessageRecorder {
 public:
  MessageRecorder() { previous_ = dvl::SetMessageSink(&Record); Messages().clear(); }
  ~MessageRecorder() { dvl::SetMessageSink(previous_); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  static std::vector<std::wstring>& Messages() {
    static std::vector<std::wstring> messages;
    return messages;
  }

 private:
  static void Record(const wchar_t* text) { Messages().emplace_back(text); }
  dvl::MessageSink previous_;
};

/// Writes bytes to a model file and loads it; the temporary folder lives as long as the object.
class ModelFile {
 public:
  explicit ModelFile(const std::string& bytes) : path_(dir_ / "model.dvm") { WriteBytes(path_, bytes); }
  const std::filesystem::path& path() const { return path_; }
  dvl::LoadResult Load(bool showMessages = false) const { return dvl::LoadModel(path_.wstring().c_str(), showMessages); }
  int LoadData(int showMessages = 0) const { return DV_LoadData(path_.wstring().c_str(), showMessages); }

 private:
  TempDir dir_;
  std::filesystem::path path_;
};

inline dvl::model::LoadedModel& Loaded() { return *dvl::State().model; }

}  // namespace dvtest
