// main() of every GL test program: one OpenGL 4.1 core context for the whole
// program, created before the tests run. A program that cannot get one fails;
// GL tests never skip.
#include <cstdio>
#include <memory>
#include <string>

#include "TestHost.h"

namespace qortest {
namespace internal {
std::unique_ptr<refhost::GLContext>& ContextSlot();
void Shutdown();
}  // namespace internal
}  // namespace qortest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  std::string error;
  std::unique_ptr<refhost::GLContext> context = refhost::GLContext::Create(&error);
  if (!context) {
    std::fprintf(stderr, "FAILED: no OpenGL 4.1 core context for the GL tests: %s\n", error.c_str());
    return 1;
  }
  std::printf("GL: %s\n", context->Renderer().c_str());
  std::fflush(stdout);
  qortest::internal::ContextSlot() = std::move(context);

  const int result = RUN_ALL_TESTS();
  qortest::internal::Shutdown();
  return result;
}
