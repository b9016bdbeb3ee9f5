// BApplication: its loop on the calling thread, the hooks it dispatches, and how it ends.
// No session bus here: the application runs on its own, as it does without one.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Application.h"
#include "TestSupport.h"

namespace {

class TestApp : public BApplication {
 public:
  TestApp() : BApplication("application/x-vnd.Tessmoor-LooperTest") {}

  void ReadyToRun() override { note("ReadyToRun"); }
  void ArgvReceived(int32 argc, char** argv) override {
    std::string line = "ArgvReceived " + std::to_string(argc);
    for (int32 i = 0; i < argc; ++i) line += std::string(" [") + argv[i] + "]";
    if (argv[argc] != nullptr) line += " not null-terminated";
    note(line);
  }
  void RefsReceived(BMessage* message) override {
    entry_ref ref;
    message->FindRef("refs", &ref);
    note(std::string("RefsReceived ") + (ref.name ? ref.name : "?"));
  }
  void AboutRequested() override { note("AboutRequested"); }
  bool QuitRequested() override {
    note("QuitRequested");
    return quit_requests_granted-- > 0;
  }
  void MessageReceived(BMessage* message) override {
    std::string code;
    for (int shift = 24; shift >= 0; shift -= 8) code += static_cast<char>(message->what >> shift);
    note("MessageReceived " + code);
    if (message->what == 'quit') {
      struct Guard {
        TestApp* app;
        ~Guard() { app->note("guard released"); }
      } guard{this};
      Quit();
      note("after Quit");
    }
  }

  void note(const std::string& event) {
    events.push_back(event);
    on_loop_thread.push_back(IsLooperThread() && std::this_thread::get_id() == runner);
  }

  std::vector<std::string> events;
  std::vector<bool> on_loop_thread;
  std::thread::id runner = std::this_thread::get_id();
  int quit_requests_granted = 1;
};

class Application : public testing::Test {
 protected:
  void SetUp() override { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
  // An application registers itself in the user's data folder: keep that in the test's.
  test_support::TempDir dir_;
  test_support::IsolatedHome home_{dir_.path()};
};

TEST_F(Application, DispatchesHooksOnTheCallingThreadInOrderThenRunReturns) {
  auto* app = new TestApp;
  ASSERT_EQ(be_app, app);
  ASSERT_EQ(app->InitCheck(), B_OK);
  EXPECT_STREQ(app->Signature(), "application/x-vnd.Tessmoor-LooperTest");

  // Posted before Run: handled in this order once the loop starts, after ReadyToRun.
  entry_ref ref(1, 2, "News.url");
  ref.set_directory_path("/home/u");
  BMessage refs(B_REFS_RECEIVED);
  refs.AddRef("refs", &ref);
  app->PostMessage(&refs);
  app->PostMessage(B_ABOUT_REQUESTED);
  app->PostMessage('cust');
  BMessage remote(B_ARGV_RECEIVED);  // as another process may send it: "argc" overstated
  remote.AddString("argv", "nubrak");
  remote.AddString("argv", "x.url");
  remote.AddInt32("argc", 5);
  app->PostMessage(&remote);
  app->PostMessage(B_QUIT_REQUESTED);

  const thread_id thread = app->Run();
  // main's own thread: the test framework runs tests there.
  EXPECT_EQ(thread, static_cast<thread_id>(getpid()));
  const std::vector<std::string> expected = {
      "ReadyToRun",     "RefsReceived News.url", "AboutRequested", "MessageReceived cust",
      "ArgvReceived 2 [nubrak] [x.url]", "QuitRequested"};
  // Argument messages of this process's own come first, so only the tail is compared.
  ASSERT_GE(app->events.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(app->events.end() - expected.size(), app->events.end()),
            expected);
  EXPECT_EQ(app->on_loop_thread, std::vector<bool>(app->events.size(), true));
  // Run has returned and the object is still there, as main expects.
  EXPECT_EQ(be_app, app);
  EXPECT_FALSE(app->IsLooperThread());
  delete app;
  EXPECT_EQ(be_app, nullptr);
}

// As the program's window does from its destructor: a quit request posted from another
// thread, to an application that keeps the default QuitRequested, ends Run.
TEST_F(Application, DefaultQuitRequestedEndsRunWhenAnotherThreadAsks) {
  auto* app = new BApplication("application/x-vnd.Tessmoor-LooperTest");
  std::thread window([] {
    test_support::wait_until([] { return be_app->Thread() != B_ERROR; });
    be_app->PostMessage(B_QUIT_REQUESTED);
  });
  app->Run();
  window.join();
  EXPECT_EQ(be_app, app);
  delete app;
}

// Stands for a window: a looper on a thread of its own whose destructor, like the program's
// window, asks the application to quit.
class WindowLike : public BLooper {
 public:
  struct Seen {
    std::atomic<bool> agree{true};
    std::atomic<int> asked{0};
    std::atomic<bool> asked_on_own_thread{false};
    std::atomic<bool> destroyed_on_own_thread{false};
    std::atomic<bool> destructor_done{false};
  };
  WindowLike(Seen* seen, bool posts_quit)
      : BLooper("window"), seen_(seen), posts_quit_(posts_quit) {}
  ~WindowLike() override {
    seen_->destroyed_on_own_thread = IsLooperThread();
    if (posts_quit_) {
      be_app->PostMessage(B_QUIT_REQUESTED);
      // Still here while the application handles the request: it must wait for the rest.
      test_support::wait_until([this] { return application_asked.load(); });
    }
    seen_->destructor_done = true;
  }
  bool QuitRequested() override {
    ++seen_->asked;
    seen_->asked_on_own_thread = IsLooperThread();
    return seen_->agree;
  }
  static inline std::atomic<bool> application_asked{false};

 private:
  Seen* seen_;
  bool posts_quit_;
};

// Keeps the platform's QuitRequested, and notes that it was asked.
class PlainApp : public BApplication {
 public:
  PlainApp() : BApplication("application/x-vnd.Tessmoor-LooperTest") {}
  bool QuitRequested() override {
    WindowLike::application_asked = true;
    return BApplication::QuitRequested();
  }
};

// Records what it handles, and leaves the answer to quit to the platform's default.
class AskingApp : public TestApp {
 public:
  bool QuitRequested() override {
    note("QuitRequested");
    return BApplication::QuitRequested();
  }
};

TEST_F(Application, DefaultQuitRequestedQuitsEveryWindowFirst) {
  WindowLike::application_asked = false;
  auto* app = new PlainApp;
  WindowLike::Seen first;
  WindowLike::Seen second;
  (new WindowLike(&first, false))->Run();
  (new WindowLike(&second, false))->Run();
  app->PostMessage(B_QUIT_REQUESTED);
  app->Run();
  // No waiting: Run returned, so both windows have agreed and are gone.
  for (const WindowLike::Seen* seen : {&first, &second}) {
    EXPECT_EQ(seen->asked, 1);
    EXPECT_TRUE(seen->asked_on_own_thread);
    EXPECT_TRUE(seen->destructor_done);
    EXPECT_TRUE(seen->destroyed_on_own_thread);
  }
  delete app;
}

TEST_F(Application, WindowThatRefusesKeepsTheApplicationRunning) {
  WindowLike::application_asked = false;
  WindowLike::Seen seen;
  seen.agree = false;
  auto* window = new WindowLike(&seen, false);
  window->Run();
  auto* asking = new AskingApp;
  asking->PostMessage(B_QUIT_REQUESTED);
  asking->PostMessage('quit');  // still running: this one is handled, and ends Run
  asking->Run();
  EXPECT_EQ(seen.asked, 1);
  EXPECT_FALSE(seen.destructor_done);
  const std::vector<std::string> tail = {"QuitRequested", "MessageReceived quit",
                                         "guard released"};
  ASSERT_GE(asking->events.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(asking->events.end() - tail.size(), asking->events.end()),
            tail);
  window->Quit();
  EXPECT_TRUE(seen.destructor_done);
  delete asking;
}

// The program's own way to end: the window quits, and its destructor asks the application.
TEST_F(Application, QuitRequestFromAWindowsDestructorWaitsForTheWindowToBeGone) {
  WindowLike::application_asked = false;
  auto* app = new PlainApp;
  WindowLike::Seen seen;
  auto* window = new WindowLike(&seen, true);
  window->Run();
  window->PostMessage(B_QUIT_REQUESTED);
  app->Run();
  EXPECT_EQ(seen.asked, 1);
  EXPECT_TRUE(seen.destructor_done);
  delete app;
}

TEST_F(Application, RefusedQuitRequestKeepsRunningUntilQuitFromAnotherThread) {
  auto* app = new TestApp;
  app->quit_requests_granted = 0;
  app->PostMessage(B_QUIT_REQUESTED);
  app->PostMessage('cust');
  // The window's thread ends the program this way: from outside the loop.
  std::thread other([app] {
    test_support::wait_until([app] { return app->Thread() != B_ERROR; });
    app->Quit();
  });
  app->Run();
  other.join();
  const std::vector<std::string> tail = {"QuitRequested", "MessageReceived cust"};
  ASSERT_GE(app->events.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(app->events.end() - tail.size(), app->events.end()), tail);
  delete app;
}

TEST_F(Application, QuitOnItsOwnThreadUnwindsAndEndsRun) {
  auto* app = new TestApp;
  app->PostMessage('quit');
  app->PostMessage('cust');
  app->Run();
  ASSERT_GE(app->events.size(), 2u);
  EXPECT_EQ(app->events.back(), "guard released");
  EXPECT_EQ(app->events[app->events.size() - 2], "MessageReceived quit");
  delete app;
}

// The process's own arguments, read from the system, arrive first as B_ARGV_RECEIVED.
TEST_F(Application, OwnArgumentsArriveFirst) {
  if (getenv("LOOPER_TEST_CHILD") != nullptr) {
    auto* app = new TestApp;
    app->PostMessage(B_QUIT_REQUESTED);
    app->Run();
    for (const std::string& event : app->events) std::printf("event: %s\n", event.c_str());
    delete app;
    return;  // not exit(): the fixture's folder goes with the test
  }
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  test_support::RunOptions options;
  options.env = {"LOOPER_TEST_CHILD=1"};
  const test_support::RunResult child = test_support::run(
      {self, "--gtest_filter=Application.OwnArgumentsArriveFirst", "two words", ""}, options);
  ASSERT_EQ(child.exit_code, 0) << child.err;
  std::string events;  // the child's lines among the test framework's own
  for (size_t at = child.out.find("event: "); at != std::string::npos;
       at = child.out.find("event: ", at + 1)) {
    events += child.out.substr(at + 7, child.out.find('\n', at) + 1 - (at + 7));
  }
  EXPECT_EQ(events, std::string("ArgvReceived 4 [") + self +
                        "] [--gtest_filter=Application.OwnArgumentsArriveFirst] [two words] []\n"
                        "ReadyToRun\n"
                        "QuitRequested\n");
}

}  // namespace
