// "Proxy.json" as it may be found in the program folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "online/ProxyConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  online::ProxyConfig config;
  online::parseProxyConfig(config, std::string(reinterpret_cast<const char*>(data), size), "/nonexistent/secret.key");
  return 0;
}
