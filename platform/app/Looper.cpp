// BLooper: a std::thread per looper, fed by a locked queue of message copies.
#include "Looper.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <mutex>
#include <thread>
#include <vector>

#include "AppDefs.h"

namespace {

// A walk of a folder tree recurses once per level on its window's thread, and the default
// stack (8 MiB) ends it a few thousand levels down. Only what is used is ever committed.
constexpr size_t kLooperStack = size_t{256} << 20;

// Runs `body` on a detached thread with a stack of kLooperStack bytes.
void start_thread(std::function<void()> body) {
  auto task = std::make_unique<std::function<void()>>(std::move(body));
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kLooperStack);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int error = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(data));
        (*run)();
        return nullptr;
      },
      task.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
  task.release();  // the thread owns it now
}

// Thrown by Quit on the looper's own thread and caught at the top of its loop, so that
// everything the handler had on the stack is released on the way out. Deliberately not a
// std::exception: a handler's catch of those must not swallow a quit.
struct LoopUnwind {};

// Lets a thread that asked a looper to quit wait until the looper is gone; shared, as it
// outlives the looper it reports on.
struct Departure {
  std::mutex mutex;
  std::condition_variable done;
  bool gone = false;

  void wait() {
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return gone; });
  }
};

// Another thread's request that a looper answer QuitRequested on its own thread, and go if
// it agrees.
struct QuitAsk {
  enum class Answer { pending, stays, leaves };
  std::mutex mutex;
  std::condition_variable answered;
  Answer answer = Answer::pending;

  void give(Answer given) {
    {
      std::lock_guard lock(mutex);
      if (answer == Answer::pending) answer = given;
    }
    answered.notify_all();
  }

  Answer wait() {
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return answer != Answer::pending; });
    return answer;
  }
};

// The loopers that run on threads of their own. A looper leaves the list in its destructor,
// so one found here under the lock can still take a message. Never destroyed: a looper may
// delete itself on its thread while the process is already running its exit handlers.
struct Running {
  std::mutex mutex;
  std::vector<BLooper*> loopers;
};

Running& running() {
  static Running* const list = new Running;
  return *list;
}

}  // namespace

struct BLooper::Queue {
  struct Entry {
    std::unique_ptr<BMessage> message;  // null, with no ask: end the loop
    std::shared_ptr<QuitAsk> ask;
  };

  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Entry> messages;
  bool started = false;                            // Run was called
  bool looping = false;                            // a thread is in the loop now
  std::thread::id thread;
  thread_id tid = -1;
  BMessage* current = nullptr;
  std::shared_ptr<Departure> departure = std::make_shared<Departure>();

  // A request the loop never reached is answered by the looper's going.
  ~Queue() {
    for (const Entry& entry : messages) {
      if (entry.ask) entry.ask->give(QuitAsk::Answer::leaves);
    }
  }

  void push(Entry entry, bool ahead) {
    std::lock_guard lock(mutex);
    if (ahead) {
      messages.push_front(std::move(entry));
    } else {
      messages.push_back(std::move(entry));
    }
    // Under the lock: once it is let go, a quit request may already have deleted the looper,
    // this queue and its condition with it.
    arrived.notify_one();
  }

  // Runs `looper`'s loop on the calling thread until it quits. `started`, when given, learns
  // the thread's id once the loop is in place.
  static void loop(BLooper* looper, std::promise<thread_id>* started) {
    Queue& queue = *looper->queue_;
    {
      std::lock_guard lock(queue.mutex);
      queue.looping = true;
      queue.thread = std::this_thread::get_id();
      queue.tid = static_cast<thread_id>(gettid());
    }
    if (started != nullptr) started->set_value(queue.tid);
    try {
      for (;;) {
        Entry entry;
        {
          std::unique_lock lock(queue.mutex);
          queue.arrived.wait(lock, [&] { return !queue.messages.empty(); });
          entry = std::move(queue.messages.front());
          queue.messages.pop_front();
        }
        if (!entry.message) break;
        queue.current = entry.message.get();
        if (entry.ask) {
          const bool agrees = looper->QuitRequested();
          entry.ask->give(agrees ? QuitAsk::Answer::leaves : QuitAsk::Answer::stays);
          if (agrees) looper->Quit();
        } else {
          looper->DispatchMessage(entry.message.get(), looper);
        }
        queue.current = nullptr;
        // Idle now: a file or pipe gets the trace as soon as a terminal would, not only
        // when the buffer fills or the process ends.
        bool idle;
        {
          std::lock_guard lock(queue.mutex);
          idle = queue.messages.empty();
        }
        if (idle) std::fflush(stdout);
      }
    } catch (const LoopUnwind&) {
    }
    queue.current = nullptr;
  }

  // Called once the loop of `looper`, run on the calling thread, has ended.
  static void leave(BLooper* looper) {
    Queue& queue = *looper->queue_;
    std::lock_guard lock(queue.mutex);
    queue.looping = false;
    queue.thread = {};
    queue.tid = -1;
  }
};

BLooper::BLooper(const char* name) : BHandler(name), queue_(std::make_unique<Queue>()) {
  looper_ = this;
}

BLooper::~BLooper() {
  Running& list = running();
  std::lock_guard lock(list.mutex);
  std::erase(list.loopers, this);
}

thread_id BLooper::Run() {
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->started) return B_BAD_VALUE;
    queue_->started = true;
  }
  {
    Running& list = running();
    std::lock_guard lock(list.mutex);
    list.loopers.push_back(this);
  }
  // Shared: the thread may still be inside set_value when this returns.
  auto started = std::make_shared<std::promise<thread_id>>();
  std::future<thread_id> tid = started->get_future();
  start_thread([this, started] {
    // Shows in ps and debuggers; the kernel keeps 15 bytes of it.
    pthread_setname_np(pthread_self(), std::string(Name()).substr(0, 15).c_str());
    const std::shared_ptr<Departure> departure = queue_->departure;
    Queue::loop(this, started.get());
    // Only Quit ends this loop, and Quit means the looper goes: on this thread, so the
    // most-derived destructor runs where the looper's work ran, still its looper thread.
    delete this;
    {
      std::lock_guard lock(departure->mutex);
      departure->gone = true;
    }
    departure->done.notify_all();
  });
  // The looper may be gone by the time this returns; only the id is read.
  return tid.get();
}

void BLooper::RunOnCallingThread() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->started = true;
  }
  Queue::loop(this, nullptr);
  Queue::leave(this);
}

void BLooper::Quit() {
  if (IsLooperThread()) throw LoopUnwind{};
  std::shared_ptr<Departure> departure;
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->started) departure = queue_->departure;
  }
  if (!departure) {
    // Never run: no thread will ever delete it.
    delete this;
    return;
  }
  post_quit();
  departure->wait();
}

bool BLooper::QuitRequested() { return true; }

void BLooper::DispatchMessage(BMessage* message, BHandler* target) {
  if (target == nullptr) target = this;
  if (message->what == B_QUIT_REQUESTED && target == this) {
    if (QuitRequested()) Quit();
    return;
  }
  target->MessageReceived(message);
}

status_t BLooper::PostMessage(uint32 command) {
  BMessage message(command);
  return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message) {
  if (message == nullptr) return B_BAD_VALUE;
  queue_->push({std::make_unique<BMessage>(*message), nullptr}, false);
  return B_OK;
}

void BLooper::post_ahead(const BMessage& message) {
  queue_->push({std::make_unique<BMessage>(message), nullptr}, true);
}

void BLooper::post_quit() { queue_->push({}, false); }

bool BLooper::ask_others_to_quit(const BLooper* except) {
  Running& list = running();
  std::vector<BLooper*> loopers;
  {
    std::lock_guard lock(list.mutex);
    loopers = list.loopers;
  }
  for (BLooper* looper : loopers) {
    const auto ask = std::make_shared<QuitAsk>();
    std::shared_ptr<Departure> departure;
    {
      std::lock_guard lock(list.mutex);
      // Gone meanwhile, or the caller's own: waiting for itself would never end.
      if (looper == except || std::find(list.loopers.begin(), list.loopers.end(), looper) ==
                                  list.loopers.end() ||
          looper->IsLooperThread()) {
        continue;
      }
      departure = looper->queue_->departure;
      // Behind what already waits, as a posted B_QUIT_REQUESTED would be.
      looper->queue_->push({std::make_unique<BMessage>(B_QUIT_REQUESTED), ask}, false);
    }
    if (ask->wait() == QuitAsk::Answer::stays) return false;
    departure->wait();
  }
  return true;
}

thread_id BLooper::Thread() const {
  std::lock_guard lock(queue_->mutex);
  return queue_->looping ? queue_->tid : B_ERROR;
}

bool BLooper::IsLooperThread() const {
  std::lock_guard lock(queue_->mutex);
  return queue_->looping && queue_->thread == std::this_thread::get_id();
}

BMessage* BLooper::CurrentMessage() const {
  return IsLooperThread() ? queue_->current : nullptr;
}
