#include <gtest/gtest.h>

#include "console.h"
#include "machine.h"

TEST(Console, WritesAtTheCursor) {
  Machine m;
  StartConsole();
  WriteText("AB");
  EXPECT_EQ(m.memory.Text(160), 'A');
}
