/*
 * Looks route names up in a constant table; returned references point into it.
 */
#include "config/routes/routes.h"

const std::map<std::string, std::string> routes = {
    {"login", "zorvik-login"},
    {"push", "send-data"},
};

const std::string& route_path(const std::string& name) { return routes.at(name); }
