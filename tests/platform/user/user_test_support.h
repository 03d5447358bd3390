// What the tests of USER share: a window class of their own whose window
// procedure logs what it receives, and a fixture that runs the test program
// under a script.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/user/user_internal.h"
#include "tests/platform/test_program.h"

namespace usertest {

using automation::Script;

constexpr UINT WM_A = WM_USER + 100;
constexpr UINT WM_B = WM_USER + 101;
constexpr UINT WM_C = WM_USER + 102;
constexpr UINT WM_SENT = WM_USER + 103;
constexpr UINT WM_NEST = WM_USER + 104;
constexpr UINT WM_FINISH = WM_USER + 105;

extern std::vector<std::string> g_events;
extern int g_innerCode;
extern HWND g_inner;
extern int g_sizeWidth, g_sizeHeight;

// The window procedure of class "T": logs the messages above, runs a nested
// loop on WM_NEST, and posts the quit on WM_FINISH and WM_DESTROY.
LRESULT TestWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void RegisterTestClass(HINSTANCE instance, HBRUSH background);

// Runs the test program's dialog "Panel" under the script.
int RunPanel(const Script& script);

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    Log = DialogLog{};
    InitialThickness = 0;
    g_innerCode = -1;
    g_inner = nullptr;
  }
  int Run(const Script& script) { return automation::RunProgram(TestResources(), script); }
  const automation::Record& Record() { return automation::LastRecord(); }
};

}  // namespace usertest
