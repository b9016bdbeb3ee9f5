// c_win: the main window; its drop area converts the favorites dropped on it.
#pragma once

#include <EntryRef.h>
#include <MWindow.h>
#include <Message.h>

class MStringView;

class c_win : public MWindow {
 public:
  c_win();
  ~c_win() override;

  void MessageReceived(BMessage* message) override;

  void crawl(entry_ref ref);

 private:
  MStringView* status_view;
};
