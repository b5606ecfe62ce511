#pragma once
// Shared records looked up by their type, owned for the life of the process.
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace brinmor::shell {

class StateTable {
 public:
  template <typename T>
  void manage(std::shared_ptr<T> record) {
    records_[std::type_index(typeid(T))] = std::move(record);
  }

  template <typename T>
  std::shared_ptr<T> get() const {
    const auto found = records_.find(std::type_index(typeid(T)));
    if (found == records_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> records_;
};

}  // namespace brinmor::shell
