// BWindow: a window on screen with a thread of its own that runs its message loop.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "InterfaceDefs.h"
#include "Looper.h"
#include "Rect.h"
#include "View.h"

namespace platform {
class WindowPeer;
class WindowEvents;
}  // namespace platform

class BWindow : public BLooper {
 public:
  BWindow(BRect frame, const char* title, window_type type, uint32 flags,
          uint32 workspace = B_CURRENT_WORKSPACE);
  ~BWindow() override;

  // The first Show starts the window's thread. Show and Hide nest: the window is on
  // screen while there were at least as many Shows as Hides.
  virtual void Show();
  virtual void Hide();
  bool IsHidden() const;

  // On the window's own thread: closes it, deletes it, and does not return.
  // From another thread: waits until the window is gone.
  void Quit() override;
  bool QuitRequested() override;
  void MessageReceived(BMessage* message) override;
  // A drop (B_SIMPLE_DATA with "refs") ends with a desktop notification of what it did.
  void DispatchMessage(BMessage* message, BHandler* target) override;

  // Screen coordinates of the window's content; while shown, where it really is.
  BRect Frame() const;
  void MoveTo(BPoint point);
  void MoveTo(float x, float y);
  void ResizeTo(float width, float height);

  // Takes ownership of `view` and puts it in this window's view tree.
  void AddChild(BView* view);
  bool RemoveChild(BView* view);
  int32 CountChildren() const { return static_cast<int32>(views_.size()); }
  BView* ChildAt(int32 index) const;

  // Redraws what needs it, and returns once that is on screen.
  void UpdateIfNeeded();

  const char* Title() const;
  void SetTitle(const char* title);
  window_type Type() const { return type_; }
  uint32 Flags() const { return flags_; }

  // The display's side of the window (layer use).
  platform::WindowPeer* Peer() const { return peer_.get(); }
  // Where the display reports what the user does to the window (layer use).
  platform::WindowEvents* Events() const { return events_.get(); }

 private:
  void ClosePeer();

  mutable std::mutex mutex_;  // title and frame are read by the scripting side too
  std::string title_;
  BRect frame_;
  window_type type_;
  uint32 flags_;
  // Changed under mutex_; read without it by a walk between its steps.
  std::atomic<int32> show_level_{0};
  bool running_ = false;
  std::vector<BView*> views_;
  std::unique_ptr<platform::WindowEvents> events_;
  std::unique_ptr<platform::WindowPeer> peer_;
};
