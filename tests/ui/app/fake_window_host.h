// A window system for the main window's logic without a window: it records what the logic asked
// for and answers from fields the test sets.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/app/shared/window_host.h"

namespace tolzeb::ui::testing {

// Every override either counts the call and stores its arguments, or returns a field the test set
// beforehand; nothing waits for a person, and the window handle is always null.
class FakeWindowHost : public WindowHost {
 public:
  // Answers.
  std::set<unsigned> keysHeld;
  // Answered by wheelScrollLines; 3 unless a test changes it.
  unsigned wheelLines = 3;
  bool clipboardReadable = true;
  std::wstring clipboardText;
  bool clipboardWritable = true;
  bool browserOpens = true;
  bool maximized = false;
  bool folderOpens = true;
  bool itemShows = true;
  // What postRunWaitingShellJobs returns after counting the request.
  bool runRequestsPost = true;
  // Runs while a message box is "open", as the box's own message loop would run posted messages.
  std::function<void()> whileMessageShown;
  // What the person answers each question with: an answer's index, or -1 for cancel.
  int answer = -1;

  // Records.
  int invalidations = 0;
  // True between captureMouse and releaseMouse; repeated captures do not nest, one release clears
  // it.
  bool captured = false;
  int leaveTrackings = 0;
  std::wstring clipboardWritten;
  int minimizes = 0;
  int maximizesOrRestores = 0;
  int closesPosted = 0;
  // Each message shown, with its icon, in the order showMessage was called.
  std::vector<std::pair<std::wstring, MessageIcon>> messages;
  struct Question {
    std::wstring text;
    std::vector<std::wstring> answers;
    std::wstring cancel;
  };
  std::vector<Question> questions;
  std::vector<std::wstring> addressesOpened;
  std::vector<std::wstring> foldersOpened;
  std::vector<std::wstring> itemsShown;
  int aboutsShown = 0;
  int runRequestsPosted = 0;
  // messageDepth counts showMessage calls still running; deepestMessage keeps its highest value,
  // so a test can see whether whileMessageShown led to a nested message.
  int messageDepth = 0;
  int deepestMessage = 0;

  WindowHandle handle() const override { return nullptr; }
  void invalidate() override { ++invalidations; }
  void captureMouse() override { captured = true; }
  void releaseMouse() override { captured = false; }
  void trackMouseLeave() override { ++leaveTrackings; }
  bool keyDown(unsigned virtualKey) const override { return keysHeld.count(virtualKey) != 0; }
  unsigned wheelScrollLines() const override { return wheelLines; }
  bool readClipboardText(std::wstring& text) override {
    if (!clipboardReadable) return false;
    text = clipboardText;
    return true;
  }
  bool writeClipboardText(const std::wstring& text) override {
    if (!clipboardWritable) return false;
    clipboardWritten = text;
    return true;
  }
  void minimize() override { ++minimizes; }
  void maximizeOrRestore() override {
    ++maximizesOrRestores;
    // Flips maximized, so isMaximized follows the calls.
    maximized = !maximized;
  }
  bool isMaximized() const override { return maximized; }
  void postClose() override { ++closesPosted; }
  // The message is recorded before the callback runs, so a message shown from within
  // whileMessageShown comes after its outer one in messages.
  void showMessage(const std::wstring& text, MessageIcon icon) override {
    messages.emplace_back(text, icon);
    ++messageDepth;
    if (messageDepth > deepestMessage) deepestMessage = messageDepth;
    if (whileMessageShown) whileMessageShown();
    --messageDepth;
  }
  // Every question gets the same answer; the question and its choices are kept in questions.
  int ask(const std::wstring& text, const std::vector<std::wstring>& answers, const std::wstring& cancel) override {
    questions.push_back({text, answers, cancel});
    return answer;
  }
  bool postRunWaitingShellJobs() override {
    ++runRequestsPosted;
    return runRequestsPost;
  }
  bool openWebAddress(const std::wstring& address) override {
    // The address, like the paths below, is recorded even when the answer field makes the call
    // report failure.
    addressesOpened.push_back(address);
    return browserOpens;
  }
  bool openFolder(const std::wstring& path) override {
    foldersOpened.push_back(path);
    return folderOpens;
  }
  void showAbout() override { ++aboutsShown; }
  bool showInFolder(const std::wstring& path) override {
    itemsShown.push_back(path);
    return itemShows;
  }
};

}  // namespace tolzeb::ui::testing
