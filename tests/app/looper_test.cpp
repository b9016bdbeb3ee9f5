// BLooper: a thread of its own that handles copies of posted messages in order, and ends
// by deleting itself on that thread.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Looper.h"
#include "TestSupport.h"

namespace {

// What a looper saw and did, kept outside it so that it can be read after the looper is gone.
struct Record {
  std::mutex mutex;
  std::vector<int32> values;        // the "value" field of each message, in handling order
  std::vector<bool> on_own_thread;  // IsLooperThread() held and CurrentMessage() matched
  int quit_requests = 0;
  bool destroyed = false;
  bool destroyed_on_own_thread = false;  // where the messages were handled, and IsLooperThread
  std::thread::id handler_thread;
  int guards_destroyed = 0;
  bool guard_gone_before_looper = false;
  bool reached_after_quit = false;

  size_t count() {
    std::lock_guard lock(mutex);
    return values.size();
  }
  bool is_destroyed() {
    std::lock_guard lock(mutex);
    return destroyed;
  }
};

// An object on the handler's stack: unwinding must release it before the looper goes.
struct Guard {
  explicit Guard(Record* record) : record_(record) {}
  ~Guard() {
    std::lock_guard lock(record_->mutex);
    ++record_->guards_destroyed;
    record_->guard_gone_before_looper = !record_->destroyed;
  }
  Record* record_;
};

class TestLooper : public BLooper {
 public:
  explicit TestLooper(Record* record) : BLooper("test looper"), record_(record) {}
  ~TestLooper() override {
    std::lock_guard lock(record_->mutex);
    record_->destroyed = true;
    record_->destroyed_on_own_thread =
        IsLooperThread() && std::this_thread::get_id() == record_->handler_thread;
  }

  void MessageReceived(BMessage* message) override {
    int32 value = -1;
    message->FindInt32("value", &value);
    {
      std::lock_guard lock(record_->mutex);
      record_->values.push_back(value);
      record_->handler_thread = std::this_thread::get_id();
      record_->on_own_thread.push_back(IsLooperThread() && CurrentMessage() == message);
    }
    if (message->what == 'quit') {
      Guard guard(record_);
      Quit();
      std::lock_guard lock(record_->mutex);
      record_->reached_after_quit = true;
    }
  }

  bool QuitRequested() override {
    std::lock_guard lock(record_->mutex);
    ++record_->quit_requests;
    return allow_quit;
  }

  std::atomic<bool> allow_quit{true};

 private:
  Record* record_;
};

BMessage numbered(int32 value, uint32 what = 'num ') {
  BMessage message(what);
  message.AddInt32("value", value);
  return message;
}

TEST(Looper, HandlesCopiesInOrderOnItsOwnThreadIncludingThosePostedBeforeRun) {
  Record record;
  auto* looper = new TestLooper(&record);
  for (int32 i = 0; i < 3; ++i) {
    BMessage message = numbered(i);
    ASSERT_EQ(looper->PostMessage(&message), B_OK);
    // The looper holds its own copy: what the caller does to its message afterwards is its own.
    message.RemoveName("value");
    message.AddInt32("value", 100);
  }
  EXPECT_EQ(looper->Thread(), B_ERROR);
  const thread_id thread = looper->Run();
  EXPECT_GT(thread, 0);
  EXPECT_EQ(looper->Thread(), thread);
  EXPECT_FALSE(looper->IsLooperThread());
  EXPECT_EQ(looper->CurrentMessage(), nullptr);
  for (int32 i = 3; i < 6; ++i) {
    BMessage message = numbered(i);
    looper->PostMessage(&message);
  }
  ASSERT_TRUE(test_support::wait_until([&] { return record.count() == 6; }));
  looper->Quit();

  std::lock_guard lock(record.mutex);
  EXPECT_EQ(record.values, (std::vector<int32>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(record.on_own_thread, std::vector<bool>(6, true));
}

TEST(Looper, KeepsEachSendersOrderWhenManyThreadsPost) {
  constexpr int kThreads = 4;
  constexpr int32 kEach = 200;
  Record record;
  auto* looper = new TestLooper(&record);
  looper->Run();
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([looper, t] {
      for (int32 i = 0; i < kEach; ++i) {
        BMessage message = numbered(t * kEach + i);
        looper->PostMessage(&message);
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  ASSERT_TRUE(test_support::wait_until([&] { return record.count() == kThreads * kEach; }));
  looper->Quit();

  std::lock_guard lock(record.mutex);
  std::vector<int32> last(kThreads, -1);
  for (const int32 value : record.values) {
    const int t = value / kEach;
    EXPECT_GT(value, last[t]) << "sender " << t << " out of order";
    last[t] = value;
  }
}

TEST(Looper, RefusedQuitRequestKeepsItRunning) {
  Record record;
  auto* looper = new TestLooper(&record);
  looper->allow_quit = false;
  looper->Run();
  looper->PostMessage(B_QUIT_REQUESTED);
  BMessage after = numbered(1);
  looper->PostMessage(&after);
  ASSERT_TRUE(test_support::wait_until([&] { return record.count() == 1; }));
  {
    std::lock_guard lock(record.mutex);
    EXPECT_EQ(record.quit_requests, 1);
    EXPECT_FALSE(record.destroyed);
    EXPECT_EQ(record.values, std::vector<int32>{1});  // the request itself never reached MessageReceived
  }
  looper->allow_quit = true;
  looper->PostMessage(B_QUIT_REQUESTED);
  ASSERT_TRUE(test_support::wait_until([&] { return record.is_destroyed(); }));
  std::lock_guard lock(record.mutex);
  EXPECT_EQ(record.quit_requests, 2);
  EXPECT_TRUE(record.destroyed_on_own_thread);
}

TEST(Looper, DefaultQuitRequestedEndsItOnItsOwnThread) {
  // Keeps the platform's QuitRequested: only the destructor is its own.
  struct PlainLooper : BLooper {
    explicit PlainLooper(Record* record) : record_(record) {}
    ~PlainLooper() override {
      std::lock_guard lock(record_->mutex);
      record_->destroyed = true;
      record_->destroyed_on_own_thread = IsLooperThread();
    }
    Record* record_;
  };
  Record record;
  auto* looper = new PlainLooper(&record);
  looper->Run();
  std::thread([looper] { looper->PostMessage(B_QUIT_REQUESTED); }).join();
  ASSERT_TRUE(test_support::wait_until([&] { return record.is_destroyed(); }));
  std::lock_guard lock(record.mutex);
  EXPECT_TRUE(record.destroyed_on_own_thread);
}

TEST(Looper, QuitOnItsOwnThreadUnwindsThenDeletesItThere) {
  Record record;
  auto* looper = new TestLooper(&record);
  // Both before Run: once the first is handled the looper may be gone.
  BMessage quit = numbered(7, 'quit');
  looper->PostMessage(&quit);
  BMessage never = numbered(8);
  looper->PostMessage(&never);
  looper->Run();
  ASSERT_TRUE(test_support::wait_until([&] { return record.is_destroyed(); }));

  std::lock_guard lock(record.mutex);
  EXPECT_EQ(record.guards_destroyed, 1);
  EXPECT_TRUE(record.guard_gone_before_looper);
  EXPECT_FALSE(record.reached_after_quit);
  EXPECT_TRUE(record.destroyed_on_own_thread);
  EXPECT_EQ(record.values, std::vector<int32>{7});
}

TEST(Looper, QuitFromAnotherThreadReturnsOnceItIsGone) {
  Record record;
  auto* looper = new TestLooper(&record);
  for (int32 i = 0; i < 3; ++i) {
    BMessage message = numbered(i);
    looper->PostMessage(&message);
  }
  looper->Run();
  looper->Quit();
  // No waiting: Quit returned, so the looper has handled what came first and is gone.
  std::lock_guard lock(record.mutex);
  EXPECT_TRUE(record.destroyed);
  EXPECT_TRUE(record.destroyed_on_own_thread);
  EXPECT_EQ(record.values, (std::vector<int32>{0, 1, 2}));
}

TEST(Looper, QuitBeforeRunDeletesAtOnce) {
  Record record;
  auto* looper = new TestLooper(&record);
  BMessage message = numbered(1);
  looper->PostMessage(&message);
  looper->Quit();
  std::lock_guard lock(record.mutex);
  EXPECT_TRUE(record.destroyed);
  EXPECT_TRUE(record.values.empty());
}

}  // namespace
