// The bundled editor that opens the listings: a file opened and saved keeps
// its bytes, its line ends and its Latin-1 characters; edits, undo and find.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "tests/pic/pic_test_util.h"
#include "tools/write/write_text.h"
#include "tools/write/write_window.h"

namespace {

// The size is passed along because a QByteArray made from a bare char pointer stops at the first
// NUL. The case "NUL\0inside\r\n" has to arrive with all of its 12 bytes.
QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Each case goes through TextForEditing and straight back through BytesForSaving. The text may
// hold no CR, yet a lone CR, or a single CR LF among LF lines, must come back in its place. Such a
// CR has to travel in the text as something else, since one lineEnd for the whole file cannot
// record it.
TEST(WriteText, FileOpenedAndSavedKeepsItsBytes) {
  const std::string cases[] = {
      "",
      "END;\r\n",
      "MOVE       100   2300;\r\nTEXT   0 CENTER \"caf\xE9 \xA0 \xFF\";\r\nEND;\r\n",
      "unix\nlines\n",
      "no line end at the end\r\nEND;",
      "lone\rCR\r\nand CR LF\r\n",
      "mostly LF\nbut one\r\nCR LF\n",
      std::string("NUL\0inside\r\n", 12),
      "\r\n\r\n\r\n",
  };
  for (const std::string& bytes : cases) {
    EditableText text = TextForEditing(Bytes(bytes));
    EXPECT_FALSE(text.text.contains(QLatin1Char('\r'))) << bytes;
    // Starts at a value that no count can have, so the check for 0 also shows that BytesForSaving
    // sets it when nothing is lost.
    int lost = -1;
    EXPECT_EQ(BytesForSaving(text.text, text.lineEnd, &lost), Bytes(bytes)) << bytes;
    EXPECT_EQ(lost, 0);
  }
}

TEST(WriteText, LinesEndAsTheFileTheyCameFrom) {
  EXPECT_EQ(TextForEditing("a\r\nb\r\n").text, QStringLiteral("a\nb\n"));
  EXPECT_EQ(TextForEditing("a\r\nb\r\n").lineEnd, LineEnd::CrLf);
  EXPECT_EQ(TextForEditing("a\nb\n").lineEnd, LineEnd::Lf);
  EXPECT_EQ(BytesForSaving(QStringLiteral("x\ny"), LineEnd::CrLf, nullptr), QByteArray("x\r\ny"));
  EXPECT_EQ(BytesForSaving(QStringLiteral("x\ny"), LineEnd::Lf, nullptr), QByteArray("x\ny"));
  int lost = 0;
  // The three UTF-8 bytes are one character, the euro sign, which Latin-1 lacks: it becomes one
  // question mark and counts as one loss.
  EXPECT_EQ(BytesForSaving(QString::fromUtf8("5 \xE2\x82\xAC"), LineEnd::CrLf, &lost), QByteArray("5 ?"));
  EXPECT_EQ(lost, 1);
}

// The editor's questions, answered by the test.
class ScriptedWriteWindow : public WriteWindow {
 public:
  ScriptedWriteWindow() : WriteWindow(QStringLiteral("Write")) {}
  QMessageBox::StandardButton answer = QMessageBox::Cancel;
  bool saveLossily = false;
  // Counts the calls of AskToSaveChanges only; the question about a lossy save is not counted.
  int questions = 0;
  QStringList errors;

 protected:
  QMessageBox::StandardButton AskToSaveChanges() override {
    ++questions;
    return answer;
  }
  void ShowError(const QString& text) override { errors << text; }
  bool AskToSaveLossily(int) override { return saveLossily; }
};

class WriteWindowTest : public pictest::PicFileTest {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for as long as it lives, so they are static
    // and the name is a writable array.
    static int argc = 1;
    static char name[] = "write_editor_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
  }

  QString Path(const char* name) { return QString::fromStdString(PathOf(name)); }

  // textCursor() gives a copy, so the moved cursor has to be set back before the insertion, or the
  // text would land at the old position.
  void TypeAtEnd(WriteWindow& window, const QString& text) {
    QTextCursor cursor = window.Editor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    window.Editor()->setTextCursor(cursor);
    window.Editor()->insertPlainText(text);
  }
};

TEST_F(WriteWindowTest, EditsAreSavedWithTheFilesLineEnds) {
  pictest::WriteFile(directory_ / "PIC.PRN", "MOVE       100   2300;\r\nTEXT   0 CENTER \"\xE9\xA0\";\r\n");
  ScriptedWriteWindow window;
  ASSERT_TRUE(window.OpenFile(Path("PIC.PRN")));
  // The [*] is Qt's placeholder for the mark of a modified window; windowTitle() returns it
  // unreplaced.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("PIC.PRN[*] - Write"));
  TypeAtEnd(window, QStringLiteral("END;\n"));
  EXPECT_TRUE(window.isWindowModified());
  ASSERT_TRUE(window.Save());
  EXPECT_FALSE(window.isWindowModified());
  EXPECT_EQ(pictest::ReadFile(directory_ / "PIC.PRN"),
            "MOVE       100   2300;\r\nTEXT   0 CENTER \"\xE9\xA0\";\r\nEND;\r\n");
}

TEST_F(WriteWindowTest, UndoTakesAnEditBack) {
  pictest::WriteFile(directory_ / "PIC.PRN", "END;\r\n");
  ScriptedWriteWindow window;
  ASSERT_TRUE(window.OpenFile(Path("PIC.PRN")));
  TypeAtEnd(window, QStringLiteral("COLOR1;"));
  window.Editor()->undo();
  EXPECT_EQ(window.Editor()->toPlainText(), QStringLiteral("END;\n"));
  // Undoing back to the state that was loaded also clears the modified mark, so closing would ask
  // nothing.
  EXPECT_FALSE(window.isWindowModified());
}

TEST_F(WriteWindowTest, FindSelectsTheNextMatchAroundTheEnd) {
  pictest::WriteFile(directory_ / "PIC.PRN", "MOVE 1 2;\r\nDRAW 3 4;\r\nMOVE 5 6;\r\nEND;\r\n");
  ScriptedWriteWindow window;
  ASSERT_TRUE(window.OpenFile(Path("PIC.PRN")));
  ASSERT_TRUE(window.Find(QStringLiteral("MOVE")));
  EXPECT_EQ(window.Editor()->textCursor().selectionStart(), 0);
  ASSERT_TRUE(window.Find(QStringLiteral("MOVE")));
  // Positions count in the editor's text, where a line end is one character: two lines of 9
  // characters and their ends make 20, though the match is at byte 22 of the file.
  EXPECT_EQ(window.Editor()->textCursor().selectionStart(), 20);
  // From the last match the search goes on at the top, and it ignores case.
  ASSERT_TRUE(window.Find(QStringLiteral("move")));
  EXPECT_EQ(window.Editor()->textCursor().selectionStart(), 0);
  EXPECT_FALSE(window.Find(QStringLiteral("FILL")));
}

TEST_F(WriteWindowTest, ChangesAreNotLostWithoutAsking) {
  pictest::WriteFile(directory_ / "PIC.PRN", "END;\r\n");
  ScriptedWriteWindow window;
  ASSERT_TRUE(window.OpenFile(Path("PIC.PRN")));
  EXPECT_TRUE(window.MayClose());
  EXPECT_EQ(window.questions, 0);

  TypeAtEnd(window, QStringLiteral("COLOR1;\n"));
  window.answer = QMessageBox::Cancel;
  EXPECT_FALSE(window.MayClose());
  window.answer = QMessageBox::Save;
  EXPECT_TRUE(window.MayClose());
  EXPECT_EQ(pictest::ReadFile(directory_ / "PIC.PRN"), "END;\r\nCOLOR1;\r\n");
  // The save left the window unmodified, so a new edit is needed to bring up the third question.
  TypeAtEnd(window, QStringLiteral("x"));
  window.answer = QMessageBox::Discard;
  EXPECT_TRUE(window.MayClose());
  // Cancel, Save and Discard were asked for once each; the first MayClose, on an unchanged text,
  // asked nothing.
  EXPECT_EQ(window.questions, 3);
  EXPECT_EQ(pictest::ReadFile(directory_ / "PIC.PRN"), "END;\r\nCOLOR1;\r\n");
}

TEST_F(WriteWindowTest, CharactersLatinOneCannotHoldAreSavedOnlyWhenAllowed) {
  pictest::WriteFile(directory_ / "PIC.PRN", "");
  ScriptedWriteWindow window;
  ASSERT_TRUE(window.OpenFile(Path("PIC.PRN")));
  TypeAtEnd(window, QString::fromUtf8("\xE2\x82\xAC 5"));
  // With saveLossily still false the save is given up before the file changes, so it stays empty.
  EXPECT_FALSE(window.Save());
  EXPECT_EQ(pictest::ReadFile(directory_ / "PIC.PRN"), "");
  window.saveLossily = true;
  EXPECT_TRUE(window.Save());
  EXPECT_EQ(pictest::ReadFile(directory_ / "PIC.PRN"), "? 5");
}

TEST_F(WriteWindowTest, NewFileIsMadeByTheFirstSave) {
  ScriptedWriteWindow window;
  ASSERT_TRUE(window.OpenFile(Path("NEW.PRN")));
  EXPECT_TRUE(window.Editor()->toPlainText().isEmpty());
  TypeAtEnd(window, QStringLiteral("END;\n"));
  ASSERT_TRUE(window.Save());
  // With no file to take line ends from, the new one gets CR LF.
  EXPECT_EQ(pictest::ReadFile(directory_ / "NEW.PRN"), "END;\r\n");
}

TEST_F(WriteWindowTest, UnreadableOrUnwritableFilesAreReported) {
  std::filesystem::create_directory(directory_ / "folder");
  ScriptedWriteWindow window;
  EXPECT_FALSE(window.OpenFile(Path("folder")));
  ASSERT_EQ(window.errors.size(), 1);
  // A path in a directory that does not exist opens as a new, empty text; only the save fails,
  // which adds the second error and leaves the text marked as modified.
  ASSERT_TRUE(window.OpenFile(Path("folder/missing/X.PRN")));
  TypeAtEnd(window, QStringLiteral("x"));
  EXPECT_FALSE(window.Save());
  EXPECT_EQ(window.errors.size(), 2);
  EXPECT_TRUE(window.isWindowModified());
}

// The window comes up as the program that started the editor asked:
// Pic2Prn asks for it maximized.
TEST_F(WriteWindowTest, WindowShowsItselfAsTheStartUpHintAsks) {
  // A null hint stands for one that is not set. It and an unknown word such as "sideways" show the
  // window as "normal" does. A minimized window still counts as visible in Qt, so only "hidden"
  // expects false there.
  struct Case {
    const char* hint;
    bool visible, maximized, minimized;
  } cases[] = {
      {"maximized", true, true, false}, {"minimized", true, false, true}, {"normal", true, false, false},
      {nullptr, true, false, false},    {"sideways", true, false, false}, {"hidden", false, false, false},
  };
  for (const Case& c : cases) {
    ScriptedWriteWindow window;
    ShowAsHinted(window, ReadShowHint(c.hint));
    // Lets Qt handle the events that showing the window has queued before its state is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.isVisible(), c.visible) << (c.hint ? c.hint : "(unset)");
    EXPECT_EQ(window.isMaximized(), c.maximized) << (c.hint ? c.hint : "(unset)");
    EXPECT_EQ(window.isMinimized(), c.minimized) << (c.hint ? c.hint : "(unset)");
  }
}

}  // namespace
