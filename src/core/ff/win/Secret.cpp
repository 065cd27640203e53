#include "ff/win/Secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "ff/win/MessageBox.h"

namespace ff::win {

namespace fs = std::filesystem;

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Holds the key for one call and zeroes it on every return path, early failures included.
struct WipedKey {
  Key bytes{};
  ~WipedKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

bool ReadAll(int fd, unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    // End of file counts as failure too, so a file that shrank after the size check gives no
    // partial key.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

/// A key file that others may read, or a key folder that others may enter, is made private again (the file 0600;
/// the program's own key folder 0700), with a message; a folder of the user's choosing is only reported.
void TightenModes(int fd, const struct stat& st, const fs::path& keyFile) {
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && ::fchmod(fd, 0600) == 0) {
    ShowMessage("パスワードの暗号鍵のファイルを他のユーザーも読めたため、本人だけが読めるように変更しました。\n"
                "ファイル名=" + keyFile.string(),
                MessageKind::Exclamation);
  }
  const fs::path folder = keyFile.has_parent_path() ? keyFile.parent_path() : fs::path(".");
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0 || (dir.st_mode & 077) == 0 || dir.st_uid != ::geteuid()) return;
  std::error_code ec;
  const bool ownFolder = fs::equivalent(folder, DefaultSecretKeyFile().parent_path(), ec);
  if (ownFolder && ::chmod(folder.c_str(), 0700) == 0) {
    ShowMessage("パスワードの暗号鍵のフォルダーを他のユーザーも開けたため、本人だけが開けるように変更しました。\n"
                "フォルダ名=" + folder.string(),
                MessageKind::Exclamation);
  } else if (!ownFolder && (dir.st_mode & 022) != 0) {
    // Others could replace the key there: said, not changed, since the folder may hold other people's files.
    ShowMessage("パスワードの暗号鍵のフォルダーに他のユーザーも書き込めます。本人だけが書き込めるフォルダーに置いてください。\n"
                "フォルダ名=" + folder.string(),
                MessageKind::Exclamation);
  }
}

/// Reads an existing key file: a regular file (not a link) of exactly the key size.
bool LoadKey(const fs::path& keyFile, Key& key) {
  const int fd = ::open(keyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(key.size()) &&
            ReadAll(fd, key.data(), key.size());
  if (ok) TightenModes(fd, st, keyFile);
  ::close(fd);
  return ok;
}

/// Creates the key file with a fresh random key: written completely to a private temporary file, then linked into
/// place, so that a concurrent creator or a crash never leaves a short key. Another process's key wins a race.
bool CreateKey(const fs::path& keyFile, Key& key) {
  std::error_code ec;
  const fs::path folder = keyFile.parent_path();
  if (!folder.empty() && !fs::exists(folder, ec)) {
    fs::create_directories(folder.parent_path(), ec);
    // Only the last folder is made with mode 0700; one that already exists is accepted with the
    // mode it has.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::string pattern = keyFile.string() + ".newXXXXXX";
  const int fd = ::mkstemp(pattern.data());  // mode 0600
  if (fd < 0) return false;
  randombytes_buf(key.data(), key.size());
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  // link fails when the name already exists, where rename would replace the file and make values
  // sealed with the old key unreadable.
  const bool linked = ok && ::link(pattern.c_str(), keyFile.c_str()) == 0;
  ::unlink(pattern.c_str());
  if (linked) return true;
  return LoadKey(keyFile, key);
}

bool Init() { return sodium_init() >= 0; }

}  // namespace

fs::path DefaultSecretKeyFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : ".") / ".config";
  }
  return base / "DorvaneBoring" / "secret.key";
}

bool IsProtectedSecret(std::string_view stored) { return stored.starts_with(kSecretPrefix); }

std::optional<std::string> ProtectSecret(std::string_view secret, const fs::path& keyFile) {
  if (secret.empty()) return std::string();
  if (!Init()) return std::nullopt;
  WipedKey key;
  // A key file of the wrong size also leads to CreateKey, but its link fails on the existing name
  // and the reload fails again, so the file stays as it is.
  if (!LoadKey(keyFile, key.bytes) && !CreateKey(keyFile, key.bytes)) return std::nullopt;

  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size());
  randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), box.data(),
                        key.bytes.data());
  // The length counts a terminating zero: a 3-byte secret gives 24 + 16 + 3 = 43 bytes, hence 60
  // characters plus the zero, and 70 stored with the prefix.
  std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero
  return std::string(kSecretPrefix) + text;
}

std::optional<std::string> UnprotectSecret(std::string_view stored, const fs::path& keyFile) {
  if (!IsProtectedSecret(stored)) return std::string(stored);
  if (!Init()) return std::nullopt;
  const std::string_view text = stored.substr(kSecretPrefix.size());
  std::vector<unsigned char> box(text.size());
  std::size_t size = 0;
  // With no end pointer given, trailing characters that are not Base64 fail the decoding. The
  // 40-byte minimum keeps the subtractions below from wrapping; exactly 40 bytes hold an empty
  // secret.
  if (sodium_base642bin(box.data(), box.size(), text.data(), text.size(), nullptr, &size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      size < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  WipedKey key;
  if (!LoadKey(keyFile, key.bytes)) return std::nullopt;
  const std::size_t boxed = size - crypto_secretbox_NONCEBYTES;
  std::string secret(boxed - crypto_secretbox_MACBYTES, '\0');
  // The authentication tag is verified first, so a wrong key or altered text ends here without
  // yielding any plaintext.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()),
                                 box.data() + crypto_secretbox_NONCEBYTES, boxed, box.data(),
                                 key.bytes.data()) != 0) {
    return std::nullopt;
  }
  return secret;
}

}  // namespace ff::win
