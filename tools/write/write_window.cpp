// The editor's window.
#include "tools/write/write_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

// Builds an editor window around one QPlainTextEdit, with a find bar below it and menus that lead
// to the same few methods as the bar's buttons. OpenFile sets the path and line-end style that
// Save later writes with. The document's modified flag ties the rest together: loading and a
// successful save clear it, its change signal drives the mark in the title, and MayClose reads it
// to decide whether closing must ask first. Questions and error messages go through virtual
// methods, so a subclass can answer them without a dialog.
WriteWindow::WriteWindow(const QString& programName) : programName_(programName) {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  editor_ = new QPlainTextEdit(central);
  // Listings line up in columns and carry long polygon lines: a fixed font,
  // and lines that are not wrapped.
  editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(editor_);

  findBar_ = new QWidget(central);
  auto* findLayout = new QHBoxLayout(findBar_);
  findLayout->setContentsMargins(6, 4, 6, 4);
  findLayout->addWidget(new QLabel(tr("Find:"), findBar_));
  findField_ = new QLineEdit(findBar_);
  findLayout->addWidget(findField_, 1);
  auto* next = new QPushButton(tr("&Next"), findBar_);
  auto* previous = new QPushButton(tr("&Previous"), findBar_);
  matchCase_ = new QCheckBox(tr("Match &case"), findBar_);
  findStatus_ = new QLabel(findBar_);
  auto* hide = new QPushButton(tr("Close"), findBar_);
  findLayout->addWidget(next);
  findLayout->addWidget(previous);
  findLayout->addWidget(matchCase_);
  findLayout->addWidget(findStatus_);
  findLayout->addWidget(hide);
  // Without an explicit hide the bar would appear together with the window, as child widgets do.
  findBar_->hide();
  layout->addWidget(findBar_);
  setCentralWidget(central);

  connect(findField_, &QLineEdit::returnPressed, this, [this] { FindFromBar(false); });
  connect(next, &QPushButton::clicked, this, [this] { FindFromBar(false); });
  connect(previous, &QPushButton::clicked, this, [this] { FindFromBar(true); });
  connect(hide, &QPushButton::clicked, this, [this] {
    findBar_->hide();
    editor_->setFocus();
  });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), findBar_);
  // Keeps Escape to the find bar and the widgets in it; the default context would also catch the
  // key while the focus is in the editor.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, hide, &QPushButton::click);

  QMenu* file = menuBar()->addMenu(tr("&File"));
  QAction* save = file->addAction(tr("&Save"), this, [this] { Save(); });
  save->setShortcut(QKeySequence::Save);
  file->addSeparator();
  QAction* quit = file->addAction(tr("E&xit"), this, &QWidget::close);
  quit->setShortcut(QKeySequence::Quit);

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  QAction* undo = edit->addAction(tr("&Undo"), editor_, &QPlainTextEdit::undo);
  undo->setShortcut(QKeySequence::Undo);
  QAction* redo = edit->addAction(tr("&Redo"), editor_, &QPlainTextEdit::redo);
  redo->setShortcut(QKeySequence::Redo);
  connect(editor_, &QPlainTextEdit::undoAvailable, undo, &QAction::setEnabled);
  connect(editor_, &QPlainTextEdit::redoAvailable, redo, &QAction::setEnabled);
  // The two signals above report changes only, so the starting state is set by hand: a new
  // document has nothing to undo or redo.
  undo->setEnabled(false);
  redo->setEnabled(false);
  edit->addSeparator();
  QAction* find = edit->addAction(tr("&Find..."), this, [this] { ShowFindBar(); });
  find->setShortcut(QKeySequence::Find);
  QAction* findNext = edit->addAction(tr("Find &next"), this, [this] { FindFromBar(false); });
  findNext->setShortcut(QKeySequence::FindNext);
  QAction* findPrevious = edit->addAction(tr("Find p&revious"), this, [this] { FindFromBar(true); });
  findPrevious->setShortcut(QKeySequence::FindPrevious);

  connect(editor_->document(), &QTextDocument::modificationChanged, this, &QWidget::setWindowModified);
  resize(960, 720);
  UpdateTitle();
}

void ShowAsHinted(QWidget& window, ShowHint hint) {
  switch (hint) {
    case ShowHint::Maximized:
      window.showMaximized();
      break;
    case ShowHint::Minimized:
      window.showMinimized();
      break;
    case ShowHint::Hidden:
      // As on Windows, a program started hidden shows nothing.
      break;
    case ShowHint::Normal:
    case ShowHint::None:
      window.showNormal();
      break;
  }
}

bool WriteWindow::OpenFile(const QString& path) {
  QFile file(path);
  QByteArray bytes;
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly)) {
      ShowError(tr("Cannot open %1: %2").arg(path, file.errorString()));
      return false;
    }
    bytes = file.readAll();
  }
  // Nothing in the window has changed up to here, so a failed open leaves the earlier text, path
  // and line end in place.
  EditableText text = TextForEditing(bytes);
  lineEnd_ = text.lineEnd;
  path_ = path;
  editor_->setPlainText(text.text);
  editor_->document()->setModified(false);
  UpdateTitle();
  return true;
}

bool WriteWindow::Save() {
  if (path_.isEmpty()) {
    QString chosen = QFileDialog::getSaveFileName(this, tr("Save as"));
    if (chosen.isEmpty()) return false;
    path_ = chosen;
    UpdateTitle();
  }
  // The raw text keeps every character as typed (the plain text would turn
  // the no-break space of Latin-1 into an ordinary one).
  int unsaveable = 0;
  QByteArray bytes = BytesForSaving(editor_->document()->toRawText(), lineEnd_, &unsaveable);
  if (unsaveable > 0 && !AskToSaveLossily(unsaveable)) return false;
  QSaveFile file(path_);
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure in
  // any of the three steps leaves the old file as it was. The chain stops at the first failure,
  // which errorString() then describes.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    ShowError(tr("Cannot save %1: %2").arg(path_, file.errorString()));
    return false;
  }
  // Must come after the commit: MayClose trusts this flag, and clearing it earlier would let the
  // window close on text that never reached the disk.
  editor_->document()->setModified(false);
  return true;
}

// Searches from the cursor first and, failing that, once more from the opposite end of the
// document. A match becomes the selection, and Qt starts the next search behind a selection
// (before it when going backward), so repeated calls step from match to match. When nothing is
// found the cursor stays where it was.
bool WriteWindow::Find(const QString& text, bool backward) {
  if (text.isEmpty()) return false;
  QTextDocument::FindFlags flags;
  if (backward) flags |= QTextDocument::FindBackward;
  if (matchCase_->isChecked()) flags |= QTextDocument::FindCaseSensitively;
  QTextDocument* document = editor_->document();
  QTextCursor found = document->find(text, editor_->textCursor(), flags);
  if (found.isNull()) {
    // This second search covers the whole document, so when the only match is already selected it
    // is found again and the result is still true.
    QTextCursor around(document);
    around.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    found = document->find(text, around, flags);
  }
  if (found.isNull()) return false;
  editor_->setTextCursor(found);
  return true;
}

bool WriteWindow::MayClose() {
  if (!editor_->document()->isModified()) return true;
  switch (AskToSaveChanges()) {
    case QMessageBox::Save:
      // A cancelled file name, a refused lossy save or a write error all give false here, which
      // keeps the window open with its text.
      return Save();
    case QMessageBox::Discard:
      return true;
    default:
      return false;
  }
}

// File > Exit arrives here too, since it is connected to close().
void WriteWindow::closeEvent(QCloseEvent* event) {
  if (MayClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

QMessageBox::StandardButton WriteWindow::AskToSaveChanges() {
  QString name = path_.isEmpty() ? tr("Untitled") : QFileInfo(path_).fileName();
  return QMessageBox::question(this, programName_, tr("Save the changes to %1?").arg(name),
                               QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                               QMessageBox::Save);
}

void WriteWindow::ShowError(const QString& text) { QMessageBox::critical(this, programName_, text); }

bool WriteWindow::AskToSaveLossily(int characters) {
  // Cancel is the default button, so pressing Enter at once does not write the "?" characters. Qt
  // fills %n from the last argument of tr().
  return QMessageBox::warning(
             this, programName_,
             tr("%n character(s) of the text cannot be kept in this file and would be saved as "
                "\"?\". Save anyway?",
                nullptr, characters),
             QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Save;
}

void WriteWindow::ShowFindBar() {
  findBar_->show();
  QString selected = editor_->textCursor().selectedText();
  // Qt separates the lines of a selection with U+2029, so this test skips a selection that spans
  // lines, and the field keeps its former text.
  if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) findField_->setText(selected);
  findField_->setFocus();
  findField_->selectAll();
}

// Serves Enter in the field, both buttons and the two menu actions. It works with the bar hidden
// as well, using the text last left in the field; with an empty field it opens the bar instead of
// searching.
void WriteWindow::FindFromBar(bool backward) {
  if (findField_->text().isEmpty()) {
    ShowFindBar();
    return;
  }
  bool found = Find(findField_->text(), backward);
  findStatus_->setText(found ? QString() : tr("Not found"));
}

void WriteWindow::UpdateTitle() {
  QString name = path_.isEmpty() ? tr("Untitled") : QFileInfo(path_).fileName();
  // Qt shows its modified mark in place of [*] while the window is flagged as modified and removes
  // the placeholder otherwise. For PIC.PRN in Write the string is "PIC.PRN[*] - Write".
  setWindowTitle(name + QStringLiteral("[*] - ") + programName_);
}
