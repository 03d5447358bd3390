// The bytes of a file as text in the editor, and back, unchanged.
//
// Files are Latin-1: every byte is one character. Line ends are kept as the
// file has them: a file whose lines end in CR LF is saved with CR LF again.
// A CR that ends no line and a NUL byte have no place in an editor's text;
// they are shown as the symbols U+240D and U+2400 and become the bytes again
// on saving, so that a file opened and saved holds the same bytes.
#pragma once

#include <QByteArray>
#include <QString>

enum class LineEnd { CrLf, Lf };

struct EditableText {
  QString text;  // lines separated by '\n'
  LineEnd lineEnd = LineEnd::CrLf;
};

// A file's bytes as the editor's text. The line end is the one most lines
// of the file have (CR LF for an empty file).
EditableText TextForEditing(const QByteArray& bytes);

// The editor's text as the file's bytes. Characters that Latin-1 cannot
// hold are written as '?' and counted in *unsaveable.
QByteArray BytesForSaving(const QString& text, LineEnd lineEnd, int* unsaveable);
