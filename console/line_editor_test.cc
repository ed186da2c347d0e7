#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace sono {
namespace {

using Key = LineEditor::Key;

void Type(LineEditor& editor, const std::string& text) {
  for (char ch : text) editor.Insert(ch);
}

TEST(LineEditor, EditsAtTheCursor) {
  LineEditor editor(255);
  editor.Begin();
  Type(editor, "3.5");
  editor.Press(Key::kLeft);
  editor.Press(Key::kLeft);
  editor.Press(Key::kBackspace);  // the 3
  Type(editor, "12");
  EXPECT_EQ("12.5", editor.text());
  EXPECT_EQ(2u, editor.cursor());
  editor.Press(Key::kHome);
  editor.Press(Key::kDelete);
  editor.Press(Key::kEnd);
  Type(editor, "0");
  EXPECT_EQ("2.50", editor.text());
  // At either end the keys that would leave the answer do nothing.
  editor.Press(Key::kRight);
  editor.Press(Key::kDelete);
  EXPECT_EQ(4u, editor.cursor());
  editor.Press(Key::kHome);
  editor.Press(Key::kLeft);
  editor.Press(Key::kBackspace);
  EXPECT_EQ("2.50", editor.text());
  EXPECT_EQ(0u, editor.cursor());
  EXPECT_EQ("2.50", editor.Finish());
  EXPECT_EQ("", editor.text());
}

// Ctrl+W rubs out the word before the cursor with the blanks after it,
// Ctrl+K the rest of the line from the cursor.
TEST(LineEditor, WordAndRestOfLineRubOut) {
  const struct {
    const char* typed;
    size_t left;  // Left presses before the key
    Key key;
    const char* text;
    size_t cursor;
  } kCases[] = {
      {"5.5 x y", 0, Key::kRubOutWord, "5.5 x ", 6},
      {"5.5 x  ", 0, Key::kRubOutWord, "5.5 ", 4},
      {"5.5 xy", 1, Key::kRubOutWord, "5.5 y", 4},
      {"word", 0, Key::kRubOutWord, "", 0},
      {"", 0, Key::kRubOutWord, "", 0},
      {"5 tail", 5, Key::kKillToEnd, "5", 1},
      {"5 tail", 0, Key::kKillToEnd, "5 tail", 6},
  };
  for (const auto& c : kCases) {
    LineEditor editor(255);
    editor.Begin();
    Type(editor, c.typed);
    for (size_t i = 0; i < c.left; ++i) editor.Press(Key::kLeft);
    editor.Press(c.key);
    EXPECT_EQ(c.text, editor.text()) << c.typed;
    EXPECT_EQ(c.cursor, editor.cursor()) << c.typed;
  }
}

TEST(LineEditor, FullAnswerTakesNoMore) {
  LineEditor editor(3);
  editor.Begin();
  Type(editor, "12345");
  editor.Press(Key::kHome);
  Type(editor, "x");
  EXPECT_EQ("123", editor.text());
}

TEST(LineEditor, UpAndDownRecallEarlierAnswers) {
  LineEditor editor(255);
  for (const char* answer : {"30", "", "0.4", "0.4", "3"}) {
    editor.Begin();
    Type(editor, answer);
    editor.Finish();
  }
  editor.Begin();
  Type(editor, "7");
  editor.Press(Key::kUp);
  EXPECT_EQ("3", editor.text());
  editor.Press(Key::kUp);
  EXPECT_EQ("0.4", editor.text());  // the same answer twice in a row is kept once, an empty one not at all
  editor.Press(Key::kUp);
  EXPECT_EQ("30", editor.text());
  EXPECT_EQ(2u, editor.cursor());
  editor.Press(Key::kUp);  // the oldest stays
  EXPECT_EQ("30", editor.text());
  editor.Press(Key::kDown);
  editor.Press(Key::kDown);
  editor.Press(Key::kDown);  // back to what was being typed
  EXPECT_EQ("7", editor.text());
  editor.Press(Key::kDown);
  EXPECT_EQ("7", editor.text());
  editor.Press(Key::kUp);
  Type(editor, "5");
  EXPECT_EQ("35", editor.Finish());
  editor.Begin();
  editor.Press(Key::kUp);
  EXPECT_EQ("35", editor.text());
}

}  // namespace
}  // namespace sono
