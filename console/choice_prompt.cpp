#include "console/choice_prompt.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "console/prompt_settings.h"
#include "console/screen_write.h"
#include "platform/keyboard.h"
#include "platform/keys.h"

namespace console {
namespace {

namespace keys = platform::keys;

struct WordSpan {
  std::size_t begin;
  std::size_t end;  // one past the last character
};

std::vector<WordSpan> SpansOf(std::string_view words) {
  std::vector<WordSpan> spans;
  std::size_t i = 0;
  while (i < words.size()) {
    if (words[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < words.size() && words[i] != ' ') ++i;
    spans.push_back({begin, i});
  }
  return spans;
}

// The character inside the word's parentheses, or -1.
int HotKeyOf(std::string_view word) {
  const std::size_t open = word.find('(');
  if (open == std::string_view::npos || open + 2 >= word.size() || word[open + 2] != ')') return -1;
  return static_cast<unsigned char>(word[open + 1]);
}

bool SameKey(int hot, int key) {
  if (hot < 0 || key < 0 || key > 127) return false;
  if (std::isalpha(hot) && std::isalpha(key)) return std::toupper(hot) == std::toupper(key);
  return hot == key;
}

void DrawChoices(int col, int row, std::string_view prompt, std::string_view words,
                 const std::vector<WordSpan>& spans, int highlighted) {
  const PromptSettings& settings = Prompts();
  WriteText(col, row, prompt, settings.prompt_attr);
  const int list_col = col + static_cast<int>(prompt.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    bool lit = false;
    if (highlighted >= 1 && highlighted <= static_cast<int>(spans.size())) {
      const WordSpan& span = spans[static_cast<std::size_t>(highlighted - 1)];
      lit = i >= span.begin && i < span.end;
    }
    const char shown = words[i] == '_' ? ' ' : words[i];
    WriteText(list_col + static_cast<int>(i), row, std::string_view(&shown, 1),
              lit ? settings.highlight_attr : settings.prompt_attr);
  }
}

ChoiceResult RunChoice(int col, int row, std::string_view prompt, std::string_view words, int highlighted,
                       const ChoiceKeySet& exit_keys) {
  const std::vector<WordSpan> spans = SpansOf(words);
  const int list_col = col + static_cast<int>(prompt.size());
  return ReadChoice(
      static_cast<int>(spans.size()), highlighted, exit_keys,
      [&](int current) { DrawChoices(col, row, prompt, words, spans, current); },
      [&](int key) { return HotChoice(words, key); },
      [&](const platform::ScreenPlace& place) {
        if (place.row != row) return 0;
        for (std::size_t i = 0; i < spans.size(); ++i) {
          if (place.col >= list_col + static_cast<int>(spans[i].begin) &&
              place.col < list_col + static_cast<int>(spans[i].end)) {
            return static_cast<int>(i) + 1;
          }
        }
        return 0;
      });
}

}  // namespace

std::vector<std::string> ChoiceWords(std::string_view words) {
  std::vector<std::string> out;
  for (const WordSpan& span : SpansOf(words)) {
    std::string word(words.substr(span.begin, span.end - span.begin));
    std::replace(word.begin(), word.end(), '_', ' ');
    out.push_back(std::move(word));
  }
  return out;
}

int HotChoice(std::string_view words, int key) {
  const std::vector<WordSpan> spans = SpansOf(words);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::string_view word = words.substr(spans[i].begin, spans[i].end - spans[i].begin);
    if (SameKey(HotKeyOf(word), key)) return static_cast<int>(i) + 1;
  }
  return 0;
}

ChoiceKeySet ChoiceKeys(std::initializer_list<int> key_list) {
  ChoiceKeySet bits;
  for (int key : key_list) {
    if (key >= 0 && key < static_cast<int>(bits.size())) bits.set(static_cast<std::size_t>(key));
  }
  return bits;
}

ChoiceResult ReadChoice(int count, int highlighted, const ChoiceKeySet& exit_keys,
                        const std::function<void(int current)>& draw, const std::function<int(int key)>& hot,
                        const std::function<int(const platform::ScreenPlace& place)>& at) {
  int current = count <= 0 ? 0 : std::clamp(highlighted, 1, count);
  for (;;) {
    draw(current);
    const int key = platform::ReadKey();
    // A click on an entry takes that entry, as Enter on it would.
    if (key == keys::kMouseLeftButton && at) {
      if (const std::optional<platform::ScreenPlace> place = platform::ClickPlace()) {
        if (const int clicked = at(*place); clicked >= 1 && clicked <= count) {
          draw(clicked);
          return {key, clicked, clicked};
        }
      }
    }
    if (key == keys::kEnter || key == keys::kMouseLeftButton) return {key, current, current};
    if (key >= 0 && key < static_cast<int>(exit_keys.size()) &&
        exit_keys.test(static_cast<std::size_t>(key))) {
      return {key, current, hot(key)};
    }
    if (count <= 0) continue;
    if (key == keys::kHome) {
      current = 1;
    } else if (key == keys::kEnd) {
      current = count;
    } else {
      current = WrapChoice(current, ChoiceStep(key), count);
    }
  }
}

int ChoiceStep(int key) {
  switch (key) {
    case keys::kTab:
    case keys::kSpace:
    case keys::kRight:
    case keys::kDown:
    case keys::kMouseRight:
    case keys::kMouseDown:
      return 1;
    case keys::kShiftTab:
    case keys::kLeft:
    case keys::kUp:
    case keys::kMouseLeft:
    case keys::kMouseUp:
      return -1;
    default:
      return 0;
  }
}

int WrapChoice(int current, int step, int count) {
  if (count <= 0) return 0;
  if (step == 0) return current;
  const int next = current + step;
  if (next < 1) return count;
  if (next > count) return 1;
  return next;
}

ChoiceResult ChoicePrompt(int col, int row, std::string_view prompt, std::string_view words,
                          int highlighted) {
  return RunChoice(col, row, prompt, words, highlighted, Prompts().end_keys);
}

ChoiceResult ChoicePrompt(int col, int row, std::string_view prompt, std::string_view words, int highlighted,
                          std::initializer_list<int> exit_keys) {
  return RunChoice(col, row, prompt, words, highlighted, ChoiceKeys(exit_keys));
}

ChoiceResult AskYesNo(int col, int row, std::string_view question, int highlighted) {
  return ChoicePrompt(col, row, question, kYesNoWords, highlighted);
}

}  // namespace console
