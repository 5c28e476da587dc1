// The choice prompt: a prompt text followed by a word list such as
// "(Y)es (N)o" or "(A)ll_cards (T)agged_cards", one word highlighted.
//
// The words are separated by blanks; an underscore inside a word shows as a
// blank. The list is written right after the prompt text, as it is spelled
// (so a trailing blank stays a blank), the prompt and the words in the prompt
// colour of Prompts(), the highlighted word in its highlight colour. Tab,
// Space, Right, Down and the mouse moved right or down move the highlight to
// the next word, Shift+Tab, Left, Up and the mouse moved left or up to the
// previous one, wrapping at both ends; Home and End go to the first and the
// last word. Enter or the left mouse button takes the highlighted word (a
// click on a word, where the host tells the place, takes that word); an
// exit key (the end keys of Prompts() unless the caller names its own) ends
// the prompt at once. Other keys do nothing.
//
// The hot key of a word is the character inside its parentheses: Y for
// "(Y)es", 1 for "LPT(1)". Letters match in either case.
#pragma once

#include <bitset>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace console {

struct ChoiceResult {
  int key = 0;     // the key that ended the prompt
  int choice = 0;  // the word highlighted when it ended, from 1
  // What the key means: the word whose hot key it is, the highlighted word
  // for Enter and the left mouse button, 0 for every other key (Esc, the
  // right mouse button, an exit key that names no word).
  int answer = 0;
};

// The words of a list, underscores already turned into blanks.
std::vector<std::string> ChoiceWords(std::string_view words);

// The number (from 1) of the word whose hot key is `key`, 0 when none.
int HotChoice(std::string_view words, int key);

// A highlight moved by a move key over `count` entries numbered from 1:
// +1 for a key that moves forward, -1 for one that moves back, 0 for others.
int ChoiceStep(int key);
int WrapChoice(int current, int step, int count);

// The key loop of every choice (this prompt and the vertical list choice):
// draw(current) shows the entries with `current` highlighted, then a key is
// read and handled as above; hot(key) gives the entry a hot key names, or 0;
// at(place) the entry shown at a screen place, or 0: a click of the left
// button on an entry takes that entry (key kMouseLeftButton, choice and
// answer the entry), a click elsewhere is Enter.
using ChoiceKeySet = std::bitset<1024>;
ChoiceKeySet ChoiceKeys(std::initializer_list<int> keys);
ChoiceResult ReadChoice(int count, int highlighted, const ChoiceKeySet& exit_keys,
                        const std::function<void(int current)>& draw, const std::function<int(int key)>& hot,
                        const std::function<int(const platform::ScreenPlace& place)>& at = {});

// Writes the prompt at (col,row) and the words after it, then reads keys.
ChoiceResult ChoicePrompt(int col, int row, std::string_view prompt, std::string_view words, int highlighted);
ChoiceResult ChoicePrompt(int col, int row, std::string_view prompt, std::string_view words, int highlighted,
                          std::initializer_list<int> exit_keys);

constexpr std::string_view kYesNoWords = "(Y)es (N)o";
constexpr int kYes = 1;
constexpr int kNo = 2;

// The yes/no question: the choice prompt over "(Y)es (N)o" with the end keys
// of Prompts(). The program widens those to Y, N, y and n around its yes/no
// questions, so that the letters answer at once; answer is then kYes or kNo
// for a letter, the highlighted word for Enter, and 0 for Esc.
ChoiceResult AskYesNo(int col, int row, std::string_view question, int highlighted);

}  // namespace console
