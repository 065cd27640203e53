// Undo and redo for the section dialogs: the whole edited state is kept after every edit (sections and borders are
// small), so an undo puts back exactly what was there, whatever the edit did.
#pragma once

#include <cstddef>
#include <vector>

template <typename State>
class CEditHistory {
 public:
  /// Starts a new history at `state` (the dialog's opening state).
  void Reset(const State& state) {
    states_.assign(1, state);
    pos_ = 0;
  }
  /// Records the state after an edit; an edit that changed nothing is not recorded. Redo steps are dropped.
  void Record(const State& state) {
    if (states_.empty()) {
      Reset(state);
      return;
    }
    if (Same(states_[pos_], state)) return;
    states_.resize(pos_ + 1);
    states_.push_back(state);
    ++pos_;
  }
  /// Where the history stands (0 at the opening state).
  std::size_t Position() const { return pos_; }
  /// Goes back to position `pos` when the state recorded there equals `state`, dropping every step after it (an edit
  /// session cancelled back to where it began leaves no step); false, and nothing changed, otherwise.
  bool ReturnTo(std::size_t pos, const State& state) {
    if (pos >= states_.size() || !Same(states_[pos], state)) return false;
    states_.resize(pos + 1);
    pos_ = pos;
    return true;
  }
  bool CanUndo() const { return pos_ > 0; }
  /// The state the history stands at (call only after Reset or Record).
  const State& Current() const { return states_[pos_]; }
  bool CanRedo() const { return pos_ + 1 < states_.size(); }
  /// The state before the last recorded edit (call only when CanUndo).
  const State& Undo() { return states_[--pos_]; }
  /// The state after the edit last undone (call only when CanRedo).
  const State& Redo() { return states_[++pos_]; }

 private:
  static bool Same(const State& a, const State& b) { return a.Equals(b); }
  std::vector<State> states_;
  std::size_t pos_ = 0;
};
