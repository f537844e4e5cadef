#pragma once
// Succeeded(step) for ASSERT_TRUE / EXPECT_TRUE: a step that failed prints
// its message.
#include <gtest/gtest.h>

#include "engine/core/status.h"

inline ::testing::AssertionResult Succeeded(const Status& status) {
  if (status.Ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << status.Message();
}
