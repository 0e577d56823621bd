// The prompt seam, and where each prompt goes.
#include "framework/PromptHook.h"

namespace morvex::fw {
namespace {

// A single pointer that the framework does not own; setting it back to null returns every prompt
// to the backend.
PromptHook*& CurrentHook() {
    static PromptHook* hook = nullptr;
    return hook;
}

}  // namespace

PromptHook* GetPromptHook() {
    return CurrentHook();
}

// The caller must keep the hook alive for as long as it is set.
void SetPromptHook(PromptHook* hook) {
    CurrentHook() = hook;
}

namespace prompts {

// Each prompt asks the hook first and returns its answer as is; the backend is used only when no
// hook is set.
int MessageBox(const MessageBoxRequest& request) {
    if (PromptHook* hook = GetPromptHook()) {
        return hook->OnMessageBox(request);
    }
    return GetBackend().MessageBox(request);
}

std::optional<FileDialogResult> FileDialog(const FileDialogRequest& request) {
    if (PromptHook* hook = GetPromptHook()) {
        return hook->OnFileDialog(request);
    }
    return GetBackend().FileDialog(request);
}

unsigned Menu(const MenuRequest& request) {
    if (PromptHook* hook = GetPromptHook()) {
        return hook->OnMenu(request);
    }
    return GetBackend().TrackMenu(request);
}

bool Help(const std::string& file, unsigned context) {
    if (PromptHook* hook = GetPromptHook()) {
        return hook->OnHelp(file, context);
    }
    return GetBackend().OpenHelp(file, context);
}

}  // namespace prompts

}  // namespace morvex::fw
