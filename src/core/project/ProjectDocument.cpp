/*
 * Keeps the undo history as a list of before and after snapshots of the project's records, with
 * index_ counting the steps that are done. An edit changes doc_, Record compares the result with
 * the earlier state, and Push stores a step if DifferingParts finds a difference. Undo, Redo and
 * GoTo go through Put, which replaces the records but keeps the path and the map view. Edits made
 * in place raise pending_ and collect touched_ until Record turns the session into one step.
 * Listeners are told through Notify once the records and the history agree.
 */
#include "project/ProjectDocument.h"

#include <utility>

// The path, the map view, the base map code and the current section are not compared, so an edit
// of these alone makes no step.
std::uint32_t DifferingParts(const CManagerDoc& a, const CManagerDoc& b) {
  std::uint32_t parts = kPartNone;
  if (a.jobsite.siteName != b.jobsite.siteName || a.jobsite.groundSource != b.jobsite.groundSource ||
      a.jobsite.groundUse != b.jobsite.groundUse) {
    parts |= kPartSite;
  }
  if (a.jobsite.zone != b.jobsite.zone) parts |= kPartZone;
  if (a.area.NotEquals(b.area)) parts |= kPartArea;
  if (a.crosses.crosses != b.crosses.crosses) parts |= kPartSections;
  if (!a.crosses.borders.Equals(b.crosses.borders)) parts |= kPartBorders;
  if (a.borings.NotEquals(b.borings)) parts |= kPartBorings;
  if (a.boringFolder != b.boringFolder) parts |= kPartFolder;
  if (a.dem.NotEquals(b.dem)) parts |= kPartDem;
  if (a.exportSettings.NotEquals(b.exportSettings)) parts |= kPartExport;
  return parts;
}

void CProjectDocument::SetSite(const CPrmJobsite& site) {
  Apply("現場情報の変更", [&](CManagerDoc& d) { d.jobsite = site; });
}

void CProjectDocument::SetArea(const CPrmArea& area) {
  Apply("範囲の変更", [&](CManagerDoc& d) { d.area = area; });
}

void CProjectDocument::SelectSection(int i) {
  if (i < 0 || i >= static_cast<int>(doc_.crosses.crosses.size()) || i == doc_.crosses.current) return;
  doc_.crosses.SetCurrent(i);
  Notify(kPartCurrent);
}

void CProjectDocument::SetSections(const dvboring::CCrossAry& crosses, const std::string& text) {
  Apply(text, [&](CManagerDoc& d) { d.crosses = crosses; });
}

void CProjectDocument::SetDem(const CPrmDem& dem) {
  Apply("標高取得方法の変更", [&](CManagerDoc& d) { d.dem = dem; });
}

void CProjectDocument::SetExportSettings(const CPrmExport& settings) {
  Apply("転送設定の変更", [&](CManagerDoc& d) { d.exportSettings = settings; });
}

void CProjectDocument::SetProjectBorings(const CBoringFile& borings) {
  Apply("ボーリングの変更", [&](CManagerDoc& d) { d.borings = borings; });
}

void CProjectDocument::SetBoringFolder(const std::string& folder, const dvboring::CCrossAry& crosses) {
  Apply("ボーリングデータフォルダの変更", [&](CManagerDoc& d) {
    d.boringFolder = folder;
    d.crosses = crosses;
  });
}

void CProjectDocument::Apply(const std::string& text, const std::function<void(CManagerDoc&)>& edit) {
  const CManagerDoc before = doc_;
  edit(doc_);
  Record(text, before);
}

void CProjectDocument::Record(const std::string& text, const CManagerDoc& before) {
  const bool wasPending = pending_;
  const std::uint32_t touched = touched_;
  // The session is closed before anyone is told, so that a listener asking IsModified gets the
  // answer without it.
  pending_ = false;
  touched_ = kPartNone;
  const std::uint32_t parts = DifferingParts(before, doc_);
  if (parts == kPartNone) {
    // The session ended where it began, but listeners were already told its interim changes. If it
    // touched kPartArea, they now get kPartArea with kPartHistory and can show the records put
    // back.
    if (wasPending) Notify(touched | kPartHistory);
    return;
  }
  Push(text, before);
  Notify(parts);
}

void CProjectDocument::Edit(std::uint32_t parts, const std::function<void(CManagerDoc&)>& edit) {
  edit(doc_);
  Touch(parts);
}

void CProjectDocument::Push(std::string text, const CManagerDoc& before) {
  // Redo steps are dropped; a clean state among them can no longer be reached.
  if (clean_ && *clean_ > index_) clean_.reset();
  // Saved at position 3 and undone to 1, a new edit empties clean_ because 3 > 1. The list is cut
  // to one step and grows to two, and index_ becomes 2.
  steps_.resize(index_);
  // doc_ is copied as the after state, so the edit must already be in it.
  steps_.push_back(std::make_shared<const Step>(Step{std::move(text), before, doc_}));
  index_ = steps_.size();
}

std::uint32_t CProjectDocument::Put(const CManagerDoc& state) {
  // Compared before doc_ is overwritten; afterwards nothing would differ.
  const std::uint32_t parts = DifferingParts(doc_, state);
  // A snapshot holds the path and view of the time it was taken, so the present ones are set aside
  // and put back after the copy.
  const std::string path = doc_.projectPath;
  const std::string name = doc_.projectFileName;
  const CPrmMap map = doc_.map;
  const std::int32_t mapKind = doc_.mapKindCode;
  const int current = doc_.crosses.current;
  doc_ = state;
  doc_.projectPath = path;
  doc_.projectFileName = name;
  doc_.map = map;
  doc_.mapKindCode = mapKind;
  // The selected section stays where the user left it when it still exists.
  if (current >= 0 && current < static_cast<int>(doc_.crosses.crosses.size())) doc_.crosses.current = current;
  return parts;
}

std::string CProjectDocument::UndoText() const { return CanUndo() ? steps_[index_ - 1]->text : std::string(); }
std::string CProjectDocument::RedoText() const { return CanRedo() ? steps_[index_]->text : std::string(); }

void CProjectDocument::Undo() {
  if (!CanUndo()) return;
  // With three steps done, index_ becomes 2 and steps_[2] is the one taken back.
  --index_;
  Notify(Put(steps_[index_]->before) | kPartHistory);
}

void CProjectDocument::Redo() {
  if (!CanRedo()) return;
  // The step at index_ is the first one not done, so the position moves on only after it is
  // applied.
  const std::uint32_t parts = Put(steps_[index_]->after);
  ++index_;
  Notify(parts | kPartHistory);
}

void CProjectDocument::GoTo(std::size_t position) {
  if (position > steps_.size()) position = steps_.size();
  // Kept so that listeners are told once, with the difference between the two ends. A part changed
  // on the way and changed back is not reported.
  const CManagerDoc start = doc_;
  while (index_ > position) {
    --index_;
    Put(steps_[index_]->before);
  }
  while (index_ < position) {
    Put(steps_[index_]->after);
    ++index_;
  }
  Notify(DifferingParts(start, doc_) | kPartHistory);
}

void CProjectDocument::MarkClean() {
  clean_ = index_;
  pending_ = false;
  Notify(kPartHistory);
}

void CProjectDocument::Touch(std::uint32_t parts) {
  // The first touch of a session sends two notifications, kPartHistory from this call and then the
  // parts; later touches send the parts alone.
  MarkEditInProgress();
  touched_ |= parts;
  Notify(parts);
}

void CProjectDocument::MarkEditInProgress() {
  if (pending_) return;
  pending_ = true;
  Notify(kPartHistory);
}

void CProjectDocument::MarkChangedOutsideHistory() {
  clean_.reset();
  Notify(kPartHistory);
}

void CProjectDocument::ResetHistory() {
  steps_.clear();
  index_ = 0;
  // Equal to index_, so IsModified is false straight after the reset.
  clean_ = 0;
  pending_ = false;
  touched_ = kPartNone;
  Notify(kPartWhole | kPartHistory);
}

CProjectDocument::Snapshot CProjectDocument::Save() const {
  // The steps are const, so sharing them is enough: later edits change the live list, not the
  // steps in it.
  return Snapshot{doc_, steps_, index_, clean_, pending_};
}

void CProjectDocument::Restore(const Snapshot& snapshot) {
  doc_ = snapshot.doc;
  steps_ = snapshot.steps;
  index_ = snapshot.index;
  clean_ = snapshot.clean;
  pending_ = snapshot.pending;
  Notify(kPartWhole | kPartHistory);
}

int CProjectDocument::Subscribe(Listener listener) {
  // Ids only count up, so an old id cannot remove a later listener.
  const int id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void CProjectDocument::Unsubscribe(int id) { listeners_.erase(id); }

void CProjectDocument::Notify(std::uint32_t parts) {
  const ProjectChange change{parts};
  // A listener may subscribe or unsubscribe others while it is told: the list is walked on a copy of the ids.
  std::vector<int> ids;
  for (const auto& entry : listeners_) ids.push_back(entry.first);
  for (const int id : ids) {
    // Looked up afresh for each id: a listener removed earlier in this round is skipped, and one
    // added during it is not told until the next.
    const auto it = listeners_.find(id);
    if (it != listeners_.end()) it->second(change);
  }
}
