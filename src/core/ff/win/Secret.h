// Secrets stored in settings files (proxy and login passwords), protected for the current user.
//
// A protected value is "dvsecret1:" followed by Base64 of a 24-byte nonce and the XSalsa20-Poly1305 box of the
// secret (libsodium crypto_secretbox), made with a 32-byte key that lives in a per-user key file of mode 0600 in a
// folder of mode 0700. The key file is created on the first protection. A stored value without the prefix is an old
// clear value: it reads as itself, and the caller writes it protected at its next save. Secrets are never logged or
// shown by these functions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ff::win {

/// The prefix that marks a protected value.
inline constexpr std::string_view kSecretPrefix = "dvsecret1:";

/// The per-user key file: $XDG_CONFIG_HOME/DorvaneBoring/secret.key, else $HOME/.config/DorvaneBoring/secret.key.
std::filesystem::path DefaultSecretKeyFile();

/// True when stored text carries the protection prefix.
bool IsProtectedSecret(std::string_view stored);

/// The protected form of a secret (an empty secret gives an empty value), or nothing when the key file cannot be
/// read or created.
std::optional<std::string> ProtectSecret(std::string_view secret,
                                         const std::filesystem::path& keyFile = DefaultSecretKeyFile());

/// The secret of a stored value: an unprefixed value is an old clear value and reads as itself; a prefixed value is
/// opened with the key file. Nothing when a prefixed value cannot be opened (another user's or a lost key, damaged
/// text): the secret is lost, and its clear form is never guessed.
std::optional<std::string> UnprotectSecret(std::string_view stored,
                                           const std::filesystem::path& keyFile = DefaultSecretKeyFile());

}  // namespace ff::win
