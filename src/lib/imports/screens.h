#pragma once
// The registry through which the two windows open each other without naming each other.
#include <QMainWindow>
#include <QString>

#include <functional>
#include <map>
#include <memory>

#include "lib/imports/Params.h"

class ScreenRegistry {
 public:
  using Constructor = std::function<QMainWindow*(const Params&)>;

  explicit ScreenRegistry(std::map<QString, Constructor> entries) : entries_(std::move(entries)) {}

  // Constructs the window registered under `name`; throws std::out_of_range for an unknown name.
  QMainWindow* construct(const QString& name, const Params& params) const { return entries_.at(name)(params); }
  bool contains(const QString& name) const { return entries_.count(name) != 0; }

  // The same windows; `watch` sees each one right after its construction.
  ScreenRegistry watched(const std::function<void(QMainWindow*)>& watch) const {
    std::map<QString, Constructor> entries;
    for (const auto& [name, construct] : entries_) {
      entries[name] = [construct, watch](const Params& params) {
        QMainWindow* window = construct(params);
        watch(window);
        return window;
      };
    }
    return ScreenRegistry(std::move(entries));
  }
  std::size_t size() const { return entries_.size(); }

 private:
  std::map<QString, Constructor> entries_;
};

// Builds the registry with its two entries, "LoginScreen" and "DashboardScreen".
std::shared_ptr<const ScreenRegistry> get_screen();
