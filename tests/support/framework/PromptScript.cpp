// Scripted answers to prompts, and a record of what was asked.
#include "framework/PromptScript.h"

#include <exception>

#include "framework/Constants.h"
#include "framework/Dialog.h"

namespace morvex::fw {
namespace {

// Returns the template id of the dialog that owns `owner`, or 0 when the peer belongs to no
// CDialog. Each prompt record keeps this id so a test can tell which dialog asked.
int OwnerTemplateId(const DialogPeer* owner) {
    const CDialog* dialog = CDialog::FromPeer(owner);
    return dialog != nullptr ? dialog->GetTemplate().id : 0;
}

// Masks off everything but the button set, so icon and default-button flags don't matter. Only
// MB_YESNO counts as yes/no; every other type is checked and defaulted as an OK box.
bool IsYesNo(unsigned type) {
    return (type & MB_TYPEMASK) == MB_YESNO;
}

}  // namespace

// Saves the hook that was in force before installing itself, so scripts can nest and the
// destructor can put the earlier one back.
PromptScript::PromptScript() : m_pPrevious(GetPromptHook()) {
    SetPromptHook(this);
}

// Restores only while this script is still the hook, so a hook installed later and still in force
// is left in place.
PromptScript::~PromptScript() {
    if (GetPromptHook() == this) {
        SetPromptHook(m_pPrevious);
    }
}

// Null both when no hook is set and when the hook in force is not a PromptScript.
PromptScript* PromptScript::Active() {
    return dynamic_cast<PromptScript*>(GetPromptHook());
}

void PromptScript::AnswerMessageBox(int answer) {
    m_messageBoxAnswers.push_back(answer);
}

void PromptScript::ChooseFile(std::string path, bool readOnly) {
    m_fileAnswers.push_back(FileDialogResult{std::move(path), readOnly});
}

void PromptScript::CancelFileDialog() {
    m_fileAnswers.push_back(std::nullopt);
}

void PromptScript::ChooseMenuItem(unsigned id) {
    m_menuAnswers.push_back(id);
}

void PromptScript::AnswerHelp(bool viewerStarts) {
    m_helpAnswers.push_back(viewerStarts);
}

void PromptScript::DriveDialog(std::function<void(CDialog&)> steps) {
    m_dialogSteps.push_back(std::move(steps));
}

// Copies the recorded problems, then adds one line for each unused message-box, file or menu
// answer. Leftover help answers and dialog steps are each reported once, however many remain.
std::vector<std::string> PromptScript::Problems() const {
    std::vector<std::string> problems = m_problems;
    for (const int answer : m_messageBoxAnswers) {
        problems.push_back("message-box answer " + std::to_string(answer) + " was not used");
    }
    for (const auto& answer : m_fileAnswers) {
        problems.push_back("file-dialog answer " + (answer ? '"' + answer->path + '"' : "cancel") +
                           " was not used");
    }
    for (const unsigned answer : m_menuAnswers) {
        problems.push_back("menu answer " + std::to_string(answer) + " was not used");
    }
    if (!m_helpAnswers.empty()) {
        problems.push_back("a help-viewer answer was not used");
    }
    if (!m_dialogSteps.empty()) {
        problems.push_back("steps for a dialog that never opened");
    }
    return problems;
}

// Takes the oldest queued answer. With none queued, a yes/no box gets IDNO and any other box gets
// IDOK. A scripted answer that is not one of the box's buttons is still returned, but it is listed
// as a problem; IDYES given to an MB_OK box is one example.
int PromptScript::OnMessageBox(const MessageBoxRequest& request) {
    ShownMessageBox shown{request.text, request.caption, request.type,
                          OwnerTemplateId(request.owner), 0};
    const bool yesNo = IsYesNo(request.type);
    if (m_messageBoxAnswers.empty()) {
        m_problems.push_back("unanswered message box \"" + request.text + '"');
        shown.answer = yesNo ? IDNO : IDOK;
    } else {
        shown.answer = m_messageBoxAnswers.front();
        m_messageBoxAnswers.pop_front();
        const bool fits =
            yesNo ? (shown.answer == IDYES || shown.answer == IDNO) : shown.answer == IDOK;
        if (!fits) {
            m_problems.push_back("answer " + std::to_string(shown.answer) +
                                 " is not a button of \"" + request.text + '"');
        }
    }
    m_messageBoxes.push_back(shown);
    return shown.answer;
}

std::optional<FileDialogResult> PromptScript::OnFileDialog(const FileDialogRequest& request) {
    ShownFileDialog shown{request, OwnerTemplateId(request.owner), std::nullopt};
    // The record keeps no peer pointer, which could outlive its dialog; the owner is kept only as
    // its template id.
    shown.request.owner = nullptr;
    // With no answer queued, `shown.answer` stays nullopt, so the caller sees the dialog as
    // cancelled.
    if (m_fileAnswers.empty()) {
        m_problems.push_back("unanswered file dialog \"" + request.title + '"');
    } else {
        shown.answer = m_fileAnswers.front();
        m_fileAnswers.pop_front();
    }
    m_fileDialogs.push_back(shown);
    return shown.answer;
}

unsigned PromptScript::OnMenu(const MenuRequest& request) {
    ShownMenu shown{request.items, OwnerTemplateId(request.owner), 0};
    if (m_menuAnswers.empty()) {
        m_problems.push_back("unanswered menu");
    } else {
        shown.answer = m_menuAnswers.front();
        m_menuAnswers.pop_front();
        // A grayed item does not answer a click: the menu closes with nothing chosen.
        for (const MenuItem& item : request.items) {
            if (item.id == shown.answer && !item.IsChoosable()) {
                shown.answer = 0;
            }
        }
    }
    m_menus.push_back(shown);
    return shown.answer;
}

// An unanswered request reports the viewer as not started.
bool PromptScript::OnHelp(const std::string& file, unsigned context) {
    HelpRequest shown{file, context, false};
    if (m_helpAnswers.empty()) {
        m_problems.push_back("unanswered help request");
    } else {
        shown.shown = m_helpAnswers.front();
        m_helpAnswers.pop_front();
    }
    m_helpRequests.push_back(shown);
    return shown.shown;
}

// The steps are posted rather than run here, so they run inside the dialog's modal loop. A step
// that throws becomes a problem instead of escaping the loop. A dialog left open is ended with -1
// so its DoModal still returns.
void PromptScript::OnDialogShown(CDialog& dialog) {
    if (m_dialogSteps.empty()) {
        return;
    }
    auto steps = std::move(m_dialogSteps.front());
    m_dialogSteps.pop_front();
    GetBackend().Post([this, &dialog, steps = std::move(steps)] {
        try {
            steps(dialog);
        } catch (const std::exception& error) {
            AddProblem(std::string("dialog steps threw: ") + error.what());
        }
        if (dialog.IsRunning()) {
            AddProblem("dialog " + std::to_string(dialog.GetTemplate().id) +
                       " was still open when its steps ended");
            dialog.EndDialog(-1);
        }
    });
}

}  // namespace morvex::fw
