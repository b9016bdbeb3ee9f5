// BApplication: the process's one looper, running on main's thread, known to the roster.
#pragma once

#include <string>
#include <vector>

#include "Looper.h"
#include "Message.h"

class BApplication : public BLooper {
 public:
  explicit BApplication(const char* signature);
  BApplication(const char* signature, status_t* error);
  ~BApplication() override;

  status_t InitCheck() const { return init_status_; }
  const char* Signature() const { return signature_.c_str(); }

  // Loops on the calling thread until the application quits; returns then.
  thread_id Run() override;
  void Quit() override;
  // By default asks each window (each looper on a thread of its own) to quit, in turn: true
  // once all are gone, false when one refuses.
  bool QuitRequested() override;
  void DispatchMessage(BMessage* message, BHandler* target) override;

  virtual void ReadyToRun();
  virtual void ArgvReceived(int32 argc, char** argv);
  virtual void RefsReceived(BMessage* message);
  virtual void AboutRequested();

 private:
  std::string signature_;
  status_t init_status_ = B_NO_INIT;
  // The process's own arguments, read at construction; argv_ points into args_.
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

extern BApplication* be_app;
