#pragma once
// <coroutine>, or, with a standard library that still ships only the Coroutines TS header (the libc++ of the
// web toolchain), that header's names brought into std. The compiler side is C++20's either way.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
