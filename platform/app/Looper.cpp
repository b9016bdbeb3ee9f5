// BHandler and BLooper: a std::thread per looper, fed by a locked queue of message copies.
#include "Looper.h"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "AppDefs.h"

namespace {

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
};

}  // namespace

BHandler::BHandler(const char* name) : name_(name ? name : "") {}

BHandler::~BHandler() = default;

void BHandler::MessageReceived(BMessage*) {}

struct BLooper::Queue {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::unique_ptr<BMessage>> messages;  // null: end the loop
  bool started = false;                            // Run was called
  bool looping = false;                            // a thread is in the loop now
  std::thread::id thread;
  thread_id tid = -1;
  BMessage* current = nullptr;
  std::shared_ptr<Departure> departure = std::make_shared<Departure>();

  void push(std::unique_ptr<BMessage> message, bool ahead) {
    {
      std::lock_guard lock(mutex);
      if (ahead) {
        messages.push_front(std::move(message));
      } else {
        messages.push_back(std::move(message));
      }
    }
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
        std::unique_ptr<BMessage> message;
        {
          std::unique_lock lock(queue.mutex);
          queue.arrived.wait(lock, [&] { return !queue.messages.empty(); });
          message = std::move(queue.messages.front());
          queue.messages.pop_front();
        }
        if (!message) break;
        queue.current = message.get();
        looper->DispatchMessage(message.get(), looper);
        queue.current = nullptr;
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

BLooper::~BLooper() = default;

thread_id BLooper::Run() {
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->started) return B_BAD_VALUE;
    queue_->started = true;
  }
  std::promise<thread_id> started;
  std::future<thread_id> tid = started.get_future();
  std::thread([this, started = std::move(started)]() mutable {
    // Shows in ps and debuggers; the kernel keeps 15 bytes of it.
    pthread_setname_np(pthread_self(), std::string(Name()).substr(0, 15).c_str());
    const std::shared_ptr<Departure> departure = queue_->departure;
    Queue::loop(this, &started);
    // Only Quit ends this loop, and Quit means the looper goes: on this thread, so the
    // most-derived destructor runs where the looper's work ran, still its looper thread.
    delete this;
    {
      std::lock_guard lock(departure->mutex);
      departure->gone = true;
    }
    departure->done.notify_all();
  }).detach();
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
  std::unique_lock lock(departure->mutex);
  departure->done.wait(lock, [&] { return departure->gone; });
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
  queue_->push(std::make_unique<BMessage>(*message), false);
  return B_OK;
}

void BLooper::post_ahead(const BMessage& message) {
  queue_->push(std::make_unique<BMessage>(message), true);
}

void BLooper::post_quit() { queue_->push(nullptr, false); }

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
