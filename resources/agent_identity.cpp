// Writes agent.json, the application's identity and default MCP port for
// agents that read the installation folder, from the values the program uses.
#include <iostream>

#include "config/app_context.hpp"
#include "json/json_text.hpp"
#include "lib/launch_options.hpp"

int main() {
  const brinmor::config::AppContext identity;
  brinmor::json::Value record = brinmor::json::Value::object();
  record["name"] = identity.product_name;
  record["package"] = identity.package_name;
  record["identifier"] = identity.identifier;
  record["version"] = identity.version;
  record["default_port"] = brinmor::kDefaultMcpPort;
  std::cout << brinmor::json::write(record) << '\n';
  return std::cout.good() ? 0 : 1;
}
