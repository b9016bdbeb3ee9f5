// BWindow: a looper with a window on the display; input arrives as messages in its queue.
#include "Window.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "AppDefs.h"
#include "EntryRef.h"
#include "Errors.h"
#include "app/AppSession.h"
#include "app/QuitSignals.h"
#include "drop/Account.h"
#include "interface/Display.h"
#include "interface/DroppedEntries.h"
#include "interface/InterfaceRegistry.h"
#include "storage/LocalEntries.h"
#include "support/Diagnostics.h"

namespace {

// Screens are far smaller than this; a coordinate past it would wrap around on the display
// (X keeps 16 bits) or not fit an integer at all.
constexpr float kFarthest = 32767;

float on_screen(float value) { return std::clamp(value, -kFarthest, kFarthest); }
int32 pixels(float value) { return static_cast<int32>(std::lround(on_screen(value))); }

// Turns what the user does to the window on screen into messages for its queue.
class WindowInput : public platform::WindowEvents {
 public:
  explicit WindowInput(BWindow* window) : window_(window) {}

  void CloseRequested() override { window_->PostMessage(B_QUIT_REQUESTED); }

  void Dropped(const std::vector<std::string>& paths) override {
    BMessage message(B_SIMPLE_DATA);
    add_refs(paths, &message, nullptr);
    if (message.HasField("refs")) window_->PostMessage(&message);
  }

  // A paste without a file to walk is no drop: the window says so, the program sees nothing.
  void Pasted(const std::vector<std::string>& paths) override {
    BMessage message(B_SIMPLE_DATA);
    BMessage nothing(platform::drop::kNothingPasted);
    add_refs(paths, &message, &nothing);
    window_->PostMessage(message.HasField("refs") ? &message : &nothing);
  }

  void UndoRequested() override { window_->PostMessage(platform::drop::kUndoDrop); }

 private:
  // The references of `paths` that exist; the others under "gone" in `gone`.
  static void add_refs(const std::vector<std::string>& paths, BMessage* message, BMessage* gone) {
    for (const std::string& path : paths) {
      entry_ref ref;
      if (status_t status = storage_path::ref_for_existing(path.c_str(), &ref); status != B_OK) {
        platform::diag("BWindow: dropped entry \"%s\" left out: %s", path.c_str(),
                       status_text(status).c_str());
        if (gone != nullptr) gone->AddString("gone", path.c_str());
        continue;
      }
      message->AddRef("refs", &ref);
    }
  }

  BWindow* window_;
};

}  // namespace

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32)
    : BLooper(title),
      title_(title ? title : ""),
      frame_(frame),
      type_(type),
      flags_(flags),
      events_(std::make_unique<WindowInput>(this)) {
  platform::WindowSpec desc{frame_, title_, type_, flags_};
  peer_ = platform::Display::Get().CreateWindow(desc, events_.get());
  platform::register_window(this);
}

BWindow::~BWindow() {
  platform::unregister_window(this);
  ClosePeer();
  std::lock_guard lock(platform::interface_lock());
  for (BView* view : views_) {
    view->DetachFromWindow();
    delete view;
  }
  views_.clear();
}

void BWindow::Show() {
  bool appear = false;
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    appear = ++show_level_ == 1;
    start = !running_;
    running_ = true;
  }
  if (appear && peer_) peer_->Show();
  if (start) Run();
}

void BWindow::Hide() {
  // Read while still shown: the display forgets where a hidden window was.
  BRect now = Frame();
  bool vanish = false;
  {
    std::lock_guard lock(mutex_);
    vanish = show_level_-- == 1;
    if (vanish) frame_ = now;
  }
  if (vanish && peer_) peer_->Hide();
}

bool BWindow::IsHidden() const { return show_level_.load(std::memory_order_acquire) <= 0; }

void BWindow::Quit() {
  bool running;
  {
    std::lock_guard lock(mutex_);
    running = running_;
  }
  // From another thread the window's own thread closes it on its way out.
  if (IsLooperThread() || !running) ClosePeer();
  BLooper::Quit();
}

bool BWindow::QuitRequested() { return true; }

void BWindow::MessageReceived(BMessage* message) { BLooper::MessageReceived(message); }

void BWindow::DispatchMessage(BMessage* message, BHandler* target) {
  // What was dropped is offered to the window's export; noted before the walk takes the refs.
  if (message->what == B_SIMPLE_DATA) platform::remember_dropped(*message);
  // A drop is counted beside its walk; the layer's own drop commands stop there.
  std::optional<platform::drop::Notice> notice = platform::drop::window_message(
      this, message, [&] { BLooper::DispatchMessage(message, target); });
  if (!notice) return;
  if (peer_) peer_->Announce(notice->summary, notice->body);
  platform::app_session_notify(notice->summary, notice->body, std::move(notice->actions));
}

BRect BWindow::Frame() const {
  BRect frame;
  {
    std::lock_guard lock(mutex_);
    frame = frame_;
  }
  BRect real;
  if (peer_ && !IsHidden() && peer_->GetFrame(&real)) return real;
  return frame;
}

void BWindow::MoveTo(BPoint point) {
  // A place read from a damaged file must not send the window nowhere.
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
    platform::diag("BWindow::MoveTo: (%g, %g) is no place; the window stays", point.x, point.y);
    return;
  }
  point = BPoint(on_screen(point.x), on_screen(point.y));
  {
    std::lock_guard lock(mutex_);
    frame_.OffsetTo(point);
  }
  if (peer_) peer_->MoveTo(pixels(point.x), pixels(point.y));
}

void BWindow::MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }

void BWindow::ResizeTo(float width, float height) {
  if (!std::isfinite(width) || !std::isfinite(height)) return;
  width = std::clamp(width, 0.0f, kFarthest);
  height = std::clamp(height, 0.0f, kFarthest);
  {
    std::lock_guard lock(mutex_);
    frame_.right = frame_.left + width;
    frame_.bottom = frame_.top + height;
  }
  if (peer_) peer_->ResizeTo(pixels(width) + 1, pixels(height) + 1);
}

void BWindow::AddChild(BView* view) {
  if (view == nullptr) return;
  std::lock_guard lock(platform::interface_lock());
  if (view->Parent() != nullptr || view->Window() != nullptr) {
    platform::diag("BWindow::AddChild: view \"%s\" already has a parent", view->Name());
    return;
  }
  views_.push_back(view);
  view->AttachTo(this);
}

bool BWindow::RemoveChild(BView* view) {
  std::lock_guard lock(platform::interface_lock());
  auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return false;
  views_.erase(it);
  view->DetachFromWindow();
  return true;
}

BView* BWindow::ChildAt(int32 index) const {
  if (index < 0 || index >= CountChildren()) return nullptr;
  return views_[index];
}

void BWindow::UpdateIfNeeded() {
  if (peer_ && !IsHidden()) peer_->UpdateIfNeeded();
  // A window busy with a long piece of work calls this between its steps: the place where
  // a quit signal can end it without leaving a step half done.
  if (platform::quit_signal_pending() && IsLooperThread() && QuitRequested()) Quit();
}

const char* BWindow::Title() const {
  std::lock_guard lock(mutex_);
  return title_.c_str();
}

void BWindow::SetTitle(const char* title) {
  {
    std::lock_guard lock(mutex_);
    title_ = title ? title : "";
  }
  if (peer_) peer_->SetTitle(title ? title : "");
}

void BWindow::ClosePeer() {
  if (!peer_) return;
  BRect last = Frame();
  {
    std::lock_guard lock(mutex_);
    frame_ = last;
    show_level_ = 0;
  }
  // Gone from the display before the window object goes: no event can reach it after this.
  // The scripting side reads the peer under this lock.
  std::lock_guard lock(platform::interface_lock());
  peer_.reset();
}
