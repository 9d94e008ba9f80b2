/*
 * Keeps at most one pending request for a picture of a frame. RequestFrameShot stores it, and
 * RenderFrame later calls WriteRequestedFrameShot, which saves the back buffer and answers with
 * success or the reason for failure.
 */
#include "frame_shot.h"

#include <string>

#include "pipeline.h"
#include "shell.h"

struct FrameShotRequest {
    bool wanted;
    std::string path;
    HWND window;
    HWND answer_to;
};

static FrameShotRequest PendingShot = {false, std::string(), nullptr, nullptr};

void RequestFrameShot(const char* path, HWND window, HWND answer_to) {
    // The replaced request is answered as failed, so its sender is not left waiting.
    if (PendingShot.wanted)
        AnswerControlRequest(PendingShot.window, PendingShot.answer_to, false,
                             "a newer shot came before the next frame");
    PendingShot = {true, path, window, answer_to};
}

void WriteRequestedFrameShot() {
    if (!PendingShot.wanted) return;
    // Cleared before the attempt, so a failed write is answered once and not repeated on the next
    // frame.
    PendingShot.wanted = false;
    std::string line;
    bool written = false;
    if (!ShaderResources.back_buffer) {
        line = "no picture: the last load failed";
    } else if (D3DXSaveSurfaceToFileA(PendingShot.path.c_str(), D3DXIFF_PNG,
                                      ShaderResources.back_buffer, nullptr, nullptr) != S_OK) {
        line = "cannot write " + PendingShot.path;
    } else {
        line = "wrote " + PendingShot.path;
        written = true;
    }
    AnswerControlRequest(PendingShot.window, PendingShot.answer_to, written, line.c_str());
}
