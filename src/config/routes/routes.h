#pragma once
// The service's routes: route name -> path under base_url + "api/v1/".
#include <map>
#include <string>

extern const std::map<std::string, std::string> routes;

// The path of a route; throws std::out_of_range for a name that is not in the table.
const std::string& route_path(const std::string& name);
