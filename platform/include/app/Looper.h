// BLooper: a thread with a message queue that feeds its handlers.
#pragma once

#include <memory>

#include "Handler.h"
#include "Message.h"
#include "SupportDefs.h"

class BLooper : public BHandler {
 public:
  explicit BLooper(const char* name = nullptr);
  ~BLooper() override;

  // Starts the looper's own thread and returns its id.
  virtual thread_id Run();
  // Ends the loop and deletes the looper. Called on the looper's own thread it does not
  // return; from another thread it waits until the looper is gone.
  virtual void Quit();
  virtual bool QuitRequested();
  virtual void DispatchMessage(BMessage* message, BHandler* target);

  // The message is copied; the caller keeps its own.
  status_t PostMessage(uint32 command);
  status_t PostMessage(BMessage* message);

  thread_id Thread() const;
  bool IsLooperThread() const;  // true on the looper's own thread
  BMessage* CurrentMessage() const;

 protected:
  // Runs the loop on the calling thread until the looper quits; BApplication::Run uses it.
  void RunOnCallingThread();
  // Queues a copy of `message` ahead of everything already waiting.
  void post_ahead(const BMessage& message);
  // Asks the loop to end once it reaches this request, without asking QuitRequested.
  void post_quit();
  // Asks every other looper that runs on a thread of its own, one after the other, to quit:
  // each answers QuitRequested on its own thread. Returns true once all of them are gone,
  // false as soon as one says no (those asked before it are gone).
  static bool ask_others_to_quit(const BLooper* except);

 private:
  struct Queue;
  std::unique_ptr<Queue> queue_;
};
