// Nubrak: converts Internet Explorer favorites into browser bookmarks.
#include "Nubrak_app.h"

int main(int, char**) {
  new my_app;
  be_app->Run();
  return 0;
}
