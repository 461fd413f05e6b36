// Runs a piece of a test on a thread with a 1 MB stack, the default of a
// Windows host's threads (a library's static initialisers run on the
// loading one), and waits for it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace qortest {

inline void OnSmallStack(const std::function<void()>& body) {
  constexpr size_t kStack = size_t{1} << 20;
  void* arg = const_cast<std::function<void()>*>(&body);
#ifdef _WIN32
  auto run = [](LPVOID a) -> DWORD {
    (*static_cast<const std::function<void()>*>(a))();
    return 0;
  };
  HANDLE thread = CreateThread(nullptr, kStack, run, arg, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kStack), 0);
  auto run = [](void* a) -> void* {
    (*static_cast<const std::function<void()>*>(a))();
    return nullptr;
  };
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, run, arg);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(created, 0);
  pthread_join(thread, nullptr);
#endif
}

}  // namespace qortest
