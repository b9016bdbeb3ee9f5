// BView: one element of a window's view tree; a view owns its children.
#pragma once

#include <memory>
#include <vector>

#include "Handler.h"
#include "InterfaceDefs.h"

class BWindow;

namespace platform {
struct ViewSpec;
class ViewPeer;
}  // namespace platform

class BView : public BHandler {
 public:
  explicit BView(const char* name = nullptr);
  ~BView() override;
  BView(const BView&) = delete;
  BView& operator=(const BView&) = delete;

  // Takes ownership of `child`; a view already in a tree is refused.
  void AddChild(BView* child);
  // Gives the child back to the caller, who then owns it.
  bool RemoveChild(BView* child);
  int32 CountChildren() const { return static_cast<int32>(children_.size()); }
  BView* ChildAt(int32 index) const;

  BWindow* Window() const { return window_; }
  BView* Parent() const { return parent_; }

  // What the display needs to show this view; each kind of view fills in its own part.
  virtual void DescribeTo(platform::ViewSpec* desc) const;
  // The user operated the view (a click, or a toggle to `value`); called by the display on
  // its own thread (layer use).
  virtual void InputReceived(int32 value);

 protected:
  // The display's side of this view, while the view is in a window.
  platform::ViewPeer* Peer() const { return peer_.get(); }
  // Drops the display's side before a subclass's state goes, so no input reaches a
  // half-destroyed view.
  void ReleasePeer();

 private:
  friend class BWindow;
  void AttachTo(BWindow* window);
  void DetachFromWindow();

  BWindow* window_ = nullptr;
  BView* parent_ = nullptr;
  std::vector<BView*> children_;
  std::unique_ptr<platform::ViewPeer> peer_;
};
