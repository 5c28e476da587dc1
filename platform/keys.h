// Key codes, as every reader of keys in the program sees them.
//
// Ordinary keys arrive as their character code (Ctrl+letter as 1..26, Enter
// 13, Esc 27, Backspace 8, Tab 9). Extended keys arrive as 128 + their PC scan
// code. The mouse arrives as 128..133. Because 128..255 are taken by extended
// keys, a typed character of code page 437 above 127 (such as the U with
// umlaut, 9Ah) arrives as kCharBase + its byte; a typed character that code
// page 437 lacks arrives as kRefusedChar, which no field accepts.
#pragma once

#include <cstdint>

namespace platform::keys {

constexpr int kNone = 0;

constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kSpace = 32;

constexpr int Ctrl(char letter) { return (letter | 0x20) - 'a' + 1; }
constexpr int kCtrlD = Ctrl('D');
constexpr int kCtrlE = Ctrl('E');
constexpr int kCtrlQ = Ctrl('Q');
constexpr int kCtrlR = Ctrl('R');
constexpr int kCtrlS = Ctrl('S');
constexpr int kCtrlT = Ctrl('T');
constexpr int kCtrlX = Ctrl('X');

constexpr int kExtended = 128;  // + scan code

// Mouse events.
constexpr int kMouseUp = 128;
constexpr int kMouseDown = 129;
constexpr int kMouseLeft = 130;
constexpr int kMouseRight = 131;
constexpr int kMouseRightButton = 132;
constexpr int kMouseLeftButton = 133;

constexpr int kShiftTab = 128 + 15;  // 143

constexpr int kF1 = 128 + 59;  // 187
constexpr int kF2 = 128 + 60;
constexpr int kF3 = 128 + 61;
constexpr int kF4 = 128 + 62;
constexpr int kF5 = 128 + 63;  // 191
constexpr int kF6 = 128 + 64;
constexpr int kF7 = 128 + 65;
constexpr int kF8 = 128 + 66;
constexpr int kF9 = 128 + 67;
constexpr int kF10 = 128 + 68;  // 196

constexpr int kHome = 128 + 71;   // 199
constexpr int kUp = 128 + 72;     // 200
constexpr int kPgUp = 128 + 73;   // 201
constexpr int kLeft = 128 + 75;   // 203
constexpr int kRight = 128 + 77;  // 205
constexpr int kEnd = 128 + 79;    // 207
constexpr int kDown = 128 + 80;   // 208
constexpr int kPgDn = 128 + 81;   // 209
constexpr int kIns = 128 + 82;    // 210
constexpr int kDel = 128 + 83;    // 211

constexpr int kCtrlLeft = 128 + 115;   // 243
constexpr int kCtrlRight = 128 + 116;  // 244
constexpr int kCtrlEnd = 128 + 117;    // 245
constexpr int kCtrlPgDn = 128 + 118;   // 246
constexpr int kCtrlHome = 128 + 119;   // 247

// PC scan code of a letter, for Alt+letter = 128 + scan code.
constexpr int LetterScanCode(char letter) {
  constexpr std::uint8_t kScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  return kScan[(letter | 0x20) - 'a'];
}
constexpr int Alt(char letter) { return kExtended + LetterScanCode(letter); }

// Typed characters of code page 437 above 127.
constexpr int kCharBase = 256;
constexpr int kRefusedChar = 512;

// The code page 437 byte of a typed character (32..126 or kCharBase + 128..255),
// or -1 for every other key.
constexpr int TypedByte(int key) {
  if (key >= 32 && key <= 126) return key;
  if (key >= kCharBase + 128 && key <= kCharBase + 255) return key - kCharBase;
  return -1;
}

// The key code that typing the code page 437 byte `ch` produces.
constexpr int KeyForByte(std::uint8_t ch) { return ch < 128 ? ch : kCharBase + ch; }

}  // namespace platform::keys
