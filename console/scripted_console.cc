/*
 * Answers prompts from a queue, first in first out, recording the screen and cursor row before
 * each answer is taken.
 */
#include "console/scripted_console.h"

namespace sono {

ScriptedConsole::ScriptedConsole(std::vector<std::string> answers) : answers_(answers.begin(), answers.end()) {}

std::vector<std::string> ScriptedConsole::PromptTexts() const {
  std::vector<std::string> texts;
  for (size_t i = 0; i < prompts_.size(); ++i) texts.push_back(PromptText(i));
  return texts;
}

std::optional<std::string> ScriptedConsole::ReadLine() {
  prompts_.push_back(screen());
  prompt_rows_.push_back(row());
  // An exhausted script reads as end of input, with the prompt already recorded.
  if (answers_.empty()) return std::nullopt;
  std::string answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

}  // namespace sono
