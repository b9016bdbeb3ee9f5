// MStringView: a BStringView with a size constraint.
#include "MStringView.h"

#include "interface/Display.h"

// Hands its text and alignment to BStringView with a null first argument, and adds the size
// constraint when described.
MStringView::MStringView(const char* label, alignment align, minimax constraint)
    : MView(constraint), BStringView(nullptr, label, align) {}

MStringView::~MStringView() = default;

void MStringView::DescribeTo(platform::ViewSpec* desc) const {
  BStringView::DescribeTo(desc);
  DescribeConstraint(desc);
}
