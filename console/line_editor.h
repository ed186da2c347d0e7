// The answer being typed at a terminal prompt: a cursor within it, the
// editing keys, and the answers typed earlier in the session to recall.
// Knows nothing of the terminal; TerminalConsole feeds it keys and draws
// text() with the cursor at cursor().
#ifndef CONSOLE_LINE_EDITOR_H_
#define CONSOLE_LINE_EDITOR_H_

#include <cstddef>
#include <string>
#include <vector>

namespace sono {

class LineEditor {
 public:
  // kRubOutWord: the word before the cursor and the blanks after it
  // (Ctrl+W); kKillToEnd: from the cursor to the end (Ctrl+K).
  enum class Key { kLeft, kRight, kHome, kEnd, kBackspace, kDelete, kUp, kDown, kClear, kRubOutWord, kKillToEnd };

  explicit LineEditor(size_t max_length) : max_length_(max_length) {}

  // Starts a new answer: empty, the cursor at its start, recall from the
  // newest answer on.
  void Begin();
  // Inserts a character at the cursor; nothing when the answer is full.
  void Insert(char ch);
  void Press(Key key);
  // Ends the answer: returns it and keeps it for recall (an empty answer,
  // or one the same as the newest kept, is not kept again).
  std::string Finish();

  const std::string& text() const { return text_; }
  size_t cursor() const { return cursor_; }

 private:
  void Recall(size_t index);

  size_t max_length_;
  std::string text_;
  size_t cursor_ = 0;
  std::vector<std::string> history_;
  size_t recalled_ = 0;  // index into history_; history_.size() is the answer being typed
  std::string typed_;    // the answer being typed, kept while earlier ones are recalled
};

}  // namespace sono

#endif  // CONSOLE_LINE_EDITOR_H_
