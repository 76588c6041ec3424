// ControlArray: controls of one kind addressed by index, loaded and unloaded at run time
// (element controls, button bar pictures, tabs). Member 0 usually exists from the
// start and serves as the template of the others.
#pragma once

#include <functional>
#include <map>

class QWidget;

namespace qen::ui {

template <class Control>
class ControlArray {
 public:
  using Factory = std::function<Control*(int index)>;

  explicit ControlArray(Factory factory) : factory_(std::move(factory)) {}
  ControlArray(const ControlArray&) = delete;
  ControlArray& operator=(const ControlArray&) = delete;
  ~ControlArray() {
    for (auto& [index, control] : members_) {
      if (!control->parent()) delete control;
    }
  }

  // Loads a member (the factory makes it); an already loaded index is returned as is.
  Control* Load(int index) {
    if (auto it = members_.find(index); it != members_.end()) return it->second;
    Control* c = factory_(index);
    members_[index] = c;
    return c;
  }
  // Removes and deletes a member; unloading an absent index does nothing.
  void Unload(int index) {
    auto it = members_.find(index);
    if (it == members_.end()) return;
    delete it->second;
    members_.erase(it);
  }
  Control* operator()(int index) const {
    auto it = members_.find(index);
    return it == members_.end() ? nullptr : it->second;
  }
  bool exists(int index) const { return members_.count(index) != 0; }
  int Count() const { return static_cast<int>(members_.size()); }
  int LBound() const { return members_.empty() ? 0 : members_.begin()->first; }
  int UBound() const { return members_.empty() ? -1 : members_.rbegin()->first; }
  const std::map<int, Control*>& members() const { return members_; }

 private:
  Factory factory_;
  std::map<int, Control*> members_;
};

}  // namespace qen::ui
