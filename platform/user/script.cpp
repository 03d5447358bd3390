// The scripted user: a script plays the user of the program, and a record
// keeps what the program showed. The automation (platform/automation/)
// writes the scripts and acts inside their steps; the layer consults the
// script here wherever it would wait for a user.
//
// Things that open (dialogs, message boxes, the standard dialogs, windows)
// take the script's steps in order; an action waits until the loop that
// runs the thing has nothing else to do, as a user would wait for the
// dialog to be on the screen. When a loop would wait for a user and the
// script has nothing for it, the run is ended (every loop returns at once)
// and the reason becomes a failure of the record.
#include "platform/user/script.h"

#include <strings.h>

#include "platform/user/script_internal.h"
#include "platform/user/user_internal.h"

namespace automation {

namespace {

struct State {
  bool active = false;
  bool console = false;
  PrintAnswer consolePrint;
  Script script;
  std::size_t next = 0;  // the next ordered step
  Record record;
};

State& S() {
  static State state;
  return state;
}

const char* KindName(Script::Step::Kind kind) {
  switch (kind) {
    case Script::Step::Kind::Dialog:
      return "dialog";
    case Script::Step::Kind::MessageBox:
      return "message box";
    case Script::Step::Kind::ChooseFont:
      return "font dialog";
    case Script::Step::Kind::OpenFile:
      return "open-file dialog";
    case Script::Step::Kind::Print:
      return "print dialog";
    case Script::Step::Kind::Window:
      return "window";
  }
  return "?";
}

std::string Describe(const Script::Step& step) {
  std::string s = KindName(step.kind);
  if (!step.name.empty()) s += " \"" + step.name + "\"";
  return s;
}

bool Fits(const Script::Step& step, Script::Step::Kind kind, const std::string& name) {
  if (step.kind != kind) return false;
  switch (kind) {
    case Script::Step::Kind::Dialog:
    case Script::Step::Kind::Window:
      return strcasecmp(step.name.c_str(), name.c_str()) == 0;
    case Script::Step::Kind::MessageBox:
      return step.name == name;
    default:
      return true;
  }
}

// The next ordered step, skipping the standing answers.
const Script::Step* NextOrdered() {
  State& s = S();
  while (s.next < s.script.steps.size() && s.script.steps[s.next].standing) ++s.next;
  return s.next < s.script.steps.size() ? &s.script.steps[s.next] : nullptr;
}

std::string OpenThings() {
  std::string out;
  auto add = [&](const std::string& what) { out += (out.empty() ? "" : ", ") + what; };
  for (HWND m : OpenModals()) {
    if (m->isMessageBox)
      add("message box \"" + m->templateName + "\"");
    else
      add("dialog " + m->templateName);
  }
  for (HWND w : LiveWindows())
    if (w->kind == WindowKind::Normal && w->visible) add("window " + w->className);
  return out.empty() ? "nothing" : out;
}

}  // namespace

// ---- The script ------------------------------------------------------------

Script& Script::Dialog(std::string templateName, std::function<void(HWND)> act) {
  Step s;
  s.kind = Step::Kind::Dialog;
  s.name = std::move(templateName);
  s.act = std::move(act);
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::MessageBox(std::string text, int answer) {
  Step s;
  s.kind = Step::Kind::MessageBox;
  s.name = std::move(text);
  s.answer = answer;
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::MessageBox(std::string text, std::function<void(HWND)> act) {
  Step s;
  s.kind = Step::Kind::MessageBox;
  s.name = std::move(text);
  s.act = std::move(act);
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::ChooseFont(std::function<bool(LOGFONT&)> choose) {
  Step s;
  s.kind = Step::Kind::ChooseFont;
  s.name = "";
  s.choose = std::move(choose);
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::PickFont(std::function<bool(FontChoice&)> pick) {
  Step s;
  s.kind = Step::Kind::ChooseFont;
  s.name = "";
  s.pick = std::move(pick);
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::OpenFile(std::string path) {
  Step s;
  s.kind = Step::Kind::OpenFile;
  s.name = "";
  s.path = std::move(path);
  s.cancel = s.path.empty();
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::Print(PrintAnswer answer) {
  Step s;
  s.kind = Step::Kind::Print;
  s.name = "";
  s.print = std::move(answer);
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::PrintCancel() {
  Step s;
  s.kind = Step::Kind::Print;
  s.name = "";
  s.cancel = true;
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::Window(std::string className, std::function<void(HWND)> act) {
  Step s;
  s.kind = Step::Kind::Window;
  s.name = std::move(className);
  s.act = std::move(act);
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::AlwaysMessageBox(std::string text, int answer) {
  Step s;
  s.kind = Step::Kind::MessageBox;
  s.name = std::move(text);
  s.answer = answer;
  s.standing = true;
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::AlwaysDialog(std::string templateName, std::function<void(HWND)> act) {
  Step s;
  s.kind = Step::Kind::Dialog;
  s.name = std::move(templateName);
  s.act = std::move(act);
  s.standing = true;
  steps.push_back(std::move(s));
  return *this;
}

// ---- Running -----------------------------------------------------------------

void BeginRun(const Script& script) {
  State& s = S();
  s.script = script;
  s.next = 0;
  s.record = Record{};
  s.active = true;
}

void EndRun() {
  State& s = S();
  for (const Script::Step* step = NextOrdered(); step; ++s.next, step = NextOrdered())
    NoteFailure("step not taken: " + Describe(*step));
  s.active = false;
}

const Record& LastRecord() { return S().record; }

void UseConsole(const PrintAnswer& printAnswer) {
  S().console = true;
  S().consolePrint = printAnswer;
}

bool Active() { return S().active; }
bool Console() { return S().console; }
const PrintAnswer& ConsolePrintAnswer() { return S().consolePrint; }

const Script::Step* TakeStep(Script::Step::Kind kind, const std::string& name) {
  State& s = S();
  if (!s.active) return nullptr;
  if (EndOfRunRequested()) return nullptr;
  const Script::Step* next = NextOrdered();
  if (next && Fits(*next, kind, name)) {
    ++s.next;
    return next;
  }
  for (const Script::Step& step : s.script.steps)
    if (step.standing && Fits(step, kind, name)) return &step;
  Script::Step opened;
  opened.kind = kind;
  opened.name = name;
  NoteFailure("unscripted " + Describe(opened) + " opened; the next step is " +
              (next ? Describe(*next) : std::string("none")));
  RequestEndOfRun();
  return nullptr;
}

void OnWindowShown(HWND hwnd) {
  State& s = S();
  if (!s.active || EndOfRunRequested()) return;
  const Script::Step* next = NextOrdered();
  if (next && Fits(*next, Script::Step::Kind::Window, hwnd->className)) {
    ++s.next;
    hwnd->pendingAction = next->act ? next->act : [](HWND) {};
  }
}

bool RunIdleAction(HWND loopDialog) {
  if (EndOfRunRequested()) return false;
  auto run = [](HWND h) {
    auto act = std::move(h->pendingAction);
    h->pendingAction = nullptr;
    if (act) act(h);
    return true;
  };
  // The loop's own dialog or message box first, then whatever else is open,
  // innermost first.
  if (loopDialog && loopDialog->alive && loopDialog->pendingAction) return run(loopDialog);
  const std::vector<HWND>& modals = OpenModals();
  for (auto it = modals.rbegin(); it != modals.rend(); ++it)
    if ((*it)->alive && (*it)->pendingAction) return run(*it);
  for (HWND w : LiveWindows())
    if (w->kind == WindowKind::Normal && w->visible && w->paintedOnce && w->pendingAction) return run(w);
  // A further step for the dialog that is still open acts on it again.
  HWND innermost = loopDialog ? loopDialog : (modals.empty() ? nullptr : modals.back());
  if (innermost && !innermost->isMessageBox) {
    const Script::Step* next = NextOrdered();
    if (next && Fits(*next, Script::Step::Kind::Dialog, innermost->templateName)) {
      ++S().next;
      if (next->act) next->act(innermost);
      return true;
    }
  }
  const Script::Step* next = NextOrdered();
  NoteFailure("the program waits for the user with nothing scripted (open: " + OpenThings() +
              "; next step: " + (next ? Describe(*next) : std::string("none")) + ")");
  return false;
}

std::size_t NoteMessageBox(const MessageBoxShown& shown) {
  S().record.messageBoxes.push_back(shown);
  return S().record.messageBoxes.size() - 1;
}

void NoteMessageBoxAnswer(std::size_t index, int answer) {
  auto& boxes = S().record.messageBoxes;
  if (index < boxes.size()) boxes[index].answer = answer;
}

void NoteCaption(HWND hwnd, const std::string& text) {
  if (!S().active) return;
  S().record.captions.push_back({hwnd ? hwnd->className : std::string(), text});
}

void NoteDialog(const std::string& templateName) {
  if (S().active) S().record.dialogs.push_back(templateName);
}

void NoteWindow(const std::string& className) {
  if (S().active) S().record.windows.push_back(className);
}

void NoteBeep() {
  if (S().active) ++S().record.beeps;
}

void NoteFailure(const std::string& what) { S().record.failures.push_back(what); }

}  // namespace automation
