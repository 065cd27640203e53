// The proxy settings dialog's rules and what its OK does, without the dialog itself.
#pragma once

#include <optional>
#include <string>

#include "ff/win/Message.h"
#include "online/OnlineEnv.h"
#include "online/ProxyConfig.h"

namespace online {

/// The dialog's fields as the user left them (texts UTF-8).
struct ProxyDialogFields {
  bool useProxy = false;
  bool useAuth = false;
  std::string address;
  std::string port;  ///< digits only, or empty
  std::string userName;
  std::string password;
};

enum class ProxyField { Address, Port, UserName };

struct ProxyDialogError {
  ProxyField field;   ///< the field that gets the focus
  std::string text;   ///< shown in a plain message box
};

/// The fields of a record, for opening the dialog (an empty port field for -1).
ProxyDialogFields FieldsFromProxy(const ProxyConfig& config);

/// The first problem that keeps OK from closing the dialog; checked only while the proxy is on: empty address,
/// empty port, then an empty user name while authentication is on. An empty password is accepted.
std::optional<ProxyDialogError> ValidateProxyFields(const ProxyDialogFields& fields);

/// The record a valid OK writes: the flags, UseIeProxy false, the texts, the port as a base-10 integer (-1 when
/// empty).
ProxyConfig ProxyFromFields(const ProxyDialogFields& fields);

/// What OK of the dialog does once programWide holds the new record: when it differs from the map agent's copy it is
/// saved to "Proxy.json"; a successful save is confirmed with an information message, the file is read back into
/// programWide and copied into agentCopy (a failed save shows nothing and leaves agentCopy). Then, changed or not,
/// the connectivity check runs; its result is the map agent's new online flag.
bool ApplyProxySettings(const OnlineEnv& env, ProxyConfig& programWide, ProxyConfig& agentCopy,
                        ff::win::IMessageSink& messages);

}  // namespace online
