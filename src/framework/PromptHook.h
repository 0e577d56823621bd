// The one seam through which tests answer the framework's prompts: unset in the program.
#pragma once

#include <optional>
#include <string>

#include "framework/Backend.h"

namespace morvex::fw {

class CDialog;

// While a hook is set, it answers every prompt in place of the backend and hears of every
// dialog about to run, so a test can act inside it.
class PromptHook {
  public:
    virtual ~PromptHook() = default;

    virtual int OnMessageBox(const MessageBoxRequest& request) = 0;
    virtual std::optional<FileDialogResult> OnFileDialog(const FileDialogRequest& request) = 0;
    virtual unsigned OnMenu(const MenuRequest& request) = 0;
    virtual bool OnHelp(const std::string& file, unsigned context) = 0;
    // The dialog's window exists and its modal loop is about to start.
    virtual void OnDialogShown(CDialog& dialog) = 0;
};

// Null unless a test has set one.
PromptHook* GetPromptHook();
void SetPromptHook(PromptHook* hook);

// Where the framework sends its prompts: to the hook when one is set, else to the backend.
namespace prompts {
int MessageBox(const MessageBoxRequest& request);
std::optional<FileDialogResult> FileDialog(const FileDialogRequest& request);
unsigned Menu(const MenuRequest& request);
bool Help(const std::string& file, unsigned context);
}  // namespace prompts

}  // namespace morvex::fw
