// Shared pieces of the interface kit's tests: a window that notes what reaches it.
#pragma once

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MWindow.h"
#include "Message.h"
#include "TestSupport.h"

namespace kit_test {

// What a window saw; outlives the window, which deletes itself.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> events;
  std::thread::id window_thread;
  std::thread::id destructor_thread;
  BPoint last_left_top{-1, -1};
  std::vector<BMessage> messages;

  void note(const std::string& event) {
    std::lock_guard lock(mutex);
    events.push_back(event);
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return events;
  }
  bool saw(const std::string& event) {
    std::lock_guard lock(mutex);
    for (const auto& e : events)
      if (e == event) return true;
    return false;
  }
};

inline std::string code(uint32 what) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>(what >> shift);
  return text;
}

class RecordingWindow : public MWindow {
 public:
  RecordingWindow(std::shared_ptr<Journal> journal, const char* title = "Test",
                  BRect frame = BRect(100, 100, 101, 101))
      : MWindow(frame, title, B_TITLED_WINDOW, B_NOT_ZOOMABLE), journal_(std::move(journal)) {}

  ~RecordingWindow() override {
    std::lock_guard lock(journal_->mutex);
    journal_->destructor_thread = std::this_thread::get_id();
    journal_->last_left_top = Frame().LeftTop();
    journal_->events.push_back("destructor");
  }

  void MessageReceived(BMessage* message) override {
    {
      std::lock_guard lock(journal_->mutex);
      journal_->window_thread = std::this_thread::get_id();
      journal_->messages.push_back(*message);
    }
    journal_->note("message " + code(message->what));
    if (message->what == 'quit') {
      struct Sentinel {
        Journal* journal;
        ~Sentinel() { journal->note("stack released"); }
      } sentinel{journal_.get()};
      Quit();
      journal_->note("Quit returned");
    }
  }

 private:
  std::shared_ptr<Journal> journal_;
};

}  // namespace kit_test
