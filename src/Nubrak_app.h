// my_app: the application object; registers the favorite type and opens favorites.
#pragma once

#include <Application.h>
#include <Message.h>

class my_app : public BApplication {
 public:
  my_app();
  ~my_app() override;

  void RefsReceived(BMessage* message) override;

  void install_mime();
  void error_check(const char* prefix, status_t status);
};
