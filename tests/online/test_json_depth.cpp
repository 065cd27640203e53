/*
 * Checks that deeply nested outside JSON is turned away before it can exhaust the stack of a
 * recursive parser. Nested builds the bracket runs; the first test plants them in an otherwise
 * acceptable document for each reader, so that a refusal can only come from the depth. The second
 * pins the exact limit and what counts as nesting.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TempDir.h"
#include "online/JsonTree.h"
#include "online/KjMarkerJson.h"
#include "online/OnlineEnv.h"
#include "online/ProxyConfig.h"

namespace {

std::string Nested(std::size_t depth, const std::string& inner = "1") {
  std::string text(depth, '[');
  text += inner;
  text.append(depth, ']');
  return text;
}

}  // namespace

// Each reader of outside JSON gets text nested 300,000 deep, inside a value it would otherwise read: refused as
// malformed, the process still standing.
TEST(JsonDepth, DeeplyNestedInputIsRefusedByEveryReader) {
  const std::string deep = Nested(300000);
  // Objects are built as well as arrays, since a depth count that watched only square brackets
  // would let this text through.
  const std::string deepObject = [] {
    std::string t;
    for (int i = 0; i < 300000; ++i) t += "{\"a\":";
    t += "1";
    t.append(300000, '}');
    return t;
  }();
  struct Case {
    const char* name;
    // True when the reader accepted the text, judged by its status or by a value it must have
    // taken from it.
    std::function<bool(const std::string&)> readsAsValid;
  };
  dvtest::TempDir dir;
  const Case cases[] = {
      {"marker tile",
       [](const std::string& text) {
         online::KjMarkerTile tile;
         return online::ParseMarkerJson("{\"x\":" + text + ",\"data\":{\"values\":[]}}", 0, tile) == online::KjJsonStatus::Ok;
       }},
      {"marker info",
       [](const std::string& text) {
         return online::ParseMarkerInfo("{\"data\":{\"values\":{\"boring_xml_url\":1,\"x\":" + text + "}}}").xml;
       }},
      {"Proxy.json",
       [&](const std::string& text) {
         online::ProxyConfig config;
         return online::parseProxyConfig(config,
                                         "{\"UseProxyServer\":1,\"UseIeProxy\":0,\"UseAuth\":0,\"ServerConfig\":"
                                         "{\"ProxyServer\":\"p\",\"ProxyPort\":8080},\"AuthConfig\":{\"UserName\":\"u\","
                                         "\"PassWord\":\"\"},\"x\":" + text + "}",
                                         dir / "secret.key");
       }},
      {"Servers.json",
       [&](const std::string& text) {
         dvtest::WriteBytes(dir / "Servers.json", "{\"kunijiban\":\"http://127.0.0.1:1\",\"x\":" + text + "}");
         return online::LoadServerAddresses(dir.path()).kunijiban == "http://127.0.0.1:1";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.readsAsValid(Nested(3)));  // shallow nesting reads as before
    EXPECT_FALSE(c.readsAsValid(deep));
    EXPECT_FALSE(c.readsAsValid(deepObject));
  }
}

TEST(JsonDepth, BracketsInsideStringsDoNotCount) {
  // The escaped quote between the two runs is still part of the string: a scan that took it for
  // the end would count the 1,000 braces after it.
  const std::string inString = "{\"a\":\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"}";
  boost::property_tree::ptree tree;
  EXPECT_TRUE(online::ParseJsonTree(inString, tree));
  // The limit is inclusive: kMaxJsonDepth levels pass, one more fails.
  EXPECT_TRUE(online::JsonNestingWithin(Nested(online::kMaxJsonDepth)));
  EXPECT_FALSE(online::JsonNestingWithin(Nested(online::kMaxJsonDepth + 1)));
}
