// The editor's window: one text file, edited, searched and saved.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QString>

#include "platform/shell/show_hint.h"
#include "tools/write/write_text.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Shows the window as the start-up hint of the program that started us asks
// (maximized, minimized, hidden), or in its own size when there is none.
void ShowAsHinted(QWidget& window, ShowHint hint);

class WriteWindow : public QMainWindow {
  Q_OBJECT

 public:
  // programName is the window's title behind the file name ("Write").
  explicit WriteWindow(const QString& programName);

  // Opens the file; a file that does not exist yet is begun empty and made
  // by the first save. False (after a message) when it cannot be read.
  bool OpenFile(const QString& path);
  // Saves to the file (asking for a name when there is none); false when
  // nothing was saved.
  bool Save();
  // Looks for the text from the cursor on (or back), around the end; the
  // match is selected. False when it is nowhere.
  bool Find(const QString& text, bool backward = false);
  // Whether the window may close: true when nothing is unsaved, or the user
  // saved or discarded the changes.
  bool MayClose();

  QPlainTextEdit* Editor() const { return editor_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The question before changes are lost; the tests answer it themselves.
  virtual QMessageBox::StandardButton AskToSaveChanges();
  virtual void ShowError(const QString& text);
  virtual bool AskToSaveLossily(int characters);

 private:
  void ShowFindBar();
  void FindFromBar(bool backward);
  void UpdateTitle();

  QString programName_;
  QString path_;
  LineEnd lineEnd_ = LineEnd::CrLf;
  QPlainTextEdit* editor_;
  QWidget* findBar_;
  QLineEdit* findField_;
  QCheckBox* matchCase_;
  QLabel* findStatus_;
};
