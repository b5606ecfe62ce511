// Writes agent.json, the application's identity and default MCP port for
// agents that read the installation folder, from the values the program uses.
#include <iostream>
#include <string>

#include "json/json_text.hpp"
#include "resources/identity.hpp"
#include "resources/texts.hpp"

int main() {
  using namespace brinmor;
  json::Value record = json::Value::object();
  record["name"] = std::string(identity::kProductName);
  record["package"] = std::string(identity::kPackageName);
  record["identifier"] = std::string(identity::kIdentifier);
  record["version"] = std::string(texts::kVersion);
  record["default_port"] = identity::kDefaultMcpPort;
  std::cout << json::write(record) << '\n';
  return std::cout.good() ? 0 : 1;
}
