#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "internal/bridge/operation.h"

namespace calyra {
class App;
}

namespace calyra::bridge {

// Operation name → handler. Built once before the page runs, then only read.
using Table = std::map<std::string, Handler, std::less<>>;

// Adds `method` of `target` under `name`.
template <class T, class R, class... A>
void addOperation(Table& table, const std::string& name, const std::shared_ptr<T>& target,
                  R (T::*method)(A...)) {
  table.insert_or_assign(name, bindMethod(name, target, method));
}

// Every public operation of the application object, by name.
Table appTable(const std::shared_ptr<App>& app);

}  // namespace calyra::bridge
