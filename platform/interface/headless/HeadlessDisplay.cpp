// The display without a screen. Alerts stay open until scripting answers them.
#include "interface/headless/HeadlessDisplay.h"

namespace platform {
namespace {

class HeadlessView : public ViewPeer {
 public:
  void SetText(const std::string&) override {}
  void SetValue(int32) override {}
};

// Nothing to draw; where the window is, BWindow itself knows. Without a thread of its own,
// the engine reports a drop at once.
class HeadlessWindow : public WindowPeer {
 public:
  explicit HeadlessWindow(WindowEvents* events) : events_(events) {}
  void SetTitle(const std::string&) override {}
  void Show() override {}
  void Hide() override {}
  void MoveTo(int32, int32) override {}
  void ResizeTo(int32, int32) override {}
  bool GetFrame(BRect*) override { return false; }
  void UpdateIfNeeded() override {}
  void Drop(const std::vector<std::string>& paths) override { events_->Dropped(paths); }

 private:
  WindowEvents* events_;
};

class HeadlessAlert : public AlertPeer {};

class HeadlessDisplay : public Display {
 public:
  std::unique_ptr<WindowPeer> CreateWindow(const WindowSpec&, WindowEvents* events) override {
    return std::make_unique<HeadlessWindow>(events);
  }
  std::unique_ptr<ViewPeer> CreateView(WindowPeer*, ViewPeer*, const ViewSpec&,
                                       BView*) override {
    return std::make_unique<HeadlessView>();
  }
  std::unique_ptr<AlertPeer> CreateAlert(WindowPeer*, const AlertSpec&,
                                         AlertEvents*) override {
    return std::make_unique<HeadlessAlert>();
  }
  // One screen of a common size, so that places on and off it mean what they would.
  std::vector<BRect> Screens() override { return {BRect(0, 0, 1919, 1079)}; }
};

}  // namespace

std::unique_ptr<Display> make_headless_display(const ApplicationSpec&, std::string*) {
  return std::make_unique<HeadlessDisplay>();
}

}  // namespace platform
