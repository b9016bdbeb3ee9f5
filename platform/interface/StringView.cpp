// BStringView: keeps its text for the scripting side and hands it to the display.
#include "StringView.h"

#include "interface/Display.h"

BStringView::BStringView(const char* name, const char* text, alignment align)
    : BView(name), text_(text ? text : ""), align_(align) {}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text) {
  std::string copy = text ? text : "";
  {
    std::lock_guard lock(mutex_);
    text_ = copy;
  }
  // Called after mutex_ is released, so readers of the text don't wait for the display.
  if (Peer() != nullptr) Peer()->SetText(copy);
}

// The pointer leads into text_ and outlives the lock: it holds only until the next SetText.
// TextCopy has no such limit.
const char* BStringView::Text() const {
  std::lock_guard lock(mutex_);
  return text_.c_str();
}

std::string BStringView::TextCopy() const {
  std::lock_guard lock(mutex_);
  return text_;
}

// Only stored; DescribeTo passes it on when the view is attached to a window.
void BStringView::SetAlignment(alignment align) { align_ = align; }

void BStringView::DescribeTo(platform::ViewSpec* desc) const {
  desc->kind = platform::ViewSpec::Kind::kLabel;
  desc->text = TextCopy();
  desc->align = align_;
}
