/*
 * Edits one answer line key by key and recalls earlier answers. Begin starts an empty line, Insert
 * and Press change it, and Finish hands it over, records it and begins the next. The cursor stays
 * between 0 and the text's length, and recalled_ equal to the history's size stands for the new
 * line.
 */
#include "console/line_editor.h"

namespace sono {

void LineEditor::Begin() {
  text_.clear();
  typed_.clear();
  cursor_ = 0;
  recalled_ = history_.size();
}

void LineEditor::Insert(char ch) {
  if (text_.size() >= max_length_) return;
  text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(cursor_), ch);
  ++cursor_;
}

void LineEditor::Recall(size_t index) {
  // Saving the new line here lets kDown bring it back; changes to a recalled answer are dropped at
  // the next step.
  if (recalled_ == history_.size()) typed_ = text_;
  recalled_ = index;
  text_ = index == history_.size() ? typed_ : history_[index];
  cursor_ = text_.size();
}

void LineEditor::Press(Key key) {
  switch (key) {
    case Key::kLeft:
      if (cursor_ > 0) --cursor_;
      break;
    case Key::kRight:
      if (cursor_ < text_.size()) ++cursor_;
      break;
    case Key::kHome:
      cursor_ = 0;
      break;
    case Key::kEnd:
      cursor_ = text_.size();
      break;
    case Key::kBackspace:
      if (cursor_ > 0) text_.erase(--cursor_, 1);
      break;
    case Key::kDelete:
      if (cursor_ < text_.size()) text_.erase(cursor_, 1);
      break;
    case Key::kUp:
      if (recalled_ > 0) Recall(recalled_ - 1);
      break;
    case Key::kDown:
      if (recalled_ < history_.size()) Recall(recalled_ + 1);
      break;
    case Key::kClear:
      text_.clear();
      cursor_ = 0;
      break;
    case Key::kRubOutWord: {
      // With "ab cd  " and the cursor at 7, start passes the blanks to 5, then the word to 3,
      // leaving "ab ".
      size_t start = cursor_;
      while (start > 0 && text_[start - 1] == ' ') --start;
      while (start > 0 && text_[start - 1] != ' ') --start;
      text_.erase(start, cursor_ - start);
      cursor_ = start;
      break;
    }
    case Key::kKillToEnd:
      text_.erase(cursor_);
      break;
  }
}

std::string LineEditor::Finish() {
  std::string answer = std::move(text_);
  // Empty answers and repeats of the newest one are not recorded.
  if (!answer.empty() && (history_.empty() || history_.back() != answer)) history_.push_back(answer);
  Begin();
  return answer;
}

}  // namespace sono
