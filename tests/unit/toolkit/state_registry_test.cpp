/*
 * Checks the state registry and the panic hook. A state is stored once per type and found by type
 * as a mutable reference, and a lookup of a type that was never registered panics with a message
 * naming that type. The hook runs for each panic, on every thread, before the exception reaches
 * its catch.
 */
#include "toolkit/app/state_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct OpenerState {
  int opened = 0;
};

TEST(StateRegistry, FindsWhatWasRegisteredByType) {
  toolkit::StateRegistry states;
  // manage answers true only when the type was new.
  EXPECT_TRUE(states.manage(OpenerState{3}));
  EXPECT_EQ(states.get<OpenerState>().opened, 3);
  // get hands out a reference, so this change is what later lookups see.
  states.get<OpenerState>().opened = 4;
  EXPECT_EQ(states.get<OpenerState>().opened, 4);
  // A second registration of the same type keeps the first value.
  EXPECT_FALSE(states.manage(OpenerState{9}));
  EXPECT_EQ(states.get<OpenerState>().opened, 4);
}

TEST(StateRegistry, LookupOfAMissingStatePanicsNamingTheType) {
  toolkit::StateRegistry states;
  // A state of another type does not satisfy the lookup.
  states.manage(std::string("unrelated"));
  try {
    states.get<OpenerState>();
    FAIL() << "no panic";
  } catch (const toolkit::Panic& panic) {
    EXPECT_THAT(panic.what(), testing::HasSubstr("requested before it was registered"));
    EXPECT_THAT(panic.what(), testing::HasSubstr("OpenerState"));
  }
}

TEST(PanicHook, SeesEveryPanicOnEveryThreadBeforeItUnwinds) {
  std::atomic<int> seen = 0;
  // Counts only this test's panics, which carry a non-null raised_at.
  toolkit::set_panic_hook([&](std::string_view message, const void* raised_at) {
    if (message == "boom" && raised_at != nullptr) ++seen;
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      try {
        toolkit::panic("boom");
      } catch (const toolkit::Panic&) {
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Removes the hook; the last check shows a panic still throws without one.
  toolkit::set_panic_hook(nullptr);
  EXPECT_EQ(seen, 4);
  EXPECT_THROW(toolkit::panic("after"), toolkit::Panic);
}

}  // namespace
