#include <gtest/gtest.h>

#include <vector>

#include "shell.h"
#include "stand_in_testing.h"
#include "win32/window_native.h"

namespace {

struct DefaultCall {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<DefaultCall> default_calls;

void RecordDefault(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    default_calls.push_back({message, wParam, lParam});
}

bool QuitPosted() {
    MSG message;
    bool quit = false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        quit = quit || message.message == WM_QUIT;
    return quit;
}

struct PolicyCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool posts_quit;
    bool default_processing;
    LPARAM lParam_seen_by_default;
    bool window_survives;
};

class WindowProcTest : public ::testing::TestWithParam<PolicyCase> {
protected:
    void SetUp() override {
        stand_in::testing::ResetWindowManager();
        stand_in::testing::UseHeadlessWindows(true);
        WNDCLASSEXA window_class = WindowClass;
        window_class.hInstance = GetModuleHandleA(nullptr);
        ASSERT_NE(RegisterClassExA(&window_class), 0);
        window_ = CreateWindowExA(0, "test", "test", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                  nullptr, window_class.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        QuitPosted();
        default_calls.clear();
        stand_in::testing::SetDefaultProcessingObserver(RecordDefault);
    }
    void TearDown() override {
        stand_in::testing::SetDefaultProcessingObserver(nullptr);
        stand_in::testing::ResetWindowManager();
    }
    HWND window_ = nullptr;
};

TEST_P(WindowProcTest, FollowsThePolicyTable) {
    const PolicyCase& c = GetParam();
    LRESULT result = WindowProc(window_, c.message, c.wParam, c.lParam);

    EXPECT_EQ(QuitPosted(), c.posts_quit);
    if (c.default_processing) {
        ASSERT_EQ(default_calls.size(), 1u);
        EXPECT_EQ(default_calls[0].message, c.message);
        EXPECT_EQ(default_calls[0].wParam, c.wParam);
        EXPECT_EQ(default_calls[0].lParam, c.lParam_seen_by_default);
    } else {
        EXPECT_TRUE(default_calls.empty());
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(stand_in::win32::IsWindowAlive(window_), c.window_survives);
}

const PolicyCase kPolicy[] = {
    {"Destroy", WM_DESTROY, 0, 0, true, false, 0, true},
    {"Close", WM_CLOSE, 0, 0, true, false, 0, true},
    {"Escape", WM_KEYDOWN, VK_ESCAPE, 0x00010001, true, true, 0x00010001, true},
    {"EscapeAutoRepeat", WM_KEYDOWN, VK_ESCAPE, 0x40010001, true, true, 0x40010001, true},
    {"OtherKey", WM_KEYDOWN, VK_F5, 0x003F0001, false, true, 0x003F0001, true},
    {"ScreenSave", WM_SYSCOMMAND, SC_SCREENSAVE, 0, false, false, 0, true},
    {"ScreenSaveLowBits", WM_SYSCOMMAND, SC_SCREENSAVE | 0x2, 0, false, false, 0, true},
    {"MonitorPowerOff", WM_SYSCOMMAND, SC_MONITORPOWER, 2, false, false, 0, true},
    {"MonitorPowerLowBits", WM_SYSCOMMAND, SC_MONITORPOWER | 0xF, 1, false, false, 0, true},
    {"SysCommandClose", WM_SYSCOMMAND, SC_CLOSE, 0, true, true, 0, true},
    {"ImeShowAll", WM_IME_SETCONTEXT, TRUE, (LPARAM)0xC000000F, false, true, 0, true},
    {"ImeKeepsOtherBits", WM_IME_SETCONTEXT, TRUE, (LPARAM)0xFFFFFFFF, false, true, 0x3FFFFFF0,
     true},
    {"ImeLoseFocus", WM_IME_SETCONTEXT, FALSE, (LPARAM)0x40000001, false, true, 0, true},
    {"OtherMessage", WM_KEYUP, VK_ESCAPE, 0xC0010001, false, true, 0xC0010001, true},
};

INSTANTIATE_TEST_SUITE_P(Policy, WindowProcTest, ::testing::ValuesIn(kPolicy),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
