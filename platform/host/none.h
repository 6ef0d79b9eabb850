#pragma once
// Headless: nothing is shown and no host key is read; the key stream is the keyboard.
#include "display.h"

class NoDisplay : public Display {
 public:
  void Present(const Machine& machine) override { (void)machine; }
  bool ShowsPicture() const override { return false; }
};
