#include "physical_keyboard.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "cp437.h"
#include "key_sink.h"
#include "pc_keys.h"

WindowKey WindowKeyOf(uint16_t usage, uint16_t modifiers) {
  const bool alt = modifiers & (PcLeftAlt | PcRightAlt);
  if ((usage == UsageEnter || usage == UsageKeypadEnter) && alt) return WindowKey::FullScreen;
  if (usage == UsageF12 && !(modifiers & (PcShift | PcCtrl)) && !alt) return WindowKey::Screenshot;
  return WindowKey::None;
}

void PhysicalKeyboard::Press(KeySink& keys, uint64_t frame, uint16_t usage, uint16_t modifiers,
                             std::string_view text) {
  Down(keys, frame, usage, modifiers, Typing::Given, text);
}

void PhysicalKeyboard::PressBeforeText(KeySink& keys, uint64_t frame, uint16_t usage,
                                       uint16_t modifiers) {
  Down(keys, frame, usage, modifiers, Typing::Follows, {});
}

void PhysicalKeyboard::PressDead(KeySink& keys, uint64_t frame, uint16_t usage,
                                 uint16_t modifiers) {
  Down(keys, frame, usage, modifiers, Typing::Dead, {});
}

void PhysicalKeyboard::Down(KeySink& keys, uint64_t frame, uint16_t usage, uint16_t modifiers,
                            Typing typing, std::string_view text) {
  EndOfText(keys);
  const uint8_t scan = Set1CodeOfUsage(usage);
  if (scan == 0 || usage >= down_.size()) return;
  ReleaseDeferred(keys, frame, true);
  down_[usage] = true;
  pressed_in_frame_[usage] = frame + 1;
  const bool ctrl = modifiers & PcCtrl;
  // Ctrl and the left Alt make combinations; the right Alt (AltGr) types characters.
  const bool combination = modifiers & (PcCtrl | PcLeftAlt);
  KeyEvent event;
  event.Scan = scan;
  if (ctrl && (usage == UsagePause || usage == UsageScrollLock || usage == UsageC)) {
    event = CtrlBreakKey();
    if (usage == UsageC) event.Scan = scan;  // Ctrl-C: the C key at port 60h
  } else if (typing == Typing::Dead) {
    keys.PortOnly(scan);
    return;
  } else if (typing == Typing::Follows && !combination) {
    waiting_ = WaitingKey{usage, scan};
    return;
  } else if (!text.empty() && !combination) {
    event.Char = static_cast<uint8_t>(Cp437FromUtf8(std::string(text))[0]);
  } else {
    event.Char = ControlCharacterOfUsage(usage, modifiers);
  }
  keys.Press(event);
}

void PhysicalKeyboard::Release(KeySink& keys, uint64_t frame, uint16_t usage) {
  EndOfText(keys);
  if (usage >= down_.size() || !down_[usage]) return;
  down_[usage] = false;
  if (pressed_in_frame_[usage] == frame + 1) {
    deferred_releases_.push_back(usage);
    return;
  }
  keys.Release(Set1CodeOfUsage(usage));
}

void PhysicalKeyboard::Type(KeySink& keys, std::string_view utf8) {
  // A line break (a text field's) is Enter; code page 437 has no character for it.
  std::string typed;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t end = std::min(utf8.find_first_of("\r\n", at), utf8.size());
    typed += Cp437FromUtf8(std::string(utf8.substr(at, end - at)));
    if (end < utf8.size()) typed += '\r';
    at = end + 1;
  }
  for (char c : typed) {
    KeyEvent event;
    event.Char = static_cast<uint8_t>(c);
    if (waiting_) {
      event.Scan = waiting_->Scan;
      waiting_.reset();
      keys.Press(event);
    } else {
      event.Scan = ScanCodeFor(event.Char);
      keys.Tap(event);
    }
  }
}

void PhysicalKeyboard::EndOfText(KeySink& keys) {
  if (!waiting_) return;
  const WaitingKey key = *waiting_;
  waiting_.reset();
  if (key.Usage >= UsageKeypadDivide && key.Usage <= UsageKeypadPeriod) {
    KeyEvent event;
    event.Scan = key.Scan;
    keys.Press(event);
  } else {
    keys.PortOnly(key.Scan);
  }
}

void PhysicalKeyboard::NextFrame(KeySink& keys, uint64_t frame) {
  ReleaseDeferred(keys, frame, false);
}

void PhysicalKeyboard::ReleaseDeferred(KeySink& keys, uint64_t frame, bool all) {
  std::vector<uint16_t> keep;
  for (uint16_t usage : deferred_releases_) {
    if (all || pressed_in_frame_[usage] != frame + 1) {
      keys.Release(Set1CodeOfUsage(usage));
    } else {
      keep.push_back(usage);
    }
  }
  deferred_releases_.swap(keep);
}
