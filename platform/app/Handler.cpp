// BHandler: a name and the looper it belongs to; a message it has no use for is dropped.
#include "Handler.h"

BHandler::BHandler(const char* name) : name_(name ? name : "") {}

BHandler::~BHandler() = default;

void BHandler::MessageReceived(BMessage*) {}
