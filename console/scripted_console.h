// The test console: answers come from a script, and the screen (text and
// colours) is kept as it stood at every prompt.
#ifndef CONSOLE_SCRIPTED_CONSOLE_H_
#define CONSOLE_SCRIPTED_CONSOLE_H_

#include <deque>
#include <string>
#include <vector>

#include "console/console.h"

namespace sono {

class ScriptedConsole : public Console {
 public:
  explicit ScriptedConsole(std::vector<std::string> answers = {});

  void Add(std::string answer) { answers_.push_back(std::move(answer)); }
  size_t remaining() const { return answers_.size(); }

  // The screen as it stood when prompt number i (from 0) was read, before the
  // answer was echoed; the cursor row of that prompt.
  const std::vector<ScreenImage>& prompts() const { return prompts_; }
  const std::vector<int>& prompt_rows() const { return prompt_rows_; }
  // The text of the prompt row of prompt i at the moment it was asked.
  std::string PromptText(size_t i) const { return prompts_[i].Row(prompt_rows_[i]); }
  // Every prompt's row text, in order: a quick way to see the dialogue.
  std::vector<std::string> PromptTexts() const;

  int pauses() const { return pauses_; }
  void Pause(long count) override { (void)count, ++pauses_; }

 protected:
  std::optional<std::string> ReadLine() override;

 private:
  std::deque<std::string> answers_;
  std::vector<ScreenImage> prompts_;
  std::vector<int> prompt_rows_;
  int pauses_ = 0;
};

}  // namespace sono

#endif  // CONSOLE_SCRIPTED_CONSOLE_H_
