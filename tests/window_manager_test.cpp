// The window manager stand-in without an X server: headless windows only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../platform/win32/screen_blanking_policy.h"
#include "stand_in_testing.h"
#include "win32_api.h"

namespace {

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Received> received;
// What the procedure under test passes on to DefWindowProcA.
bool pass_to_default = true;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back({window, message, wParam, lParam});
    if (message == WM_NULL) return LRESULT(0x1234 + wParam);
    return pass_to_default ? DefWindowProcA(window, message, wParam, lParam) : 0;
}

WNDCLASSEXA ValidClass(const char* name) {
    WNDCLASSEXA description = {};
    description.cbSize = sizeof description;
    description.lpfnWndProc = RecordingProc;
    description.hInstance = GetModuleHandleA(nullptr);
    description.lpszClassName = name;
    return description;
}

std::vector<UINT> MessagesReceived() {
    std::vector<UINT> messages;
    for (const Received& each : received) messages.push_back(each.message);
    return messages;
}

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        stand_in::testing::UseHeadlessWindows(true);
        stand_in::testing::ResetWindowManager();
        received.clear();
        pass_to_default = true;
    }

    void TearDown() override {
        stand_in::testing::ResetWindowManager();
        stand_in::testing::SetTimeSource(nullptr);
    }

    HWND MakeWindow() {
        WNDCLASSEXA description = ValidClass("test");
        EXPECT_NE(RegisterClassExA(&description), 0);
        HWND window = CreateWindowExA(WS_EX_APPWINDOW, "test", "test", WS_POPUP, 0, 0, 800, 600,
                                      nullptr, nullptr, description.hInstance, nullptr);
        EXPECT_NE(window, nullptr);
        return window;
    }

    std::vector<MSG> Drain() {
        std::vector<MSG> messages;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) messages.push_back(message);
        return messages;
    }
};

struct RegistrationCase {
    const char* label;
    void (*spoil)(WNDCLASSEXA*);
    bool accepted;
};

class RegistrationTest : public WindowManagerTest,
                         public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(RegistrationTest, AcceptsOnlyCompleteNewClasses) {
    WNDCLASSEXA description = ValidClass("test");
    GetParam().spoil(&description);
    ATOM atom = RegisterClassExA(&description);
    EXPECT_EQ(atom != 0, GetParam().accepted);
    HWND window = CreateWindowExA(0, "test", "test", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                  nullptr, nullptr);
    EXPECT_EQ(window != nullptr, GetParam().accepted);
}

const RegistrationCase kRegistrationCases[] = {
    {"Complete", [](WNDCLASSEXA*) {}, true},
    {"SizeTooSmall", [](WNDCLASSEXA* c) { c->cbSize = sizeof(WNDCLASSEXA) - 4; }, false},
    {"SizeZero", [](WNDCLASSEXA* c) { c->cbSize = 0; }, false},
    {"NoName", [](WNDCLASSEXA* c) { c->lpszClassName = nullptr; }, false},
    {"EmptyName", [](WNDCLASSEXA* c) { c->lpszClassName = ""; }, false},
    {"NoProcedure", [](WNDCLASSEXA* c) { c->lpfnWndProc = nullptr; }, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, RegistrationTest, ::testing::ValuesIn(kRegistrationCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(WindowManagerTest, SecondRegistrationOfANameFails) {
    WNDCLASSEXA description = ValidClass("test");
    ATOM first = RegisterClassExA(&description);
    EXPECT_NE(first, 0);
    EXPECT_EQ(RegisterClassExA(&description), 0);
    WNDCLASSEXA other = ValidClass("other");
    ATOM second = RegisterClassExA(&other);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
}

TEST_F(WindowManagerTest, ClassNameIsCopied) {
    std::string name = "test";
    WNDCLASSEXA description = ValidClass(name.c_str());
    ASSERT_NE(RegisterClassExA(&description), 0);
    name = "gone";
    EXPECT_NE(CreateWindowExA(0, "test", "test", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
}

TEST_F(WindowManagerTest, UnknownClassMakesNoWindow) {
    EXPECT_EQ(CreateWindowExA(0, "missing", "test", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
}

TEST_F(WindowManagerTest, ResourceHandlesAreNonNull) {
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
}

TEST_F(WindowManagerTest, PostedMessagesComeBackInOrder) {
    HWND window = MakeWindow();
    for (WPARAM i = 0; i < 5; ++i)
        ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, 'A' + i, LPARAM(i)));
    std::vector<MSG> messages = Drain();
    ASSERT_EQ(messages.size(), 5u);
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].hwnd, window);
        EXPECT_EQ(messages[i].message, UINT(WM_KEYDOWN));
        EXPECT_EQ(messages[i].wParam, WPARAM('A' + i));
        EXPECT_EQ(messages[i].lParam, LPARAM(i));
    }
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowManagerTest, NoRemoveLeavesTheMessageQueued) {
    HWND window = MakeWindow();
    PostMessageA(window, WM_KEYDOWN, VK_SPACE, 0);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, WPARAM(VK_SPACE));
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowManagerTest, QuitComesAfterEarlierPostsAndBeforeLaterOnes) {
    HWND window = MakeWindow();
    PostMessageA(window, WM_KEYDOWN, 'A', 0);
    PostQuitMessage(7);
    PostMessageA(window, WM_KEYDOWN, 'B', 0);

    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT(WM_KEYDOWN));
    EXPECT_EQ(message.wParam, WPARAM('A'));
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT(WM_QUIT));
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(message.wParam, WPARAM(7));
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, WPARAM('B'));
}

TEST_F(WindowManagerTest, DispatchReachesTheWindowProcedureAndReturnsItsResult) {
    HWND window = MakeWindow();
    PostMessageA(window, WM_NULL, 5, 0);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(DispatchMessageA(&message), LRESULT(0x1234 + 5));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].window, window);
    EXPECT_EQ(received[0].message, UINT(WM_NULL));
}

TEST_F(WindowManagerTest, PostingToADeadWindowFails) {
    HWND window = MakeWindow();
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(PostMessageA(window, WM_KEYDOWN, 'A', 0));
    EXPECT_EQ(SendMessageA(window, WM_NULL, 0, 0), 0);
}

TEST_F(WindowManagerTest, DefaultCloseDestroysTheWindowAndSendsDestroy) {
    HWND window = MakeWindow();
    EXPECT_EQ(SendMessageA(window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(MessagesReceived(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(DestroyWindow(window));
}

TEST_F(WindowManagerTest, CloseHandledByTheProcedureKeepsTheWindow) {
    HWND window = MakeWindow();
    pass_to_default = false;
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(MessagesReceived(), (std::vector<UINT>{WM_CLOSE}));
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(MessagesReceived(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
}

TEST_F(WindowManagerTest, SystemCloseBecomesClose) {
    HWND window = MakeWindow();
    SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(MessagesReceived(), (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
}

TEST_F(WindowManagerTest, DestroyRunsOnceEvenWhenTheProcedureDestroysAgain) {
    WNDCLASSEXA description = ValidClass("again");
    description.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        received.push_back({w, m, wp, lp});
        if (m == WM_DESTROY) DestroyWindow(w);
        return 0;
    };
    ASSERT_NE(RegisterClassExA(&description), 0);
    HWND window = CreateWindowExA(0, "again", "test", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(MessagesReceived(), (std::vector<UINT>{WM_DESTROY}));
    EXPECT_FALSE(DestroyWindow(window));
}

struct ImeCase {
    const char* label;
    uint32_t passed_on;
};

class ImeTest : public WindowManagerTest, public ::testing::WithParamInterface<ImeCase> {};

TEST_P(ImeTest, DefaultProcessingRecordsTheBitsPassedOn) {
    HWND window = MakeWindow();
    EXPECT_EQ(DefWindowProcA(window, WM_IME_SETCONTEXT, TRUE, LPARAM(GetParam().passed_on)), 0);
    EXPECT_EQ(stand_in::testing::ImeShowUiBits(window), GetParam().passed_on);
}

const ImeCase kImeCases[] = {
    {"All", ISC_SHOWUIALL},
    {"NoCompositionNoGuidelineNoCandidates", ISC_SHOWUIALL & 0x3FFFFFF0u},
    {"CandidatesOnly", ISC_SHOWUIALLCANDIDATEWINDOW},
    {"None", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ImeTest, ::testing::ValuesIn(kImeCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(WindowManagerTest, ImeBitsFollowWhatTheProcedurePassesOn) {
    WNDCLASSEXA description = ValidClass("masking");
    description.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_IME_SETCONTEXT) lp &= 0x3FFFFFF0;
        return DefWindowProcA(w, m, wp, lp);
    };
    ASSERT_NE(RegisterClassExA(&description), 0);
    HWND window = CreateWindowExA(0, "masking", "test", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr,
                                  nullptr, nullptr);
    SendMessageA(window, WM_IME_SETCONTEXT, TRUE, LPARAM(ISC_SHOWUIALL));
    EXPECT_EQ(stand_in::testing::ImeShowUiBits(window), 0u);
}

TEST_F(WindowManagerTest, AsyncKeyTapReadsOnceThenClears) {
    stand_in::testing::TapKey(VK_F5);
    EXPECT_NE(GetAsyncKeyState(VK_F5), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_F5), 0);
}

TEST_F(WindowManagerTest, AsyncKeyHeldReadsEveryTime) {
    stand_in::testing::SetKeyDown(VK_ESCAPE, true);
    for (int i = 0; i < 3; ++i) EXPECT_NE(GetAsyncKeyState(VK_ESCAPE) & 0x8000, 0);
    stand_in::testing::SetKeyDown(VK_ESCAPE, false);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
}

TEST_F(WindowManagerTest, AsyncKeysAreIndependentAndReset) {
    stand_in::testing::TapKey(VK_F1);
    EXPECT_EQ(GetAsyncKeyState(VK_F5), 0);
    stand_in::testing::SetKeyDown('A', true);
    stand_in::testing::ResetKeys();
    EXPECT_EQ(GetAsyncKeyState(VK_F1), 0);
    EXPECT_EQ(GetAsyncKeyState('A'), 0);
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(0x1000), 0);
}

uint32_t fake_now;

TEST_F(WindowManagerTest, TimeComesFromTheInjectedSourceAndWraps) {
    stand_in::testing::SetTimeSource([] { return fake_now; });
    fake_now = 0xFFFFFFF0u;
    DWORD before = timeGetTime();
    fake_now += 0x20;  // wraps past zero
    DWORD after = timeGetTime();
    EXPECT_EQ(before, 0xFFFFFFF0u);
    EXPECT_EQ(after, 0x10u);
    EXPECT_EQ(DWORD(after - before), 0x20u);
}

TEST_F(WindowManagerTest, MonotonicClockDoesNotRunBackwards) {
    DWORD first = timeGetTime();
    DWORD second = timeGetTime();
    EXPECT_LT(DWORD(second - first), 0x80000000u);
}

std::string captured;

TEST_F(WindowManagerTest, DebugOutputIsPassedOnUnchanged) {
    stand_in::testing::SetDebugOutputSink([](const char* text) { captured += text; });
    OutputDebugStringA("ERROR : Can't Create Window");
    OutputDebugStringA("second");
    stand_in::testing::SetDebugOutputSink(nullptr);
    EXPECT_EQ(captured,
              "ERROR : Can't Create Window"
              "second");
}

TEST_F(WindowManagerTest, CursorCounterCountsLikeWindows) {
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_EQ(stand_in::testing::CursorShowCount(), 1);
}

TEST_F(WindowManagerTest, WindowFactsAreThoseAskedFor) {
    WNDCLASSEXA description = ValidClass("facts");
    ASSERT_NE(RegisterClassExA(&description), 0);
    HWND window =
        CreateWindowExA(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, "facts", "title", WS_OVERLAPPEDWINDOW,
                        10, 20, 640, 480, nullptr, nullptr, nullptr, nullptr);
    stand_in::testing::WindowFacts facts = stand_in::testing::DescribeWindow(window);
    EXPECT_TRUE(facts.exists);
    EXPECT_EQ(facts.style, DWORD(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(facts.ex_style, DWORD(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE));
    EXPECT_EQ(facts.title, "title");
    EXPECT_EQ(facts.class_name, "facts");
    EXPECT_EQ(facts.x, 10);
    EXPECT_EQ(facts.y, 20);
    EXPECT_EQ(facts.width, 640);
    EXPECT_EQ(facts.height, 480);
    EXPECT_FALSE(facts.visible);
    ShowWindow(window, SW_SHOW);
    EXPECT_TRUE(stand_in::testing::DescribeWindow(window).visible);
    DestroyWindow(window);
    EXPECT_FALSE(stand_in::testing::DescribeWindow(window).exists);
}

TEST_F(WindowManagerTest, HeadlessWindowIsAliveUntilDestroyed) {
    HWND window = MakeWindow();
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(UpdateWindow(window));
    DestroyWindow(window);
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_FALSE(UpdateWindow(window));
}

TEST_F(WindowManagerTest, ResetDropsWindowsClassesAndQueue) {
    HWND window = MakeWindow();
    PostMessageA(window, WM_KEYDOWN, 'A', 0);
    PostQuitMessage(0);
    stand_in::testing::ResetWindowManager();
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(SendMessageA(window, WM_NULL, 0, 0), 0);
    WNDCLASSEXA description = ValidClass("test");
    EXPECT_NE(RegisterClassExA(&description), 0);
}

struct BlankingCase {
    const char* label;
    uint32_t timeout_ms;
    uint32_t idle_ms;
    std::optional<uint32_t> idle_at_last_notice;
    bool send;
};

class BlankingPolicyTest : public ::testing::TestWithParam<BlankingCase> {};

TEST_P(BlankingPolicyTest, DecidesWhetherToAskNow) {
    const BlankingCase& c = GetParam();
    EXPECT_EQ(stand_in::win32::ShouldNoticeBlanking(c.timeout_ms, c.idle_ms, c.idle_at_last_notice),
              c.send);
}

using stand_in::win32::kBlankingNoticeMs;
const BlankingCase kBlankingCases[] = {
    {"Off", 0, 1000000, std::nullopt, false},
    {"FarAway", 600000, 1000, std::nullopt, false},
    {"JustBeforeTheNotice", 600000, 600000 - kBlankingNoticeMs - 1, std::nullopt, false},
    {"AtTheNotice", 600000, 600000 - kBlankingNoticeMs, std::nullopt, true},
    {"PastTheTimeout", 600000, 700000, std::nullopt, true},
    {"TimeoutShorterThanTheNotice", 1000, 0, std::nullopt, true},
    {"AlreadyAskedThisStretch", 600000, 599500, 598500, false},
    {"AskedAtTheSameIdle", 600000, 599000, 599000, false},
    {"InputSinceTheLastAsk", 600000, 599000, 599500, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, BlankingPolicyTest, ::testing::ValuesIn(kBlankingCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
