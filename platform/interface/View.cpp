// BView: the view tree, and the display's side of each view while it is in a window.
#include "View.h"

#include <algorithm>
#include <mutex>

#include "Window.h"
#include "interface/Display.h"
#include "interface/InterfaceRegistry.h"
#include "support/Diagnostics.h"

BView::BView(const char* name) : BHandler(name) {}

// A view owns its children and deletes them first, so their peers go before the one they sit in.
BView::~BView() {
  std::lock_guard lock(platform::interface_lock());
  for (BView* child : children_) {
    child->parent_ = nullptr;
    delete child;
  }
  children_.clear();
  ReleasePeer();
}

void BView::AddChild(BView* child) {
  if (child == nullptr) return;
  std::lock_guard lock(platform::interface_lock());
  // Also refuses a top-level view of a window, which has a window but no parent. A refused child
  // stays the caller's.
  if (child->parent_ != nullptr || child->window_ != nullptr || child == this) {
    platform::diag("BView::AddChild: view \"%s\" already has a parent", child->Name());
    return;
  }
  children_.push_back(child);
  child->parent_ = this;
  if (window_ != nullptr) child->AttachTo(window_);
}

// Hands the child back undeleted: the caller owns it from here. Null or a view that is no direct
// child gives false.
bool BView::RemoveChild(BView* child) {
  std::lock_guard lock(platform::interface_lock());
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return false;
  children_.erase(it);
  child->DetachFromWindow();
  child->parent_ = nullptr;
  return true;
}

BView* BView::ChildAt(int32 index) const {
  if (index < 0 || index >= CountChildren()) return nullptr;
  return children_[index];
}

void BView::DescribeTo(platform::ViewSpec* desc) const {
  desc->kind = platform::ViewSpec::Kind::kPlain;
}

void BView::InputReceived(int32) {}

void BView::ReleasePeer() { peer_.reset(); }

// Parents go before children: CreateView is given the parent's peer, which must exist by then. In
// a window without a peer, window_ is still set but no peers are made.
void BView::AttachTo(BWindow* window) {
  window_ = window;
  if (window->Peer() != nullptr) {
    platform::ViewSpec desc;
    DescribeTo(&desc);
    peer_ = platform::Display::Get().CreateView(window->Peer(),
                                                parent_ ? parent_->Peer() : nullptr, desc, this);
  }
  for (BView* child : children_) child->AttachTo(window);
}

// The reverse of AttachTo: children let go of their peers before this view does.
void BView::DetachFromWindow() {
  for (BView* child : children_) child->DetachFromWindow();
  ReleasePeer();
  window_ = nullptr;
}
