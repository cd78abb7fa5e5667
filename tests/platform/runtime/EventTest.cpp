/*
 * Checks how delegates compare and how an event keeps and calls its handlers. Listeners append a
 * line to a shared log for each call, so comparing the log with an expected list proves both which
 * handlers ran and in what order. The remaining tests use handlers that do nothing or that
 * unsubscribe themselves, and look at the event's count or at call counters instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/events/Event.h"

namespace pw {
namespace {

struct Listener {
  std::vector<std::string>* calls;
  std::string name;
  void A(int v) { calls->push_back(name + ".A" + std::to_string(v)); }
  void B(int v) { calls->push_back(name + ".B" + std::to_string(v)); }
  // Two handlers with identical, empty bodies must still be told apart (never link with --icf=all).
  void EmptyOne(int) {}
  void EmptyTwo(int) {}
};

// A free function has no object to carry the log pointer, so a test must point this at its own log
// before it raises an event that holds Free.
std::vector<std::string>* gCalls = nullptr;
void Free(int v) {
  gCalls->push_back("free" + std::to_string(v));
}

TEST(Delegate, ComparesObjectAndMethod) {
  std::vector<std::string> calls;
  Listener one{&calls, "one"}, two{&calls, "two"};
  using D = Delegate<void(int)>;
  EXPECT_EQ(D::Bind<&Listener::A>(&one), D::Bind<&Listener::A>(&one));
  EXPECT_FALSE(D::Bind<&Listener::A>(&one) == D::Bind<&Listener::A>(&two));
  EXPECT_FALSE(D::Bind<&Listener::A>(&one) == D::Bind<&Listener::B>(&one));
  EXPECT_FALSE(D::Bind<&Listener::EmptyOne>(&one) == D::Bind<&Listener::EmptyTwo>(&one));
}

TEST(Event, AddAppendsRemoveTakesLastEqualRaiseInOrder) {
  std::vector<std::string> calls;
  gCalls = &calls;
  Listener one{&calls, "one"}, two{&calls, "two"};
  Event<int> e;
  e.Raise(0);  // empty: nothing happens
  e.Add<&Listener::A>(&one);
  e.Add<&Listener::B>(&two);
  e.Add<&Listener::A>(&one);  // twice added, twice called
  e.Add<&Free>();
  e.Raise(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"one.A1", "two.B1", "one.A1", "free1"}));

  calls.clear();
  e.Remove<&Listener::A>(&one);  // the last occurrence goes
  e.Remove<&Listener::A>(&two);  // not there: nothing changes
  e.Raise(2);
  // The order shows which duplicate went: had the first one.A been removed, the log would read
  // two.B2, one.A2, free2.
  EXPECT_EQ(calls, (std::vector<std::string>{"one.A2", "two.B2", "free2"}));
}

TEST(Event, RemovingOneOfTwoEmptyHandlersKeepsTheOther) {
  // The null log is never dereferenced, since only the empty handlers are bound here.
  Listener one{nullptr, "one"};
  Event<int> e;
  e.Add<&Listener::EmptyOne>(&one);
  e.Add<&Listener::EmptyTwo>(&one);
  e.Remove<&Listener::EmptyTwo>(&one);
  ASSERT_EQ(e.Count(), 1u);
  e.Remove<&Listener::EmptyOne>(&one);
  EXPECT_TRUE(e.Empty());
}

struct SelfRemover {
  Event<>* event;
  int calls = 0;
  void Handle() {
    ++calls;
    // This changes the event's list while Raise is still calling from it.
    event->Remove<&SelfRemover::Handle>(this);
  }
};

TEST(Event, HandlerMayRemoveItselfDuringRaise) {
  Event<> e;
  SelfRemover a{&e}, b{&e};
  e.Add<&SelfRemover::Handle>(&a);
  e.Add<&SelfRemover::Handle>(&b);
  e.Raise();
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);  // the raise walks the list as it stood when it began
  EXPECT_TRUE(e.Empty());
  e.Raise();
  EXPECT_EQ(a.calls, 1);
}

}  // namespace
}  // namespace pw
