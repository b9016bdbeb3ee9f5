// MGroup: a row or column of layout views; it owns its children.
#pragma once

#include <type_traits>

#include "MView.h"
#include "View.h"

class MGroup : public MView, public BView {
 public:
  explicit MGroup(orientation direction);
  MGroup(orientation direction, const minimax& constraint);
  ~MGroup() override;

  orientation Orientation() const { return orientation_; }
  // Adds a layout view that is also a platform view; the group owns it from then on.
  void AddKid(MView* kid);

  void DescribeTo(platform::ViewSpec* desc) const override;

 protected:
  // Children as the constructors take them: views until the first null pointer.
  template <typename... Kids>
  void AddKids(Kids... kids) {
    bool open = true;
    (TakeKid(open, kids), ...);
  }

 private:
  void TakeKid(bool& open, MView* kid);
  // The list's end: NULL or nullptr.
  template <typename T>
    requires(std::is_integral_v<T> || std::is_null_pointer_v<T>)
  void TakeKid(bool& open, T) {
    open = false;
  }

  orientation orientation_;
};
