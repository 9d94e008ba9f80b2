// The entry function and main loop, run in-process on headless windows with a
// recording Direct3D object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_fixture.h"
#include "pipeline.h"
#include "recording_device.h"
#include "shell.h"
#include "stand_in_testing.h"

int HostEntryPoint(int argc, char* argv[]);

namespace {

fake::CallLog* current_log = nullptr;
bool device_available = true;
fake::DeviceBehaviour behaviour;
std::vector<std::string> debug_output;

IDirect3D9* RecordingFactory(UINT sdk_version) {
    current_log->Add("Direct3DCreate9 " + std::to_string(sdk_version));
    return fake::CreateRecordingDirect3D(current_log, device_available, behaviour);
}

IDirect3D9* NoDirect3D(UINT) { return nullptr; }

void CaptureDebugOutput(const char* text) { debug_output.push_back(text); }

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        stand_in::testing::ResetWindowManager();
        stand_in::testing::UseHeadlessWindows(true);
        stand_in::testing::ResetKeys();
        stand_in::testing::SetDebugOutputSink(CaptureDebugOutput);
        stand_in::testing::SetDirect3DFactory(RecordingFactory);
        current_log = &log;
        device_available = true;
        behaviour = {};
        debug_output.clear();
        directory.WriteShader(fixture::kGradientShader);
    }
    void TearDown() override {
        stand_in::testing::SetDirect3DFactory(nullptr);
        stand_in::testing::SetDebugOutputSink(nullptr);
        stand_in::testing::ResetWindowManager();
        PresentSettings.Windowed = TRUE;
    }
    int Run() {
        char name[] = "fxhost";
        char* argv[] = {name, nullptr};
        return HostEntryPoint(1, argv);
    }
    // Posts the quit message from inside the given frame.
    static void QuitDuringFrame(int frame) {
        behaviour.on_present = [frame](int presents) {
            if (presents == frame) PostQuitMessage(0);
        };
    }

    fixture::WorkingDirectory directory;
    fake::CallLog log;
};

TEST_F(ShellTest, QuitTakenInTheNextTurnStillRendersThatTurnsFrame) {
    QuitDuringFrame(3);
    fixture::StdoutCapture out;
    EXPECT_EQ(Run(), 0);
    // The quit posted in frame 3 is drained in turn 4, whose frame still runs.
    EXPECT_EQ(log.Count("Present"), 4);
    EXPECT_EQ(log.Count("BeginScene"), 4);
    EXPECT_EQ(out.Text(), "Load Shader.\n");
    EXPECT_TRUE(debug_output.empty());
}

TEST_F(ShellTest, MessagesBehindTheQuitMessageAreNeverDispatched) {
    HWND window = nullptr;
    behaviour.on_present = [&window](int presents) {
        if (presents != 1) return;
        window = Shell.window;
        PostQuitMessage(0);
        PostMessageA(Shell.window, WM_CLOSE, 0, 0);
        PostMessageA(Shell.window, WM_KEYDOWN, VK_ESCAPE, 1);
    };
    fixture::StdoutCapture out;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(log.Count("Present"), 2);
    // Both are still queued: nobody took them after the quit message.
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(message.hwnd, window);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(ShellTest, EscapeAndCloseEndTheRunThroughTheWindowProcedure) {
    for (UINT message : {static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_CLOSE)}) {
        SCOPED_TRACE(message);
        log.calls.clear();
        stand_in::testing::ResetWindowManager();
        stand_in::testing::UseHeadlessWindows(true);
        behaviour.on_present = [message](int presents) {
            if (presents == 2)
                PostMessageA(Shell.window, message, message == WM_KEYDOWN ? VK_ESCAPE : 0, 0);
        };
        fixture::StdoutCapture out;
        EXPECT_EQ(Run(), 0);
        // Turn 3 dispatches it; the quit it posts is taken in the same drain,
        // and turn 3's frame is the last.
        EXPECT_EQ(log.Count("Present"), 3);
    }
}

TEST_F(ShellTest, StartsUpAndShutsDownInOrder) {
    QuitDuringFrame(1);
    fixture::StdoutCapture out;
    ASSERT_EQ(Run(), 0);

    std::vector<std::string> milestones;
    for (const auto& call : log.calls)
        if (call.rfind("Direct3DCreate9", 0) == 0 || call.rfind("CreateDevice", 0) == 0 ||
            call.rfind("CreatePixelShader", 0) == 0 || call == "BeginScene" ||
            call.rfind("Release", 0) == 0)
            milestones.push_back(call.substr(
                0, call.find(" #") == std::string::npos ? call.size() : call.find(" #")));
    ASSERT_GE(milestones.size(), 6u);
    EXPECT_EQ(milestones[0], "Direct3DCreate9 32");
    EXPECT_EQ(milestones[1], "CreateDevice 0 1 0x40 window");
    EXPECT_EQ(milestones[2].rfind("CreatePixelShader", 0), 0u);
    // Shut-down: the pipeline's five handles, then the device, then Direct3D.
    const size_t n = milestones.size();
    EXPECT_EQ(milestones[n - 2], "Release device");
    EXPECT_EQ(milestones[n - 1], "Release direct3d");
    EXPECT_EQ(log.Count("Release texture#"), 1);
    EXPECT_EQ(log.Count("Release back_buffer#"), 1);
    EXPECT_EQ(fake::LiveFakeObjects(), 0);
    EXPECT_EQ(Shell.device, nullptr);
    EXPECT_EQ(Shell.direct3d, nullptr);
}

TEST_F(ShellTest, PassesThePresentSettingsToTheDevice) {
    D3DPRESENT_PARAMETERS seen{};
    behaviour.on_present = [&seen](int) { PostQuitMessage(0); };
    fixture::StdoutCapture out;
    ASSERT_EQ(Run(), 0);
    seen = PresentSettings;
    EXPECT_EQ(seen.BackBufferWidth, 800u);
    EXPECT_EQ(seen.BackBufferHeight, 600u);
    EXPECT_EQ(seen.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(seen.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(seen.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_ONE));
    EXPECT_EQ(seen.Windowed, TRUE);
}

struct StartupFailure {
    const char* name;
    void (*arrange)();
    const char* debug_line;
};

const StartupFailure kStartupFailures[] = {
    {"NoWindow", [] { stand_in::testing::UseHeadlessWindows(false); },
     "ERROR : Can't Create Window"},
    {"NoDirect3D", [] { stand_in::testing::SetDirect3DFactory(NoDirect3D); },
     "ERROR : Direct3DCreate9"},
    {"NoDevice", [] { device_available = false; }, "ERROR : CreateDevice"},
};

class StartupFailureTest : public ShellTest,
                           public ::testing::WithParamInterface<StartupFailure> {};

TEST_P(StartupFailureTest, EndsWithOneDebugLineAndExitCodeOne) {
    const StartupFailure& failure = GetParam();
    std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    failure.arrange();
    fixture::StdoutCapture out;
    EXPECT_EQ(Run(), 1);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);

    ASSERT_EQ(debug_output.size(), 1u);
    EXPECT_EQ(debug_output[0], failure.debug_line);
    EXPECT_EQ(out.Text(), "");
    // No frame and no load ever ran.
    EXPECT_EQ(log.Count("BeginScene"), 0);
    EXPECT_EQ(log.Count("CreatePixelShader"), 0);
    EXPECT_EQ(fake::LiveFakeObjects(), 0);
    EXPECT_EQ(Shell.device, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shell, StartupFailureTest, ::testing::ValuesIn(kStartupFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, ClassRegistrationFailureEndsWithOneAndNoOutput) {
    WNDCLASSEXA taken = WindowClass;
    ASSERT_NE(RegisterClassExA(&taken), 0);
    fixture::StdoutCapture out;
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(debug_output.empty());
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(log.Count("Direct3DCreate9"), 0);
}

TEST_F(ShellTest, BothWindowedBranchesChooseStylesAndCursor) {
    struct Branch {
        BOOL windowed;
        DWORD style;
        DWORD ex_style;
        int cursor_count;
    };
    const Branch branches[] = {
        {TRUE, WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, 0},
        {FALSE, WS_POPUP, WS_EX_APPWINDOW, -1},
    };
    for (const Branch& branch : branches) {
        SCOPED_TRACE(branch.windowed);
        stand_in::testing::ResetWindowManager();
        stand_in::testing::UseHeadlessWindows(true);
        PresentSettings.Windowed = branch.windowed;
        QuitDuringFrame(1);
        fixture::StdoutCapture out;
        EXPECT_EQ(Run(), 0);
        const stand_in::testing::WindowFacts facts =
            stand_in::testing::DescribeWindow(Shell.window);
        EXPECT_EQ(facts.style, branch.style);
        EXPECT_EQ(facts.ex_style, branch.ex_style);
        EXPECT_EQ(facts.title, "test");
        EXPECT_EQ(facts.class_name, "test");
        EXPECT_EQ(facts.x, 0);
        EXPECT_EQ(facts.y, 0);
        EXPECT_EQ(facts.width, 800);
        EXPECT_EQ(facts.height, 600);
        EXPECT_TRUE(facts.visible);
        EXPECT_EQ(stand_in::testing::CursorShowCount(), branch.cursor_count);
    }
}

}  // namespace
